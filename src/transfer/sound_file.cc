#include "transfer/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "base/text_format.h"

namespace tovix {
namespace {

constexpr long kHighestRate = 65535;  // the sample header keeps the rate in 16 bits

class SndFile {
 public:
  explicit SndFile(int fd) : fd_(fd), file_(sf_open_fd(fd, SFM_READ, &info_, SF_FALSE)) {}
  ~SndFile() {
    if (file_ != nullptr) sf_close(file_);
    ::close(fd_);
  }
  SndFile(const SndFile&) = delete;
  SndFile& operator=(const SndFile&) = delete;

  bool ok() const { return file_ != nullptr; }
  const SF_INFO& info() const { return info_; }
  SNDFILE* get() { return file_; }

 private:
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
  const double scaled = std::floor(v * 32768.0 + 0.5);
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// Integers are read left-justified in 32 bits: their top 16 bits are the 16-bit sample, which
// for 8-bit data is (b - 128) * 256 and for 16-bit data the sample itself.
void readSamples(SndFile& file, long frames, std::vector<std::int16_t>& samples) {
  const long wanted = std::min(frames, kMostSamplesRead);
  samples.reserve(static_cast<std::size_t>(std::max(0L, wanted)));
  constexpr sf_count_t kChunk = 4096;
  const bool floating = isFloat(file.info().format & SF_FORMAT_SUBMASK);
  std::vector<int> ints(kChunk);
  std::vector<double> reals(kChunk);
  while (static_cast<long>(samples.size()) < wanted) {
    const sf_count_t ask = std::min<sf_count_t>(kChunk, wanted - static_cast<long>(samples.size()));
    const sf_count_t got = floating ? sf_readf_double(file.get(), reals.data(), ask)
                                    : sf_readf_int(file.get(), ints.data(), ask);
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got; ++i) {
      samples.push_back(floating ? fromFloat(reals[i]) : static_cast<std::int16_t>(ints[i] >> 16));
    }
  }
}

SoundCheck openFailed(const std::string& path, Report& report) {
  report.outcome("** Error Reading File **\n", format("\nError reading %s!\n", path.c_str()));
  return SoundCheck::OpenFailed;
}

}  // namespace

SoundCheck wavcheck(const std::string& path, const std::string& slotName, Report& report,
                    SoundFile& sound) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    ::close(fd);
    return openFailed(path, report);
  }
  if (fd < 0) {
    return openFailed(path, report);
  }
  SndFile file(fd);
  if (!file.ok() || file.info().channels != 1) {
    report.outcome("** Not Mono .WAV **\n", "\n.WAV file must be mono!\n");
    return SoundCheck::Rejected;
  }
  report.screen(format("\n Copying %s to \"%s\"", path.c_str(), slotName.c_str()));
  sound.fs = file.info().samplerate;
  sound.bits = bitsOf(file.info().format & SF_FORMAT_SUBMASK);
  report.always(format("\nFs=%ld, ", sound.fs));
  report.always(format("\nbits=%d, ", sound.bits));

  const long frames = static_cast<long>(std::max<sf_count_t>(0, file.info().frames));
  readSamples(file, frames, sound.samples);
  // A file that ends early holds only the frames read; one too long to read is counted whole.
  const long held = frames > kMostSamplesRead ? frames : static_cast<long>(sound.samples.size());
  sound.len = 2 * held;
  report.always(format("%ld bytes\n", sound.len));

  if (sound.fs > kHighestRate) {
    report.outcome("** Not Mono .WAV **\n",
                   format("\nSample rate %ld Hz is too high for the sampler!\n", sound.fs));
    return SoundCheck::Rejected;
  }
  return SoundCheck::Accepted;
}

}  // namespace tovix
