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
    // Lazily bound: of the codec libraries it pulls in, a run calls a few functions at most.
    void* library = dlopen("libsndfile.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
      reason = dlerror();
      return;
    }
    ok = resolve(library, "sf_open_fd", api.open_fd) && resolve(library, "sf_close", api.close) &&
         resolve(library, "sf_readf_short", api.readf_short) && resolve(library, "sf_readf_int", api.readf_int) &&
         resolve(library, "sf_readf_double", api.readf_double) && resolve(library, "sf_strerror", api.strerror) &&
         resolve(library, "sf_command", api.command);
    if (!ok) reason = "libsndfile.so.1 lacks a function this tool needs";
    // Without them the header chunks of other tools' WAV files, and the fractions of the loops
    // of a `smpl` chunk, go unread.
    if (!resolve(library, "sf_get_chunk_iterator", api.chunk_iterator) ||
        !resolve(library, "sf_get_chunk_size", api.chunk_size) || !resolve(library, "sf_get_chunk_data", api.chunk_data)) {
      api.chunk_iterator = nullptr;
    }
  }
};

}  // namespace

const SndfileApi* sndfile(std::string& reason) {
  static const Loaded loaded;  // the library stays loaded for the rest of the process
  if (!loaded.ok) {
    reason = loaded.reason;
    return nullptr;
  }
  return &loaded.api;
}

}  // namespace tovix
