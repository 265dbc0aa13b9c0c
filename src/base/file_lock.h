// The lock that keeps two runs of the tool from changing one file at once: shared for a run
// that reads, exclusive for one that writes. Where the build has no such lock (the browser,
// whose page runs one job at a time on files of its own memory), every lock is granted.
#pragma once

namespace tovix {

// Takes the lock of the open file `fd`, waiting for it when `wait`. 0 when it is held, or
// errno: EWOULDBLOCK when another run holds it and the call did not wait.
int lockFile(int fd, bool exclusive, bool wait);
// Lets go of the lock of `fd` (and of every descriptor that shares its open file).
void unlockFile(int fd);

}  // namespace tovix
