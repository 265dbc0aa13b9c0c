// The temporary files of a run (the new image, the PC file of an export), known to the
// handlers of the signals that stop a run (SIGINT, SIGTERM, SIGHUP): a stopped run removes
// them and then dies of the signal, so the image stays old or new and nothing is left beside
// it. The few paths the handler reads are the one process-wide state: a handler sees nothing
// else.
#pragma once

#include <string>

namespace tovix {

// Installs the handlers. A stop signal the run was started with ignored stays ignored.
void removeTempFilesOnStop();

// mkstemp of `pattern` (its XXXXXX made unique), registered before any stop can come between.
// The descriptor and its `slot`, or -1 with errno set.
int makeTempFile(std::string& pattern, int& slot);
// Renames the file of `slot` over `target` (0, or errno) or removes it; either way the slot is
// free again, with no stop between the two.
int publishTempFile(int slot, const std::string& target);
void dropTempFile(int slot);

}  // namespace tovix
