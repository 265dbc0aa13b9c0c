// A folder an extract writes in, held open: every file and folder of the extract is made in it
// by name, no link followed, so that nothing outside it is ever written.
//
// A folder that is not there yet is made by the run under a temporary name beside where it goes
// (base/temp_files.h): the files in it are written under their own names at once, as nobody sees
// them before the run renames the folder into place (publish). A run stopped before then leaves
// no folder at all; one killed leaves the temporary folder, which a later run removes.
#pragma once

#include <string>

namespace tovix {

class ExtractFolder {
 public:
  // The folder the command line names, made with its parents when missing.
  explicit ExtractFolder(const std::string& path);
  // The folder `name` in `parent`, made when missing; a link of that name is not followed.
  ExtractFolder(const ExtractFolder& parent, const std::string& name);
  ~ExtractFolder();
  ExtractFolder(const ExtractFolder&) = delete;
  ExtractFolder& operator=(const ExtractFolder&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }
  std::string pathOf(const std::string& name) const;
  // Whether the folder is the run's own, not yet in place: its files take their names at once.
  bool unseen() const { return unseen_; }
  // Puts a folder the run made in place under its name; false with reason() set when that
  // failed (a folder of that name made meanwhile), which removes it with what it holds.
  bool publish();

 private:
  std::string path_;
  int fd_ = -1;
  std::string reason_;
  bool unseen_ = false;
  int slot_ = -1;          // of the temporary folder, until it is published
  std::string name_;       // its name in its parent
};

}  // namespace tovix
