#include "transfer/sndfile_library.h"

namespace tovix {

// The browser build links libsndfile (and libFLAC) into the module: there is nothing to load.
const SndfileApi* sndfile(std::string&) {
  static const SndfileApi api{sf_open_fd,   sf_close,           sf_readf_int,      sf_readf_double,  sf_strerror,
                              sf_command,   sf_get_chunk_iterator, sf_get_chunk_size, sf_get_chunk_data};
  return &api;
}

}  // namespace tovix
