#include "base/file_lock.h"

namespace tovix {

// The page's files live in its own memory and its jobs run one after another: there is no
// other run to keep out.
int lockFile(int, bool, bool) { return 0; }
void unlockFile(int) {}

}  // namespace tovix
