/*
 * Loads libsndfile at run time on the first call of sndfile() and hands out one shared table of
 * its functions, or the reason there is none.
 */
#include "transfer/sndfile_library.h"

#include <dlfcn.h>

namespace tovix {
namespace {

template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

struct Loaded {
  SndfileApi api;
  std::string reason;
  bool ok = false;

  Loaded() {
    void* library = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      // dlerror() describes the latest failure, so it is read before any other dl call.
      reason = dlerror();
      return;
    }
    // The first name not found ends the chain, and sndfile() then withholds the whole table.
    ok = resolve(library, "sf_open_fd", api.open_fd) && resolve(library, "sf_close", api.close) &&
         resolve(library, "sf_readf_int", api.readf_int) &&
         resolve(library, "sf_readf_double", api.readf_double) && resolve(library, "sf_strerror", api.strerror);
    if (!ok) reason = "libsndfile.so.1 lacks a function this tool needs";
  }
};

}  // namespace

const SndfileApi* sndfile(std::string& reason) {
  // Built once, on the first call; a failed load is remembered and not tried again.
  static const Loaded loaded;  // the library stays loaded for the rest of the process
  if (!loaded.ok) {
    reason = loaded.reason;
    return nullptr;
  }
  return &loaded.api;
}

}  // namespace tovix
