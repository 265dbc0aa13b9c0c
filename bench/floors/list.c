/* The floor of a listing: the header and the S3000 directory (LISTED_BLOCKS, in one read), then
 * the listing.   floor-list IMAGE */
#include "floor.h"

int main(int argc, char** argv) {
  static unsigned char blocks[LISTED_BLOCKS * BLOCK];
  if (argc != 2) return 2;
  readStart(argv[1], blocks, sizeof blocks);
  printListing(blocks, stdout);
  return 0;
}
