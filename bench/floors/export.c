/* The floor of an export: the image read, and a WAV of BYTES bytes (its header and the
 * sample's words, taken from the image as they come) written under a temporary name and renamed
 * into place. No sync: a PC file is no disk.   floor-export IMAGE OUT.WAV BYTES */
#include "floor.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  size_t size = 0;
  unsigned char* image = readWhole(argv[1], &size);
  const size_t bytes = (size_t)strtoul(argv[3], NULL, 10);
  if (bytes > size) fail("the WAV is larger than the image");
  replaceFile(argv[2], image, bytes, 0);
  free(image);
  return 0;
}
