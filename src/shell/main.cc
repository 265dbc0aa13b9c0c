#include <string>
#include <vector>

#include "base/temp_files.h"
#include "shell/run.h"

int main(int argc, char** argv) {
  // A run stopped by a signal leaves no temporary file beside the image or the PC file.
  tovix::removeTempFilesOnStop();
  const std::vector<std::string> args(argv, argv + argc);
  return tovix::runTovix(args, tovix::RunContext{});
}
