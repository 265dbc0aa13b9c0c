#include "transfer/sample_header.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/little_endian.h"
#include "base/plain_math.h"
#include "transfer/program_scaling.h"
#include "volume/akai_chars.h"

namespace tovix {
namespace {

// A plain import's S900 sample is a one-shot, played to its end once, as other tools write it:
// its end and its loop length are the frame count.
void encodeS900(std::span<const std::uint8_t> name, std::int32_t words, std::int32_t rate, std::span<std::uint8_t> h) {
  std::fill_n(h.begin(), kS900HeaderBytes, 0);
  std::copy_n(name.begin(), kS900NameChars, h.begin() + s900::kName);  // ASCII, as typed
  putLe(h, s900::kWords, words, 4);
  putLe(h, s900::kRate, rate, 2);
  putLe(h, s900::kPitch, 16 * kDefaultRoot, 2);
  h[s900::kPlayMode] = 'O';
  putLe(h, s900::kEnd, words, 4);
  putLe(h, s900::kLoopLength, words, 4);
  constexpr std::uint8_t kFixed40[] = {0x8C, 0xB9, 0x00, 0x4E};
  std::copy(std::begin(kFixed40), std::end(kFixed40), h.begin() + s900::kFixed40);
  constexpr std::uint8_t kFixed54[] = {0xE0, 0x2B, 0x26};
  std::copy(std::begin(kFixed54), std::end(kFixed54), h.begin() + s900::kFixed54);
}

// The plain S900 header that earlier versions of this tool wrote: an alternating loop of 512
// frames up to the last word. It marks no loop of the sound's own, and reads as none.
bool olderPlainS900Loop(std::span<const std::uint8_t> h) {
  constexpr std::uint32_t kOlderLoop = 512;
  std::array<std::uint8_t, 4> plainEnd{};
  putLe(plainEnd, 0, static_cast<std::int32_t>(getLe(h, s900::kWords, 4)) - 1, 4);
  return h[s900::kPlayMode] == 'A' && getLe(h, s900::kLoopLength, 4) == kOlderLoop &&
         std::equal(plainEnd.begin(), plainEnd.end(), h.begin() + s900::kEnd);
}

// A loop runs `length` frames up to its point; one longer than its point cannot begin before the
// first frame and begins there. A length of 0 gives a loop of no frames.
std::uint32_t loopStart(std::uint32_t point, std::uint32_t length) {
  if (length == 0) return point;
  return length <= point ? point - length : 0;
}

// A loop time as the header field keeps it: a time longer than the longest becomes the longest,
// not the hold that 9999 means.
std::uint16_t headerLoopTime(std::uint16_t time) { return time > kHoldLoop ? kLongestLoopTime : time; }

// The S900 knows the sample's pitch, not a root note and a tuning: a sample raised by t cents
// as it plays at key r is one whose own pitch is r less t cents.
void putS900Instrument(const Instrument& in, std::int32_t words, std::span<std::uint8_t> h) {
  const long pitch = 16L * in.root - s900Sixteenths(in.tuneIn256ths);
  putLe(h, s900::kPitch, static_cast<std::int32_t>(std::clamp(pitch, 0L, 0xFFFFL)), 2);
  if (in.loopsPlay() && !in.loops.empty()) {
    const Loop& loop = in.loops.front();  // the S900 plays one loop
    h[s900::kPlayMode] = loop.kind == LoopKind::Alternating ? 'A' : 'L';
    putLe(h, s900::kEnd, static_cast<std::int32_t>(loop.end), 4);
    putLe(h, s900::kLoopLength, static_cast<std::int32_t>(loop.end - loop.start), 4);
  } else if (!in.loopsPlay()) {
    h[s900::kPlayMode] = 'O';  // and the whole sample, as other tools write a one-shot
    putLe(h, s900::kEnd, words, 4);
    putLe(h, s900::kLoopLength, words, 4);
  }
}

Instrument decodeS900(std::span<const std::uint8_t> h) {
  Instrument in;
  // The nearest key to the pitch, and the cents the sample is raised by to sound it there; a
  // pitch above every MIDI key gives none. Pitch 0 is key 0, as a header of --root 0 holds it.
  if (const long pitch = getLe16(h, s900::kPitch); pitch < 128 * 16) {
    in.root = static_cast<int>(std::min(nearestWhole(pitch / 16.0), 127LL));
    in.tuneIn256ths = s900TuneUnits(static_cast<int>(16L * in.root - pitch));
  }
  const std::uint8_t mode = h[s900::kPlayMode];
  if (mode == 'O') in.playback = Playback::PlayToEnd;
  if ((mode == 'L' || mode == 'A') && !olderPlainS900Loop(h)) {
    Loop loop;
    loop.end = getLe(h, s900::kEnd, 4);
    loop.start = loopStart(loop.end, getLe(h, s900::kLoopLength, 4));
    loop.kind = mode == 'A' ? LoopKind::Alternating : LoopKind::Forward;
    in.loops.push_back(loop);
  }
  return in;
}

void encodeAkai(VolumeKind kind, std::span<const std::uint8_t> name, std::int32_t words, std::int32_t rate,
                std::span<std::uint8_t> h) {
  std::fill_n(h.begin(), headerBytes(kind), 0);
  h[akai::kHeaderId] = 3;
  h[akai::kBandwidth] = 1;
  h[akai::kRootNote] = 60;
  for (int i = 0; i < kNameChars; ++i) h[akai::kName + i] = static_cast<std::uint8_t>(asciiToAkai(name[i]));
  h[akai::kRateValid] = 0x80;
  h[akai::kRamAddress + 1] = 8;
  h[akai::kRamAddress + 2] = 2;
  putLe(h, akai::kWords, words, 4);
  putLe(h, akai::kPlayEnd, words > 0 ? words - 1 : 0, 4);
  constexpr std::uint8_t kLoop5[] = {0xEA, 0xFF, 0x97, 0x7A};
  std::copy(std::begin(kLoop5), std::end(kLoop5), h.begin() + akai::kLoop5Point);
  h[akai::kPartner] = 0xFF;
  h[akai::kPartner + 1] = 0xFF;
  putLe(h, akai::kRate, rate, 2);
  if (kind == VolumeKind::S1000) {
    constexpr std::uint8_t kTail[] = {0x8E, 0xC3, 0x8E, 0xDB, 0xE8, 0x29};
    std::copy(std::begin(kTail), std::end(kTail), h.begin() + akai::kS1000Tail);
  }
}

std::int8_t signedByte(std::uint8_t b) { return static_cast<std::int8_t>(b); }

}  // namespace

int headerTuneUnits(std::span<const std::uint8_t> h) {
  return tuneUnits(signedByte(h[akai::kSemitoneTune]), h[akai::kFineTune]);
}

namespace {

// A loop entry's point is where the loop ends; its start lies the loop's length before it.
void putAkaiInstrument(const Instrument& in, std::int32_t words, std::span<std::uint8_t> h) {
  h[akai::kRootNote] = static_cast<std::uint8_t>(std::clamp(in.root, 0, 127));
  // Signed 8.8: the semitone at or below the tuning and the fraction above it, in 1/256
  // semitone, so that 5 cents flat is -1 and 243.
  const SplitTune split = splitTune(std::clamp(in.tuneIn256ths, -50 * kTuneUnitsPerSemitone,
                                               50 * kTuneUnitsPerSemitone + kTuneUnitsPerSemitone - 1));
  putLe(h, akai::kSemitoneTune, split.semitones, 1);
  h[akai::kFineTune] = static_cast<std::uint8_t>(split.fraction);
  h[akai::kPlayback] = static_cast<std::uint8_t>(in.playback);
  if (in.playStart > 0 && in.playStart < words) putLe(h, akai::kPlayStart, in.playStart, 4);
  putLe(h, akai::kHoldTune, std::clamp(in.holdTune, -50, 50), 1);
  if (in.loops.empty()) return;
  const auto count = std::min<std::size_t>(in.loops.size(), kMostLoops);
  std::fill_n(h.begin() + akai::kLoops, kMostLoops * akai::kLoopBytes, 0);
  h[akai::kLoopCount] = static_cast<std::uint8_t>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Loop& loop = in.loops[i];
    const std::size_t at = akai::kLoops + i * akai::kLoopBytes;
    putLe(h, at, static_cast<std::int32_t>(loop.end), 4);
    putLe(h, at + 4, loop.fine, 2);
    putLe(h, at + 6, static_cast<std::int32_t>(loop.end - loop.start), 4);
    putLe(h, at + 10, headerLoopTime(loop.time), 2);
  }
}

Instrument decodeAkai(std::span<const std::uint8_t> h) {
  Instrument in;
  if (h[akai::kRootNote] <= 127) in.root = h[akai::kRootNote];  // key 0 too; a byte no key has gives none
  in.tuneIn256ths = headerTuneUnits(h);
  if (h[akai::kPlayback] <= static_cast<std::uint8_t>(Playback::PlayToEnd)) {
    in.playback = static_cast<Playback>(h[akai::kPlayback]);
  }
  in.playStart = static_cast<std::int32_t>(std::min<std::uint32_t>(getLe(h, akai::kPlayStart, 4), 0x7FFFFFFF));
  in.holdTune = signedByte(h[akai::kHoldTune]);
  // More loops than the table holds: the byte is not a count of loops.
  const int count = h[akai::kLoopCount] <= kMostLoops ? h[akai::kLoopCount] : 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t at = akai::kLoops + static_cast<std::size_t>(i) * akai::kLoopBytes;
    Loop loop;
    loop.end = getLe(h, at, 4);
    loop.fine = getLe16(h, at + 4);
    const std::uint32_t length = getLe(h, at + 6, 4);
    loop.time = getLe16(h, at + 10);
    if (loop.time == 0) continue;  // not in use
    loop.start = loopStart(loop.end, length);
    in.loops.push_back(loop);
  }
  return in;
}

