/* The floor of /F: a high-density image of 1638400 bytes written under a temporary name,
 * synced and renamed over the old one, which is never read.   floor-format IMAGE */
#include "floor.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const size_t size = 1638400;
  unsigned char* image = malloc(size);
  if (image == NULL) fail("malloc");
  memset(image, 0, size);
  replaceFile(argv[1], image, size, 1);
  free(image);
  return 0;
}
