/* The floor of /L: the listing's blocks (LISTED_BLOCKS) read, and the listing written to the log
 * file it creates.   floor-log IMAGE LOG */
#include "floor.h"

int main(int argc, char** argv) {
  static unsigned char blocks[LISTED_BLOCKS * BLOCK];
  if (argc != 3) return 2;
  readStart(argv[1], blocks, sizeof blocks);
  FILE* log = fopen(argv[2], "wb");
  if (log == NULL) fail(argv[2]);
  printListing(blocks, log);
  if (fclose(log) != 0) fail(argv[2]);
  return 0;
}
