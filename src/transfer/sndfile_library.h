// libsndfile, loaded the first time a sound file is read. Only the import reads sound files;
// loading the library and the codec libraries it pulls in at every start would be a good part
// of the time of every other run. The browser build links it in instead: the build takes
// sndfile_library_dlopen.cc or sndfile_library_static.cc.
#pragma once

#include <sndfile.h>

#include <string>

namespace tovix {

struct SndfileApi {
  SNDFILE* (*open_fd)(int fd, int mode, SF_INFO* info, int close_desc) = nullptr;
  int (*close)(SNDFILE* file) = nullptr;
  sf_count_t (*readf_short)(SNDFILE* file, short* ptr, sf_count_t frames) = nullptr;
  sf_count_t (*readf_int)(SNDFILE* file, int* ptr, sf_count_t frames) = nullptr;
  sf_count_t (*readf_double)(SNDFILE* file, double* ptr, sf_count_t frames) = nullptr;
  // Why the file could not be opened, for a null `file`.
  const char* (*strerror)(SNDFILE* file) = nullptr;
  // SFC_GET_INSTRUMENT and the like.
  int (*command)(SNDFILE* file, int command, void* data, int size) = nullptr;
  // The chunks of a file by id; null when the library is older than these.
  SF_CHUNK_ITERATOR* (*chunk_iterator)(SNDFILE* file, const SF_CHUNK_INFO* info) = nullptr;
  int (*chunk_size)(const SF_CHUNK_ITERATOR* it, SF_CHUNK_INFO* info) = nullptr;
  int (*chunk_data)(const SF_CHUNK_ITERATOR* it, SF_CHUNK_INFO* info) = nullptr;
};

// The library's functions, or null with `reason` set when it cannot be loaded.
const SndfileApi* sndfile(std::string& reason);

}  // namespace tovix
