// The lock of a file that is not there yet, held by its name: a run that makes a new file (an
// image) keeps a run that would make a file of the same name waiting, and leaves alone the runs
// that make other files in that folder. The lock is a small file beside the name, ".tovix-new-"
// and a hash of the name, that the run holding it removes when it lets go; one that a killed
// run left is taken over, or removed by removeStaleTempFiles (base/temp_files.h).
#pragma once

#include <string>

namespace tovix {

class NameLock {
 public:
  NameLock() = default;
  ~NameLock() { release(); }
  NameLock(const NameLock&) = delete;
  NameLock& operator=(const NameLock&) = delete;

  // Takes the lock of the name `path` ends in, waiting while another run holds it when `wait`.
  // 0, or errno: EWOULDBLOCK when another run holds it and the call did not wait, any other when
  // the lock cannot be had (a folder that cannot be written).
  int take(const std::string& path, bool wait);
  bool held() const { return fd_ >= 0; }
  void release();

 private:
  int folder_ = -1;
  std::string name_;  // of the lock's file in `folder_`
  int fd_ = -1;
};

}  // namespace tovix
