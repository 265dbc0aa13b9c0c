/* The floor of a listing: the blocks of the directory, the map and the label (blocks 0-9, one
 * track side), then the listing.   floor-list IMAGE */
#include "floor.h"

int main(int argc, char** argv) {
  static unsigned char blocks[10 * BLOCK];
  if (argc != 2) return 2;
  readStart(argv[1], blocks, sizeof blocks);
  printListing(blocks, stdout);
  return 0;
}
