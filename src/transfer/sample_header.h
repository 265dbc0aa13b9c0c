// The sample header at the start of an Akai sample file, as the samplers lay it out: 60 bytes
// on the S900, 150 on the S1000 and 192 on the S3000, the sample data right behind it. The
// encoder writes the header of a new sample; the decoders beside it read what the export needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "transfer/instrument.h"
#include "volume/volume_kind.h"

namespace tovix {

constexpr int kS900HeaderBytes = 60;
constexpr int kS1000HeaderBytes = 150;
constexpr int kS3000HeaderBytes = 192;

constexpr std::uint8_t kS900SampleType = 0x53;
constexpr std::uint8_t kS1000SampleType = 0x73;
constexpr std::uint8_t kS3000SampleType = 0xF3;

// S900 header fields.
namespace s900 {
constexpr int kName = 0;        // 10 ASCII characters
constexpr int kWords = 16;      // 4 bytes: sample words
constexpr int kRate = 20;       // 2 bytes: Hz
constexpr int kPitch = 22;      // 2 bytes: the sample's own pitch in 1/16 semitones, 960 for C3
constexpr int kPlayMode = 26;   // 'O' one-shot, 'L' loop, 'A' alternating loop
constexpr int kEnd = 28;        // 4 bytes: where playback ends, and a loop with it
constexpr int kLoopLength = 36; // 4 bytes: the loop runs this many frames up to the end
constexpr int kFixed40 = 40;    // 40-43 and 54-56: what the sampler leaves there
constexpr int kFixed54 = 54;
}  // namespace s900

// S1000 and S3000 header fields.
namespace akai {
constexpr int kHeaderId = 0;
constexpr int kBandwidth = 1;
constexpr int kRootNote = 2;
constexpr int kName = 3;        // 12 Akai character codes
constexpr int kRateValid = 15;
constexpr int kLoopCount = 16;  // loops in use
constexpr int kPlayback = 19;   // Playback
constexpr int kFineTune = 20;   // unsigned fraction of a semitone in 1/256, above the semitones
constexpr int kSemitoneTune = 21;  // signed semitones
constexpr int kRamAddress = 22; // 4 bytes; the sampler rewrites it
constexpr int kWords = 26;      // 4 bytes: sample words
constexpr int kPlayStart = 30;  // 4 bytes: the first frame played
constexpr int kPlayEnd = 34;    // 4 bytes: the last word
constexpr int kLoops = 38;      // kMostLoops entries of kLoopBytes
constexpr int kLoopBytes = 12;  // in an entry: the loop's end (4), fine length (2), length (4), time (2)
constexpr int kLoop5Point = 86; // 4 bytes of the fifth loop entry, which is not in use
constexpr int kPartner = 136;   // 2 bytes: the stereo partner, FFFF for none
constexpr int kRate = 138;      // 2 bytes: Hz
constexpr int kHoldTune = 140;  // signed cents of the hold loop
constexpr int kS1000Tail = 143; // 6 bytes the S1000 leaves there
}  // namespace akai

// Where the sample rate is kept.
constexpr int kS900RateOffset = s900::kRate;
constexpr int kAkaiRateOffset = akai::kRate;

// Clears the header bytes of `file` (the start of the sample file), fills in the fields for
// the volume kind and returns the header length, where the first data byte goes. `name` holds
// 12 characters; `words` is the number of 16-bit sample words. Without an instrument the header
// is a plain import's; with one, its root note, tuning, loops and playback go in as well (the
// S900 keeps one loop, ending where playback ends).
int encodeSampleHeader(VolumeKind kind, std::span<const std::uint8_t> name, std::int32_t words, std::int32_t rate,
                       std::span<std::uint8_t> file, const Instrument* instrument = nullptr);

// Puts `name` (12 characters, blanks behind the name) into the name field of the header that
// starts `file`, and nothing else: 10 ASCII bytes on the S900, 12 Akai codes on the others.
void putHeaderName(VolumeKind kind, std::span<const std::uint8_t> name, std::span<std::uint8_t> file);

// What a header holds of the instrument: an S900 header when `s900`, else an S1000 or S3000
// one. Loop entries not in use are left out; a loop that does not fit the sample is kept as
// it is, for the caller to measure.
Instrument decodeInstrument(std::span<const std::uint8_t> header, bool s900);

// The tuning an S1000 or S3000 header (of at least 22 bytes) keeps, in 1/256 semitone: the
// signed semitone byte and the unsigned fraction byte, as a program keeps its tunings.
int headerTuneUnits(std::span<const std::uint8_t> header);

// The sample rate of the header that starts `file`, on a volume of this kind.
long decodeSampleRate(std::span<const std::uint8_t> file, VolumeKind kind);
// The sample words the header counts (other tools round an S900 count up to even).
long decodeSampleWords(std::span<const std::uint8_t> file, VolumeKind kind);

// Where the sample data of a file of this type byte begin, on a volume of this kind.
int sampleDataOffset(std::uint8_t typeByte, VolumeKind kind);

// The header length and type byte of the samples this tool writes on a volume of this kind.
int headerBytes(VolumeKind kind);
// The loops a header of this kind keeps: the S900's one, the others eight.
constexpr std::size_t mostLoops(VolumeKind kind) { return kind == VolumeKind::S900 ? 1 : kMostLoops; }
std::uint8_t sampleTypeByte(VolumeKind kind);

}  // namespace tovix
