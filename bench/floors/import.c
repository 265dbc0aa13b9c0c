/* The floor of an import: the image and the sound file read, and the image with the sound's
 * bytes in it written under a temporary name, synced and renamed over the old one.
 *   floor-import IMAGE SOUND */
#include "floor.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  size_t size = 0;
  size_t soundSize = 0;
  unsigned char* image = readWhole(argv[1], &size);
  unsigned char* sound = readWhole(argv[2], &soundSize);
  const size_t data = 17 * BLOCK;  /* where the files of a volume begin */
  const size_t room = size > data ? size - data : 0;
  memcpy(image + data, sound, soundSize < room ? soundSize : room);
  replaceFile(argv[1], image, size, 1);
  free(sound);
  free(image);
  return 0;
}