// Whether every loop in use in header `h` has the fields a sampler's header can hold: a length
// no longer than its point and, on the S1000 and S3000, a time no longer than the hold's 9999.
bool loopsFit(std::span<const std::uint8_t> h, bool s900) {
  if (s900) {
    const std::uint8_t mode = h[s900::kPlayMode];
    return (mode != 'L' && mode != 'A') || olderPlainS900Loop(h) || getLe(h, s900::kLoopLength, 4) <= getLe(h, s900::kEnd, 4);
  }
  const int count = h[akai::kLoopCount] <= kMostLoops ? h[akai::kLoopCount] : 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t at = akai::kLoops + static_cast<std::size_t>(i) * akai::kLoopBytes;
    const std::uint16_t time = getLe16(h, at + 10);
    if (time != 0 && (time > kHoldLoop || getLe(h, at + 6, 4) > getLe(h, at, 4))) return false;
  }
  return true;
}

// A header copy serves a volume of its own kind; an S1000 and an S3000 header share their first
// 150 bytes, the S3000's 42 more being unused.
bool headerCopyFits(const std::vector<std::uint8_t>& copy, VolumeKind kind) {
  if (kind == VolumeKind::S900) return copy.size() == kS900HeaderBytes;
  return copy.size() == kS1000HeaderBytes || copy.size() == kS3000HeaderBytes;
}

