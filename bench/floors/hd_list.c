/* The floor of the listing of a hard disk or CD: the header of each partition the partition
 * table gives, the CD information where the header says it may be, and the two directory blocks
 * of each volume (S3000 and CD volumes, as the bench's disks hold), then a line for each volume
 * with the files its directory counts.   floor-hd_list IMAGE */
#include "floor.h"

#define HD_BLOCK 8192
#define HEADER_BYTES (3 * HD_BLOCK)

static unsigned u16(const unsigned char* b, size_t at) { return b[at] | (unsigned)b[at + 1] << 8; }

int main(int argc, char** argv) {
  static unsigned char header[HEADER_BYTES];
  static unsigned char table[HEADER_BYTES];
  static unsigned char directory[2 * HD_BLOCK];
  static unsigned char cd[3 * HD_BLOCK];
  if (argc != 2) return 2;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(argv[1]);
  readAt(fd, table, sizeof table, 0, argv[1]);
  const int partitions = table[0x4500];
  off_t first = 0;
  for (int p = 0; p < partitions; ++p) {
    readAt(fd, header, sizeof header, first * HD_BLOCK, argv[1]);
    printf("\n Partition %c: %u blocks\n", 'A' + p, u16(header, 0));
    if (memcmp(header + 0x4600, "TAGS", 4) == 0 && u16(header, 0x70A + 6) == 0x4000 && u16(header, 0x70A + 10) == 0x4000) {
      readAt(fd, cd, sizeof cd, (first + 3) * HD_BLOCK, argv[1]);
    }
    for (int v = 0; v < 100; ++v) {
      const unsigned char* entry = header + 0xCA + 16 * v;
      if (entry[12] == 0) continue;
      const unsigned block = u16(entry, 14);
      readAt(fd, directory, HD_BLOCK, (first + block) * HD_BLOCK, argv[1]);
      readAt(fd, directory + HD_BLOCK, HD_BLOCK, (first + u16(header, 0x70A + 2 * block)) * HD_BLOCK, argv[1]);
      int files = 0;
      for (int r = 0; r < 510; ++r) files += directory[24 * r + 16] != 0;
      printf("  %3d %4d files\n", v + 1, files);
    }
    first += u16(table, 0x4502 + 2 * p);
  }
  close(fd);
  return 0;
}
