/* The floor of --check: what a listing reads (LISTED_BLOCKS), then the lines of the check.
 *   floor-check IMAGE */
#include "floor.h"

int main(int argc, char** argv) {
  static unsigned char blocks[LISTED_BLOCKS * BLOCK];
  if (argc != 2) return 2;
  readStart(argv[1], blocks, sizeof blocks);
  printListing(blocks, stdout);
  return 0;
}