// The copy as it stands, with the new sample's name, length and rate, its play end and start
// kept within the frames; the instrument goes over it only where it no longer plays as the copy
// does (an option changed it).
void encodeFromCopy(VolumeKind kind, std::span<const std::uint8_t> name, std::int32_t words, std::int32_t rate,
                    std::span<std::uint8_t> h, const Instrument& in) {
  const std::vector<std::uint8_t>& copy = in.header;
  std::fill_n(h.begin(), headerBytes(kind), 0);
  std::copy_n(copy.begin(), std::min<std::size_t>(copy.size(), static_cast<std::size_t>(headerBytes(kind))), h.begin());
  const auto frames = static_cast<std::uint32_t>(std::max(words, 0));
  const bool s900 = kind == VolumeKind::S900;
  if (s900) {
    std::copy_n(name.begin(), kS900NameChars, h.begin() + s900::kName);
    putLe(h, s900::kWords, words, 4);
    putLe(h, s900::kRate, rate, 2);
    if (getLe(h, s900::kEnd, 4) > frames) putLe(h, s900::kEnd, words, 4);
  } else {
    for (int i = 0; i < kNameChars; ++i) h[akai::kName + i] = static_cast<std::uint8_t>(asciiToAkai(name[i]));
    putLe(h, akai::kWords, words, 4);
    putLe(h, akai::kRate, rate, 2);
    if (getLe(h, akai::kPlayEnd, 4) >= frames) putLe(h, akai::kPlayEnd, words > 0 ? words - 1 : 0, 4);
    if (getLe(h, akai::kPlayStart, 4) >= frames) putLe(h, akai::kPlayStart, 0, 4);
  }
  if (playsAlike(decodeInstrument(copy, s900), in) && loopsFit(h, s900)) return;
  if (s900) {
    putS900Instrument(in, words, h);
  } else {
    putAkaiInstrument(in, words, h);
  }
}

}  // namespace

