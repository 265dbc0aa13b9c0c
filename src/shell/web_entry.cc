// The entry of the browser build: the page's script puts the image and the sound files into the
// module's memory file system and runs the tool on a command line, as a shell would. The run is
// the command line's own, so the page sees the outcomes, the JSON form and the bytes of an image
// that the native tool gives.
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/run.h"

extern "C" {

// One run of `count` arguments (the first the program's name); standard output and standard
// error go to the files `outPath` and `errPath`. Returns the exit status.
EMSCRIPTEN_KEEPALIVE int tovix_run(const char* outPath, const char* errPath, int count, const char* const* args) {
  std::FILE* out = std::fopen(outPath, "wb");
  std::FILE* err = std::fopen(errPath, "wb");
  if (out == nullptr || err == nullptr) {
    if (out != nullptr) std::fclose(out);
    if (err != nullptr) std::fclose(err);
    return tovix::kExitUsage;
  }
  // The mask a shell starts a program with: Emscripten's own masks every permission bit, which
  // would leave the files a run writes unreadable.
  ::umask(022);
  const std::vector<std::string> arguments(args, args + (count > 0 ? count : 0));
  tovix::RunContext context;
  context.out = out;
  context.err = err;
  context.errTerminal = false;
  const int status = tovix::runTovix(arguments, context);
  std::fclose(out);
  std::fclose(err);
  return status;
}

}  // extern "C"
