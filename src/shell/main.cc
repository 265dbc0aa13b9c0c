#include <string>
#include <vector>

#include "shell/run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  return tovix::runTovix(args, tovix::RunContext{});
}
