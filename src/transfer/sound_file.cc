#include "transfer/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/little_endian.h"
#include "base/plain_math.h"
#include "base/replaced_file.h"
#include "transfer/chunk_tree.h"
#include "transfer/program_scaling.h"
#include "transfer/sample_header.h"
#include "transfer/sndfile_library.h"

namespace tovix {
namespace {

constexpr long kHighestRate = 65535;  // the sample header keeps the rate in 16 bits
// The most frames counted of a file too long to read: twice the count must fit a long, which
// has 32 bits in the browser's build.
constexpr long kMostSamplesCounted = std::min(0x7FFFFFFFL, std::numeric_limits<long>::max() / 2);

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
  sf_count_t readShorts(short* ptr, sf_count_t frames) { return api_.readf_short(file_, ptr, frames); }
  sf_count_t readInts(int* ptr, sf_count_t frames) { return api_.readf_int(file_, ptr, frames); }
  sf_count_t readReals(double* ptr, sf_count_t frames) { return api_.readf_double(file_, ptr, frames); }
  bool instrument(SF_INSTRUMENT& instrument) {
    return api_.command(file_, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE;
  }
  // The bytes of the first chunk of this id, when it has at most `most` of them.
  std::optional<std::vector<std::uint8_t>> chunk(const char (&id)[5], unsigned most) {
    if (api_.chunk_iterator == nullptr) return std::nullopt;
    SF_CHUNK_INFO info{};
    std::memcpy(info.id, id, 4);
    info.id_size = 4;
    SF_CHUNK_ITERATOR* it = api_.chunk_iterator(file_, &info);
    if (it == nullptr || api_.chunk_size(it, &info) != SF_ERR_NO_ERROR || info.datalen > most) return std::nullopt;
    std::vector<std::uint8_t> bytes(info.datalen);
    info.data = bytes.data();
    if (api_.chunk_data(it, &info) != SF_ERR_NO_ERROR || info.datalen != bytes.size()) return std::nullopt;
    return bytes;
  }

 private:
  const SndfileApi& api_;
  int fd_;
  SF_INFO info_{};
  SNDFILE* file_;
};

// A WAV file of the plainest layout, read without the library: its 44-byte header of a "fmt "
// chunk of 16-bit PCM, mono or stereo, and a "data" chunk of whole frames that ends the file.
// Such a file gives what the library gives it, as the library gives it (each sample, and a
// sample moved into the top 16 bits of an int), and tells nothing of how it is played; loading
// the library and the codec libraries it pulls in would be a good part of its import. Any other
// file goes to the library.
class PlainWav {
 public:
  static constexpr std::size_t kHeaderBytes = 44;

