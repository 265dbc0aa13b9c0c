#include "transfer/sndfile_library.h"

namespace tovix {

// The browser build links libsndfile (and libFLAC) into the module: there is nothing to load.
const SndfileApi* sndfile(std::string&) {
  static const SndfileApi api{.open_fd = sf_open_fd,
                              .close = sf_close,
                              .readf_short = sf_readf_short,
                              .readf_int = sf_readf_int,
                              .readf_double = sf_readf_double,
                              .strerror = sf_strerror,
                              .command = sf_command,
                              .chunk_iterator = sf_get_chunk_iterator,
                              .chunk_size = sf_get_chunk_size,
                              .chunk_data = sf_get_chunk_data};
  return &api;
}

}  // namespace tovix