int headerBytes(VolumeKind kind) {
  switch (kind) {
    case VolumeKind::S900: return kS900HeaderBytes;
    case VolumeKind::S1000: return kS1000HeaderBytes;
    default: return kS3000HeaderBytes;
  }
}

std::uint8_t sampleTypeByte(VolumeKind kind) {
  switch (kind) {
    case VolumeKind::S900: return kS900SampleType;
    case VolumeKind::S1000: return kS1000SampleType;
    default: return kS3000SampleType;
  }
}

int encodeSampleHeader(VolumeKind kind, std::span<const std::uint8_t> name, std::int32_t words, std::int32_t rate,
                       std::span<std::uint8_t> file, const Instrument* instrument) {
  const int length = headerBytes(kind);
  if (name.size() < kNameChars || file.size() < static_cast<std::size_t>(length)) return 0;
  if (instrument != nullptr && headerCopyFits(instrument->header, kind)) {
    encodeFromCopy(kind, name, words, rate, file, *instrument);
  } else if (kind == VolumeKind::S900) {
    encodeS900(name, words, rate, file);
    if (instrument != nullptr) putS900Instrument(*instrument, words, file);
  } else {
    encodeAkai(kind, name, words, rate, file);
    if (instrument != nullptr) putAkaiInstrument(*instrument, words, file);
  }
  return length;
}

Instrument decodeInstrument(std::span<const std::uint8_t> header, bool s900) {
  if (header.size() < static_cast<std::size_t>(s900 ? kS900HeaderBytes : kS1000HeaderBytes)) return {};
  return s900 ? decodeS900(header) : decodeAkai(header);
}

long decodeSampleRate(std::span<const std::uint8_t> file, VolumeKind kind) {
  return getLe16(file, kind == VolumeKind::S900 ? s900::kRate : akai::kRate);
}

long decodeSampleWords(std::span<const std::uint8_t> file, VolumeKind kind) {
  return static_cast<long>(getLe(file, kind == VolumeKind::S900 ? s900::kWords : akai::kWords, 4));
}

int sampleDataOffset(std::uint8_t typeByte, VolumeKind kind) {
  if (typeByte == kS1000SampleType) return kS1000HeaderBytes;
  if (typeByte == kS3000SampleType) return kS3000HeaderBytes;
  return headerBytes(kind);
}

void putHeaderName(VolumeKind kind, std::span<const std::uint8_t> name, std::span<std::uint8_t> file) {
  if (name.size() < kNameChars || file.size() < static_cast<std::size_t>(akai::kName + kNameChars)) return;
  if (kind == VolumeKind::S900) {
    std::copy_n(name.begin(), kS900NameChars, file.begin() + s900::kName);
  } else {
    for (int i = 0; i < kNameChars; ++i) file[akai::kName + i] = static_cast<std::uint8_t>(asciiToAkai(name[i]));
  }
}

}  // namespace tovix
