// A folder an extract writes in, held open: every file and folder of the extract is made in it
// by name, no link followed, so that nothing outside it is ever written.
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

 private:
  std::string path_;
  int fd_ = -1;
  std::string reason_;
};

}  // namespace tovix
