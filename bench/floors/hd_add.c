/* The floor of --add into a volume of a hard-disk image: the new image made beside the old one
 * by the kernel's copy of every byte, each sound file of FOLDER read whole and its bytes written
 * into a block of its own from byte AT of the copy, the partition header and the two directory
 * blocks written, the copy synced and renamed over the image.
 *   floor-hd_add IMAGE FOLDER AT */
#include <dirent.h>

#include "floor.h"

#define HD_BLOCK 8192

int main(int argc, char** argv) {
  static unsigned char header[5 * HD_BLOCK];
  static unsigned char sound[1 << 20];
  if (argc != 4) return 2;
  const int image = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (image < 0 || fstat(image, &info) != 0) fail(argv[1]);
  char temp[4096];
  if (snprintf(temp, sizeof temp, "%s.floor-XXXXXX", argv[1]) >= (int)sizeof temp) fail(argv[1]);
  const int copy = mkostemp(temp, O_CLOEXEC);
  if (copy < 0) fail(temp);
  loff_t in = 0;
  loff_t out = 0;
  while (in < info.st_size) {
    const ssize_t copied = copy_file_range(image, &in, copy, &out, (size_t)(info.st_size - in), 0);
    if (copied <= 0) fail(temp);
  }
  readAt(image, header, sizeof header, 0, argv[1]);
  DIR* folder = opendir(argv[2]);
  if (folder == NULL) fail(argv[2]);
  off_t at = (off_t)atoll(argv[3]);
  for (struct dirent* entry; (entry = readdir(folder)) != NULL;) {
    if (entry->d_name[0] == '.') continue;
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", argv[2], entry->d_name);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(path);
    const ssize_t got = read(fd, sound, sizeof sound);
    if (got < 0) fail(path);
    close(fd);
    if (pwrite(copy, sound, (size_t)got, at) != got) fail(temp);
    at += ((off_t)got + HD_BLOCK - 1) / HD_BLOCK * HD_BLOCK;
  }
  closedir(folder);
  if (pwrite(copy, header, sizeof header, 0) != (ssize_t)sizeof header) fail(temp);
  if (fdatasync(copy) != 0) fail(temp);
  if (close(copy) != 0 || rename(temp, argv[1]) != 0) fail(argv[1]);
  close(image);
  return 0;
}