  // Whether `fd`, of `size` bytes, is such a file; `info` then describes it.
  static bool recognise(int fd, std::uint64_t size, SF_INFO& info) {
    std::uint8_t h[kHeaderBytes];
    if (size < kHeaderBytes || ::pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return false;
    const auto le = [&h](std::size_t at, int bytes) {
      std::uint32_t v = 0;
      for (int b = bytes - 1; b >= 0; --b) v = v << 8 | h[at + static_cast<std::size_t>(b)];
      return v;
    };
    const auto is = [&h](std::size_t at, const char (&id)[5]) { return std::memcmp(h + at, id, 4) == 0; };
    const std::uint32_t channels = le(22, 2);
    const std::uint32_t rate = le(24, 4);
    const std::uint32_t data = le(40, 4);
    if (!is(0, "RIFF") || le(4, 4) != size - 8 || !is(8, "WAVE") || !is(12, "fmt ") || le(16, 4) != 16 ||
        le(20, 2) != 1 || (channels != 1 && channels != 2) || rate == 0 || rate > 0x7FFFFFFF ||
        le(28, 4) != rate * 2 * channels || le(32, 2) != 2 * channels || le(34, 2) != 16 || !is(36, "data") ||
        data != size - kHeaderBytes || data % (2 * channels) != 0) {
      return false;
    }
    info = SF_INFO{};
    info.frames = static_cast<sf_count_t>(data / (2 * channels));
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    return true;
  }

  PlainWav(int fd, const SF_INFO& info) : fd_(fd), info_(info) {}
  ~PlainWav() { ::close(fd_); }
  PlainWav(const PlainWav&) = delete;
  PlainWav& operator=(const PlainWav&) = delete;

  const SF_INFO& info() const { return info_; }
  sf_count_t readShorts(short* ptr, sf_count_t frames) {
    const std::size_t got = readFrames(frames);
    getLe16s(std::span<const std::uint8_t>(bytes_), std::span(ptr, got * channels()));
    return static_cast<sf_count_t>(got);
  }
  sf_count_t readInts(int* ptr, sf_count_t frames) {
    const std::size_t got = readFrames(frames);
    for (std::size_t i = 0; i < got * channels(); ++i) {
      ptr[i] = static_cast<int>(static_cast<unsigned>(sampleAt(i)) << 16);
    }
    return static_cast<sf_count_t>(got);
  }
  sf_count_t readReals(double*, sf_count_t) { return 0; }  // 16-bit PCM is read as integers
  bool instrument(SF_INSTRUMENT&) { return false; }
  std::optional<std::vector<std::uint8_t>> chunk(const char (&)[5], unsigned) { return std::nullopt; }

 private:
  std::size_t channels() const { return static_cast<std::size_t>(info_.channels); }
  short sampleAt(std::size_t i) const {
    return static_cast<short>(static_cast<std::uint16_t>(bytes_[2 * i] | bytes_[2 * i + 1] << 8));
  }
  // Up to `frames` frames more into bytes_; how many.
  std::size_t readFrames(sf_count_t frames) {
    const std::size_t left = static_cast<std::size_t>(info_.frames) - done_;
    const std::size_t want = std::min(left, static_cast<std::size_t>(std::max<sf_count_t>(frames, 0)));
    const std::size_t frameBytes = 2 * channels();
    bytes_.resize(want * frameBytes);
    std::size_t got = 0;
    while (got < bytes_.size()) {
      const ssize_t n = ::pread(fd_, bytes_.data() + got, bytes_.size() - got,
                                static_cast<off_t>(kHeaderBytes + done_ * frameBytes + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    done_ += got / frameBytes;
    return got / frameBytes;
  }

  int fd_;
  SF_INFO info_;
  std::size_t done_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// Samples of 16 bits or fewer, which the library gives as the 16-bit words a volume keeps, as
// they are.
bool atMost16Bits(int subtype) {
  return subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16;
}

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
// for 8-bit data is (b - 128) * 256 and for 16-bit data the sample itself. The channels of a
// stereo file go apart, or one of them is taken, or their mean.
// Keeps the samples read so far in temporary files: `samples` and `right` then hold one piece
// at a time, put behind the words before it. Where a file cannot be made or written, what the
// files hold comes back into memory and the rest stays there.
class Spooling {
 public:
  Spooling(SoundFile& sound, bool pair, SampleKeeping keeping) : sound_(sound), pair_(pair) {
    if (keeping == SampleKeeping::InMemory) return;
    left_ = std::make_shared<SpoolFile>();
    if (pair) right_ = std::make_shared<SpoolFile>();
  }

  bool on() const { return left_ != nullptr; }
  // The first word of the piece in `samples` and `right`: 0 while spooling, `held` otherwise.
  long base(long held) const { return on() ? 0 : held; }
  // The piece in `samples` (and `right`) of `count` words, the sound's words from `held` on.
  // False when they can be kept neither way.
  bool keep(long held, long count) {
    if (!on()) return true;
    const auto at = static_cast<std::size_t>(held);
    const auto n = static_cast<std::size_t>(count);
    if (put(*left_, std::span(sound_.samples).first(n)) && (!pair_ || put(*right_, std::span(sound_.right).first(n)))) {
      return true;
    }
    // Back into memory: the words put before this piece, then the piece itself.
    std::vector<std::int16_t> left(at + n);
    std::vector<std::int16_t> right(pair_ ? at + n : 0);
    std::copy_n(sound_.samples.begin(), n, left.begin() + static_cast<std::ptrdiff_t>(at));
    if (pair_) std::copy_n(sound_.right.begin(), n, right.begin() + static_cast<std::ptrdiff_t>(at));
    if (!ChannelSamples{{}, left_.get(), at}.read(0, std::span(left).first(at)) ||
        (pair_ && !ChannelSamples{{}, right_.get(), at}.read(0, std::span(right).first(at)))) {
      return false;
    }
    sound_.samples = std::move(left);
    sound_.right = std::move(right);
    left_.reset();
    right_.reset();
    return true;
  }
  // What the samples end as: in the files while spooling, cut to `held` in memory otherwise.
  void finish(long held) {
    if (on()) {
      sound_.samples = {};
      sound_.right = {};
      sound_.spooled = std::move(left_);
      sound_.spooledRight = std::move(right_);
      sound_.spooledWords = static_cast<std::size_t>(held);
    } else {
      sound_.samples.resize(static_cast<std::size_t>(held));
      if (pair_) sound_.right.resize(static_cast<std::size_t>(held));
    }
  }

 private:
  static bool put(SpoolFile& file, std::span<const std::int16_t> words) {
    return words.empty() || file.put(std::as_bytes(words)).has_value();
  }

  SoundFile& sound_;
  bool pair_;
  std::shared_ptr<SpoolFile> left_;
  std::shared_ptr<SpoolFile> right_;
};

// The frames read, or -1 when they could be kept neither in a temporary file nor in memory.
template <typename File>
long readSamples(File& file, long frames, ChannelChoice choice, SoundFile& sound, SampleKeeping keeping) {
  const int channels = file.info().channels;
  const bool pair = channels == 2 && choice == ChannelChoice::Both;
  sound.samples.clear();
  sound.right.clear();
  sound.spooled.reset();
  sound.spooledRight.reset();
  sound.spooledWords = 0;
  sound.spooledAt = sound.spooledRightAt = 0;
  Spooling spooling(sound, pair, keeping);
  // As many as a hard disk's file takes, while they go into temporary files: a sound that comes
  // back into memory is read no further than a floppy takes.
  const bool longer = keeping == SampleKeeping::SpooledLong;
  const auto most = [&] { return std::clamp(frames, 0L, longer && spooling.on() ? kMostSamplesSpooled : kMostSamplesRead); };
  const long wanted = most();
  // The pieces of a spooled sound are smaller: they are all of it in memory.
  const long kChunk = spooling.on() ? 16384 : 65536;
  // Room for the frames the file counts, taken only as frames come: a file may count far more
  // than it holds. The frames are asked for in steps that start small and double while the
  // file fills them, up to kChunk.
  const auto grow = [&](long held, long more) {
    sound.samples.resize(static_cast<std::size_t>(spooling.base(held) + more));
    if (pair) sound.right.resize(static_cast<std::size_t>(spooling.base(held) + more));
  };
  long step = std::min(4096L, std::max(wanted, 1L));
  const auto next = [&](long got) {
    if (got == step) step = std::min(2 * step, kChunk);
  };
  long held = 0;
  if (channels == 1 && atMost16Bits(file.info().format & SF_FORMAT_SUBMASK)) {
    // Straight into the samples, with no buffer between.
    while (held < most()) {
      const long ask = std::min(step, most() - held);
      grow(held, ask);
      const long got = static_cast<long>(file.readShorts(sound.samples.data() + spooling.base(held), ask));
      if (got <= 0) break;
      if (!spooling.keep(held, got)) return -1;
      held += got;
      next(got);
    }
    spooling.finish(held);
    sound.channels = 1;
    return held;
  }
  const bool floating = isFloat(file.info().format & SF_FORMAT_SUBMASK);
  // Only the buffer of the type the file is read in, as long as the step.
  std::vector<int> ints;
  std::vector<double> reals;
  const auto sampleAt = [&](long k) {
    const auto at = static_cast<std::size_t>(k);
    return floating ? fromFloat(reals[at]) : static_cast<std::int16_t>(ints[at] >> 16);
  };
  const auto mean = [&](long k) {
    const auto at = static_cast<std::size_t>(k);
    if (floating) return fromFloat((reals[at] + reals[at + 1]) / 2);
    return static_cast<std::int16_t>((static_cast<long long>(ints[at]) + ints[at + 1]) >> 17);
  };
  while (held < most()) {
    const long ask = std::min(step, most() - held);
    const auto room = static_cast<std::size_t>(ask * channels);
    if (floating && reals.size() < room) reals.resize(room);
    if (!floating && ints.size() < room) ints.resize(room);
    const long got = static_cast<long>(floating ? file.readReals(reals.data(), ask)
                                                : file.readInts(ints.data(), ask));
    if (got <= 0) break;
    grow(held, got);
    for (long i = 0; i < got; ++i) {
      const long k = i * channels;
      const auto out = static_cast<std::size_t>(spooling.base(held) + i);
      if (channels == 1) {
        sound.samples[out] = sampleAt(k);
      } else if (choice == ChannelChoice::Mix) {
        sound.samples[out] = mean(k);
      } else {
        sound.samples[out] = sampleAt(choice == ChannelChoice::Right ? k + 1 : k);
        if (pair) sound.right[out] = sampleAt(k + 1);
      }
    }
    if (!spooling.keep(held, got)) return -1;
    held += got;
    next(got);
  }
  spooling.finish(held);
  sound.channels = pair ? 2 : 1;
  return held;
}

// A copy of a sample header, as other tools' exports carry it after the data.
template <typename File>
std::optional<Instrument> headerChunk(File& file) {
  const struct {
    const char id[5];
    unsigned size;
  } kChunks[] = {{"S3H ", kS3000HeaderBytes}, {"S1H ", kS1000HeaderBytes}, {"S9H ", kS900HeaderBytes}};
  for (const auto& c : kChunks) {
    const auto header = file.chunk(c.id, c.size);
    if (!header || header->size() != c.size) continue;
    Instrument in = decodeInstrument(*header, c.size == kS900HeaderBytes);
    in.header = std::move(*header);
    return in;
  }
  return std::nullopt;
}

// The fraction of a frame that a WAV `smpl` chunk gives loop `i` beyond its frames, which the
// library leaves out: the loop's fine length, kept as the sampler keeps it, in 1/65536.
std::uint16_t loopFraction(const std::optional<std::vector<std::uint8_t>>& smpl, int i, std::uint32_t start) {
  constexpr std::size_t kHead = 36;
  constexpr std::size_t kLoopBytes = 24;
  const std::size_t at = kHead + kLoopBytes * static_cast<std::size_t>(i);
  if (!smpl || smpl->size() < at + kLoopBytes) return 0;
  const auto field = [&](std::size_t offset) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = v << 8 | (*smpl)[at + offset + static_cast<std::size_t>(b)];
    return v;
  };
  return field(8) == start ? static_cast<std::uint16_t>(field(16) >> 16) : 0;
}

// The pitch of a sample a WAV `smpl` chunk gives, in 1/256 semitone: its unity note and the
// fraction of a semitone above it (in 1/2^32) to the nearest 1/256; none without a chunk.
std::optional<int> smplPitch(const std::optional<std::vector<std::uint8_t>>& smpl) {
  constexpr std::size_t kUnity = 12;
  constexpr std::size_t kFraction = 16;
  if (!smpl || smpl->size() < kFraction + 4) return std::nullopt;
  const auto field = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = v << 8 | (*smpl)[at + static_cast<std::size_t>(b)];
    return v;
  };
  const long fraction = static_cast<long>(nearestWhole(field(kFraction) / 16777216.0));  // 2^24 of it a step
  return static_cast<int>(std::min<long>(256L * std::min<std::uint32_t>(field(kUnity), 127) + fraction, 127L * 256 + 255));
}

// The library gives a WAV file's pitch as the base note and the cents its sound lies above it
// (the `smpl` chunk's unity note and fraction), and an AIFF file's as the base note and the
// cents it is to be detuned by as it plays.
template <typename File>
std::optional<Instrument> instrumentOf(File& file) {
  if (const auto fromHeader = headerChunk(file)) return fromHeader;
  SF_INSTRUMENT got{};
  if (!file.instrument(got)) return std::nullopt;
  Instrument in;
  const bool aiff = (file.info().format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF;
  const auto smpl = aiff ? std::nullopt : file.chunk("smpl", 1 << 16);
  if (aiff) {
    in.root = std::clamp<int>(got.basenote, 0, 127);
    in.tuneIn256ths = tuneUnitsOfCents(std::clamp<int>(got.detune, -50, 50));  // the INST chunk's range, in cents
  } else {
    // The chunk's own fraction where it has one: the library rounds it to whole cents.
    const int pitch = smplPitch(smpl).value_or(256 * std::clamp<int>(got.basenote, 0, 127) + tuneUnitsOfCents(got.detune));
    in.root = std::clamp((pitch + 128) / 256, 0, 127);
    in.tuneIn256ths = 256 * in.root - pitch;
  }
  const int count = std::clamp(got.loop_count, 0, static_cast<int>(std::size(got.loops)));
  for (int i = 0; i < count; ++i) {
    const auto& l = got.loops[i];
    if (l.mode != SF_LOOP_FORWARD && l.mode != SF_LOOP_BACKWARD && l.mode != SF_LOOP_ALTERNATING) continue;
    Loop loop;
    loop.start = l.start;
    // The chunk names a loop's last frame, the library one past it: a last frame of FFFFFFFFh
    // comes back as 0, a loop that ends past every sample.
    loop.end = !aiff && l.end == 0 ? 0xFFFFFFFF : l.end;
    loop.kind = l.mode == SF_LOOP_ALTERNATING ? LoopKind::Alternating
                : l.mode == SF_LOOP_BACKWARD  ? LoopKind::Backward
                                              : LoopKind::Forward;
    loop.fine = loopFraction(smpl, i, l.start);
    loop.time = loopTime(l.count, loop, file.info().samplerate);
    in.loops.push_back(loop);
  }
  return in;
}

// What a path is that is no regular file.
std::string notAFile(mode_t mode) {
  return S_ISDIR(mode) ? std::strerror(EISDIR) : notRegularText(mode);
}

// The file at `path` open for reading, or -1 with `why` set. It is opened without waiting: a
// FIFO would wait for a writer, a device for its medium. Only a regular file is kept, and its
// reads then wait as they always do.
int openRegular(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat info {};
  if (fd < 0) {
    const int error = errno;
    // A socket cannot be opened at all.
    why = error == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) ? notAFile(info.st_mode)
                                                                                        : std::strerror(error);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    why = S_ISREG(info.st_mode) || info.st_mode == 0 ? std::strerror(errno) : notAFile(info.st_mode);
    ::close(fd);
    return -1;
  }
  return fd;
}

// The sound of a file opened, read through the library or without it.
template <typename File>
SoundRead readSound(File& file, const ChunkTree& tree, ChannelChoice choice, SoundFile& sound, SampleKeeping keeping) {
  using Outcome = SoundRead::Outcome;
  if (file.info().channels < 1 || file.info().channels > 2) {
    const std::string channels = std::to_string(file.info().channels);
    return {Outcome::NotMono, channels + " channels; a sample is made of a mono or stereo file only"};
  }
  sound.fs = file.info().samplerate;
  sound.bits = bitsOf(file.info().format & SF_FORMAT_SUBMASK);
  sound.instrument = instrumentOf(file);

  const long frames = static_cast<long>(std::clamp<sf_count_t>(file.info().frames, 0, kMostSamplesCounted));
  const long read = readSamples(file, frames, choice, sound, keeping);
  if (read < 0) return {Outcome::OpenFailed, "its samples could be held neither in memory nor in a temporary file"};
  // A file that ends early holds only the frames read, and so does a stream of unknown length
  // (a FLAC file may leave its count 0: the library then states the largest count there is).
  // One too long to read is counted whole, as far as twice the count fits a long.
  const long most = keeping == SampleKeeping::SpooledLong && sound.spooled != nullptr ? kMostSamplesSpooled : kMostSamplesRead;
  const long held = frames > read && read >= most ? std::min(frames, kMostSamplesCounted) : read;
  sound.len = 2 * held;
  sound.claimed = tree.claimedFrames > held ? static_cast<long>(std::min<long long>(tree.claimedFrames, kMostSamplesCounted)) : 0;
  if (sound.fs > kHighestRate) {
    const std::string rate = std::to_string(sound.fs);
    return {Outcome::RateTooHigh, "a sample rate of " + rate + " Hz; a sample holds at most 65535 Hz"};
  }
  return {};
}

}  // namespace

bool ChannelSamples::read(std::size_t at, std::span<std::int16_t> out) const {
  if (spool == nullptr) {
    if (at > held.size() || out.size() > held.size() - at) return false;
    std::copy_n(held.begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
    return true;
  }
  if (at > count || out.size() > count - at) return false;
  return spool->get(from + at * 2, std::as_writable_bytes(out));
}

ChannelSamples channelSamples(const SoundFile& sound, bool right) {
  if (sound.spooled == nullptr) return {right ? std::span<const std::int16_t>(sound.right) : std::span<const std::int16_t>(sound.samples)};
  if (right && sound.spooledRight == nullptr) return {};  // no right channel but a pair's
  return {{}, right ? sound.spooledRight.get() : sound.spooled.get(), sound.spooledWords,
          right ? sound.spooledRightAt : sound.spooledAt};
}

SoundRead readSoundFile(const std::string& path, SoundFile& sound, ChannelChoice choice, SampleKeeping keeping) {
  using Outcome = SoundRead::Outcome;
  std::string reason;
  const int fd = openRegular(path, reason);
  if (fd < 0) return {Outcome::OpenFailed, reason};
  struct stat info {};
  ::fstat(fd, &info);
  // The library trusts the chunk sizes: those that do not fit the file are refused first.
  const ChunkTree tree = checkChunkTree(fd, static_cast<std::uint64_t>(info.st_size));
  if (!tree.problem.empty()) {
    ::close(fd);
    return {Outcome::NotSound, tree.problem};
  }
  SF_INFO plain{};
  if (PlainWav::recognise(fd, static_cast<std::uint64_t>(info.st_size), plain)) {
    PlainWav file(fd, plain);
    return readSound(file, tree, choice, sound, keeping);
  }
  const SndfileApi* api = sndfile(reason);
  if (api == nullptr) {
    ::close(fd);
    return {Outcome::NoLibrary, reason};
  }
  SndFile file(*api, fd);
  if (!file.ok()) return {Outcome::NotSound, api->strerror(nullptr)};
  return readSound(file, tree, choice, sound, keeping);
}

}  // namespace tovix
