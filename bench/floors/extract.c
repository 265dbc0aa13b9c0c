/* The files of an extract written as plainly as each step of its safety allows, one step more at
 * each level, so that the bench shows what each step costs:
 *   floor-extract LEVEL FROM TO
 * copies every file of the folder FROM into the folder TO (made when missing), and
 *   plain    writes each file under its own name (what cp does);
 *   temp     writes it under a temporary name and renames it to its own, keeping a file there;
 *   locked   also locks the temporary file and holds the stop signals back while it is made and
 *            renamed, as the registry of temporary files does;
 *   over     as locked, renamed over the file there (as --force did);
 *   swap     as locked, its name swapped with the file there, which then goes (as --force does). */
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>

#include "floor.h"

enum Level { PLAIN, TEMP, LOCKED, OVER, SWAP };

static void copyOne(int from, int to, const char* name, enum Level level, unsigned char* buffer, size_t room) {
  const int in = openat(from, name, O_RDONLY | O_CLOEXEC);
  if (in < 0) fail(name);
  char temp[300];
  snprintf(temp, sizeof temp, ".floor-%ld-%s", (long)getpid(), name);
  sigset_t stops, old;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  if (level >= LOCKED) sigprocmask(SIG_BLOCK, &stops, &old);
  const int out = level == PLAIN ? openat(to, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                                 : openat(to, temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) fail(name);
  if (level >= LOCKED) {
    flock(out, LOCK_EX | LOCK_NB);
    sigprocmask(SIG_SETMASK, &old, NULL);
  }
  if (level != PLAIN) fchmod(out, 0644);
  for (;;) {
    const ssize_t got = read(in, buffer, room);
    if (got < 0) fail(name);
    if (got == 0) break;
    writeAll(out, buffer, (size_t)got, name);
  }
  close(in);
  if (close(out) != 0) fail(name);
  if (level == PLAIN) return;
  if (level >= LOCKED) sigprocmask(SIG_BLOCK, &stops, &old);
  int renamed = 0;
  if (level == SWAP) {
    renamed = renameat2(to, temp, to, name, RENAME_EXCHANGE) == 0;
    if (renamed) unlinkat(to, temp, 0);
  }
  if (!renamed && renameat2(to, temp, to, name, level == OVER || level == SWAP ? 0 : RENAME_NOREPLACE) != 0) fail(name);
  if (level >= LOCKED) sigprocmask(SIG_SETMASK, &old, NULL);
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const char* levels[] = {"plain", "temp", "locked", "over", "swap"};
  int level = -1;
  for (int i = 0; i < 5; ++i) {
    if (strcmp(argv[1], levels[i]) == 0) level = i;
  }
  if (level < 0) return 2;
  mkdir(argv[3], 0777);
  const int from = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int to = open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (from < 0 || to < 0) fail(argv[from < 0 ? 2 : 3]);
  DIR* entries = fdopendir(dup(from));
  if (entries == NULL) fail(argv[2]);
  static unsigned char buffer[128 * 1024];
  for (struct dirent* e; (e = readdir(entries)) != NULL;) {
    if (e->d_name[0] == '.') continue;
    copyOne(from, to, e->d_name, (enum Level)level, buffer, sizeof buffer);
  }
  closedir(entries);
  return 0;
}
