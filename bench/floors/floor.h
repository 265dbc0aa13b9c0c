/* What the floors share. A floor makes only the file operations that its job cannot do
 * without, as plainly as C allows, so that a job's time against its floor is the time the job
 * spends on anything else. A floor that fails at any step says so and exits 1. */
#ifndef TOVIX_FLOOR_H
#define TOVIX_FLOOR_H

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define BLOCK 1024
/* What a listing of the bench's high-density S3000 floppy cannot do without: its header, blocks
 * 0-4 (the main directory, the map and the label), and the volume's own directory of 510 records
 * behind it, blocks 5-16. */
#define LISTED_BLOCKS 17

static inline void fail(const char* what) {
  perror(what);
  exit(1);
}

static inline void readAt(int fd, unsigned char* bytes, size_t count, off_t at, const char* what) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(fd, bytes + done, count - done, at + (off_t)done);
    if (got <= 0) fail(what);
    done += (size_t)got;
  }
}

static inline void writeAll(int fd, const unsigned char* bytes, size_t count, const char* what) {
  size_t done = 0;
  while (done < count) {
    const ssize_t put = write(fd, bytes + done, count - done);
    if (put <= 0) fail(what);
    done += (size_t)put;
  }
}

/* The whole file, in a buffer of its size; `size` gets the size. */
static inline unsigned char* readWhole(const char* path, size_t* size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) fail(path);
  *size = (size_t)info.st_size;
  unsigned char* bytes = malloc(*size > 0 ? *size : 1);
  if (bytes == NULL) fail("malloc");
  readAt(fd, bytes, *size, 0, path);
  close(fd);
  return bytes;
}

/* The first `count` bytes of the file. */
static inline void readStart(const char* path, unsigned char* bytes, size_t count) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(path);
  readAt(fd, bytes, count, 0, path);
  close(fd);
}

/* `bytes` put in place of `path`: written under a temporary name beside it, synced when
 * `sync` (old file or new, never a torn one), then renamed over it. */
static inline void replaceFile(const char* path, const unsigned char* bytes, size_t count, int sync) {
  char temp[4096];
  if (snprintf(temp, sizeof temp, "%s.floor-XXXXXX", path) >= (int)sizeof temp) fail(path);
  const int fd = mkostemp(temp, O_CLOEXEC);
  if (fd < 0) fail(temp);
  writeAll(fd, bytes, count, temp);
  if (sync && fdatasync(fd) != 0) fail(temp);
  if (close(fd) != 0 || rename(temp, path) != 0) fail(path);
}

/* A listing of the 64 records of block 0 onwards, name and length, one line each, as plain as
 * a listing comes: its cost beside the reads is nothing. */
static inline void printListing(const unsigned char* blocks, FILE* out) {
  fputs("\nVolume in drive A\n", out);
  for (int r = 0; r < 64; ++r) {
    const unsigned char* record = blocks + 24 * r;
    const long length = record[17] | record[18] << 8 | record[19] << 16;
    fprintf(out, "%.12s %8ld\n", (const char*)record, length);
  }
  fflush(out);
}

#endif
