// The temporary files of a run (the new image, the PC file of an export, the log), known to the
// handlers of the signals that stop a run (SIGINT, SIGTERM, SIGHUP): a stopped run removes
// them and then dies of the signal, so the image stays old or new and nothing is left beside
// it. The few names the handler reads are the one process-wide state: a handler sees nothing
// else.
//
// A run killed outright (SIGKILL, a power cut) cannot remove its files: their names carry the
// run's process id and the run holds each one locked, so that a later run can tell them from
// the files of a run still going and remove them (removeStaleTempFiles).
#pragma once

#include <string>

namespace tovix {

// Installs the handlers. A stop signal the run was started with ignored stays ignored.
void removeTempFilesOnStop();

// A new file in the open folder `folder`, named `prefix` (".tovix-image-", say), the process id,
// "-" and six characters that make it unique; made without following a link, locked, and
// registered before any stop can come between. The descriptor and its `slot`, or -1 with errno
// set.
int makeTempFile(int folder, const char* prefix, int& slot);
// Renames the file of `slot` to `name` in its folder (0, or errno) or removes it; either way
// the slot is free again, with no stop between the two. A file of that name is replaced (a link
// as the link itself) when `replace`, and kept otherwise (EEXIST).
int publishTempFile(int slot, const std::string& name, bool replace);
void dropTempFile(int slot);

// A new folder so made and registered (a stop removes it with all it holds, a later run that of
// a run killed), and open: its descriptor, locked, and its `slot`, or -1 with errno set. The
// files made in it may take their own names at once: nobody sees them until the folder is
// renamed.
int makeTempFolder(int folder, const char* prefix, int& slot);
// Renames the folder of `slot` to `name`, never over anything there (EEXIST): 0 or errno. On a
// failure the folder is removed with what it holds. Either way the slot is free again.
int publishTempFolder(int slot, const std::string& name);
// Removes the folder of `slot` with what it holds; the slot is free again.
void dropTempFolder(int slot);

// Removes from `folder` the temporary files and folders of runs that are gone: one of a run that
// is still going (its process is there, or it holds the lock) stays.
void removeStaleTempFiles(int folder);

}  // namespace tovix
