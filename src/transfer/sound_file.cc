#include "transfer/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "transfer/sndfile_library.h"

namespace tovix {
namespace {

constexpr long kHighestRate = 65535;  // the sample header keeps the rate in 16 bits
// The most frames counted of a file too long to read.
constexpr long kMostSamplesCounted = 0x7FFFFFFF;

class SndFile {
 public:
  SndFile(const SndfileApi& api, int fd) : api_(api), fd_(fd), file_(api.open_fd(fd, SFM_READ, &info_, SF_FALSE)) {}
  ~SndFile() {
    if (file_ != nullptr) api_.close(file_);
    ::close(fd_);
  }
  SndFile(const SndFile&) = delete;
  SndFile& operator=(const SndFile&) = delete;

  bool ok() const { return file_ != nullptr; }
  const SF_INFO& info() const { return info_; }
  sf_count_t readInts(int* ptr, sf_count_t frames) { return api_.readf_int(file_, ptr, frames); }
  sf_count_t readReals(double* ptr, sf_count_t frames) { return api_.readf_double(file_, ptr, frames); }

 private:
  const SndfileApi& api_;
  int fd_;
  SF_INFO info_{};
  SNDFILE* file_;
};

bool isFloat(int subtype) {
  return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE ||
         subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS;
}

int bitsOf(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 32;
    case SF_FORMAT_DOUBLE: return 64;
    default: return 16;
  }
}

std::int16_t fromFloat(double v) {
  if (std::isnan(v)) return 0;  // a damaged float sample: silence, not an undefined conversion
  const double scaled = std::floor(v * 32768.0 + 0.5);
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// Integers are read left-justified in 32 bits: their top 16 bits are the 16-bit sample, which
// for 8-bit data is (b - 128) * 256 and for 16-bit data the sample itself.
void readSamples(SndFile& file, long frames, std::vector<std::int16_t>& samples) {
  const long wanted = std::clamp(frames, 0L, kMostSamplesRead);
  samples.resize(static_cast<std::size_t>(wanted));
  constexpr long kChunk = 65536;
  const bool floating = isFloat(file.info().format & SF_FORMAT_SUBMASK);
  std::vector<int> ints(kChunk);
  std::vector<double> reals(kChunk);
  long held = 0;
  while (held < wanted) {
    const long ask = std::min(kChunk, wanted - held);
    const long got = static_cast<long>(floating ? file.readReals(reals.data(), ask)
                                                : file.readInts(ints.data(), ask));
    if (got <= 0) break;
    std::int16_t* out = samples.data() + held;
    for (long i = 0; i < got; ++i) {
      out[i] = floating ? fromFloat(reals[i]) : static_cast<std::int16_t>(ints[i] >> 16);
    }
    held += got;
  }
  samples.resize(static_cast<std::size_t>(held));
}

}  // namespace

SoundRead readSoundFile(const std::string& path, SoundFile& sound) {
  using Outcome = SoundRead::Outcome;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {Outcome::OpenFailed, std::strerror(errno)};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return {Outcome::OpenFailed, S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file"};
  }
  std::string reason;
  const SndfileApi* api = sndfile(reason);
  if (api == nullptr) {
    ::close(fd);
    return {Outcome::NoLibrary, reason};
  }
  SndFile file(*api, fd);
  if (!file.ok()) return {Outcome::NotSound, api->strerror(nullptr)};
  if (file.info().channels != 1) {
    const std::string channels = std::to_string(file.info().channels);
    return {Outcome::NotMono, channels + " channels; a sample is made of a mono file only"};
  }
  sound.fs = file.info().samplerate;
  sound.bits = bitsOf(file.info().format & SF_FORMAT_SUBMASK);

  const long frames = static_cast<long>(std::max<sf_count_t>(0, file.info().frames));
  readSamples(file, frames, sound.samples);
  // A file that ends early holds only the frames read, and so does a stream of unknown length
  // (a FLAC file may leave its count 0: the library then states the largest count there is).
  // One too long to read is counted whole, as far as twice the count fits a long.
  const long read = static_cast<long>(sound.samples.size());
  const long held = frames > kMostSamplesRead && read == kMostSamplesRead ? std::min(frames, kMostSamplesCounted) : read;
  sound.len = 2 * held;
  if (sound.fs > kHighestRate) {
    const std::string rate = std::to_string(sound.fs);
    return {Outcome::RateTooHigh, "a sample rate of " + rate + " Hz; a sample holds at most 65535 Hz"};
  }
  return {};
}

}  // namespace tovix
