/*
 * Builds Akai disk images in memory, reads files back out of such images, makes sample and WAV
 * data, and runs the load, import and export jobs on a drive. AkaiDisk owns one image: its
 * constructor lays out the system area, and addFile then fills data blocks, map and directory
 * record together. storedFile walks the same structures on a bare byte vector, so it can also read
 * an image taken from elsewhere. LoadedDisk puts an image in a fake drive, loads it through
 * JobBench and notes the drive's counters, from which later queries start.
 */
#include "support/akai_disk.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "shell/texts.h"
#include "support/captured_report.h"
#include "volume/layout.h"

namespace tovix::testing {
namespace {

// The map holds two bytes per block, low byte first, and the label follows it. With 1600 blocks it
// takes 3200 bytes, so the label starts at 1536 + 3200 = 4736.
constexpr int kMapAt = 0x600;

// The Akai character codes of the few characters the tests' names use.
std::uint8_t akaiCode(char c) {
  // Digits take 0-9, the blank 10 and letters 11-36. Both cases of a letter give one code, and a
  // character without a code becomes a blank.
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A' + 11);
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 11);
  switch (c) {
    case '#': return 37;
    case '+': return 38;
    case '-': return 39;
    case '.': return 40;
    default: return 10;
  }
}

// Writes over existing bytes, where putField appends. Bits above `width` bytes are dropped, so a
// length of -1 in three bytes is stored as FF FF FF.
void putLe(std::uint8_t* at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putText(std::vector<std::uint8_t>& out, std::string_view text) {
  for (const char c : text) out.push_back(static_cast<std::uint8_t>(c));
}

void putField(std::vector<std::uint8_t>& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> wavFile(int fs, int bits, const std::vector<std::uint8_t>& data) {
  const int frame = bits / 8;
  // RIFF chunks start on even offsets, so odd data gets a zero byte behind it that the RIFF size
  // counts and the data size does not. Three 8-bit samples give a RIFF size of 40, a data size of
  // 3 and a file of 48 bytes.
  const std::size_t pad = data.size() % 2;
  std::vector<std::uint8_t> out;
  putText(out, "RIFF");
  putField(out, static_cast<std::uint32_t>(36 + data.size() + pad), 4);
  putText(out, "WAVEfmt ");
  putField(out, 16, 4);
  putField(out, 1, 2);
  putField(out, 1, 2);
  putField(out, static_cast<std::uint32_t>(fs), 4);
  putField(out, static_cast<std::uint32_t>(fs * frame), 4);
  putField(out, static_cast<std::uint32_t>(frame), 2);
  putField(out, static_cast<std::uint32_t>(bits), 2);
  putText(out, "data");
  putField(out, static_cast<std::uint32_t>(data.size()), 4);
  out.insert(out.end(), data.begin(), data.end());
  if (pad != 0) out.push_back(0);
  return out;
}

std::string hexLine(const std::vector<std::uint8_t>& bytes, std::size_t from) {
  std::string line;
  char cell[8];
  // Six digits and the terminator take seven of the eight bytes in `cell`. An offset at or past
  // the end yields the offset alone, which is how a row missing from the shorter side shows up.
  std::snprintf(cell, sizeof cell, "%06zX", from);
  line += cell;
  for (std::size_t i = from; i < from + 16 && i < bytes.size(); ++i) {
    std::snprintf(cell, sizeof cell, " %02X", bytes[i]);
    line += cell;
  }
  return line;
}

}  // namespace

AkaiDisk::AkaiDisk(int kind, int dens, const std::string& label)
    : kind_(kind), dens_(dens), image_(static_cast<std::size_t>(160 * dens) * 1024, 0) {
  std::uint8_t* main = image_.data();
  // On S3000 these records in the main directory are only markers with blank names; addFile writes
  // its records to the separate directory that record() finds.
  for (int r = 0; r < kSlots; ++r) {
    std::uint8_t* rec = main + 24 * r;
    if (kind == kS1000) rec[23] = 3;
    if (kind == kS3000) {
      std::fill_n(rec, 12, 0x20);
      rec[15] = 1;
      rec[23] = 12;
    }
  }
  // Only the first marker gets this value in byte 16, the place where addFile puts a file's type
  // byte.
  if (kind == kS3000) main[16] = 0xFF;
  // High density gives 0 system blocks for S900, 5 for S1000 and 5 + 12 = 17 for S3000, whose
  // directory takes blocks 5-16. At dens 5 the last two are 4 and 16.
  const int system = (kind == kS3000 ? 12 : 0) + (kind == kS900 ? 0 : dens == 10 ? 5 : 4);
  for (int b = 0; b < system; ++b) setMap(b, kMapSystem);

  std::uint8_t* at = main + kMapAt + 2 * blocks();
  for (int i = 0; i < 12; ++i) {
    const char c = static_cast<std::size_t>(i) < label.size() ? label[static_cast<std::size_t>(i)] : ' ';
    at[i] = kind == kS900 ? static_cast<std::uint8_t>(c) : akaiCode(c);
  }
  // An S900 label is its 12 ASCII characters alone, with no tail.
  if (kind != kS900) {
    constexpr std::uint8_t kTail[] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0x32, 0x09, 0x0C, 0xFF};
    std::copy(std::begin(kTail), std::end(kTail), at + 12);
    // Replaces the fourth byte of the tail just copied, so it has to come after the copy.
    at[15] = static_cast<std::uint8_t>(kind);
  }
}

std::array<std::uint8_t, 12> AkaiDisk::nameBytes(const std::string& name, int kind) {
  std::array<std::uint8_t, 12> bytes{};
  for (int i = 0; i < 12; ++i) {
    const char c = static_cast<std::size_t>(i) < name.size() ? name[static_cast<std::size_t>(i)] : ' ';
    // Longer names are cut without notice: at 12 characters here, at 10 on S900, where the last
    // two bytes keep the zeros they were initialised with.
    if (kind != kS900) {
      bytes[i] = akaiCode(c);
    } else if (i < 10) {
      bytes[i] = static_cast<std::uint8_t>(c);
    }
  }
  return bytes;
}

std::uint8_t* AkaiDisk::record(int slot) {
  // Slot 0 of a high-density S3000 disk is at byte 5 * 1024 = 5120; on the other kinds it is byte
  // 0. The slot is not checked against the directory's size.
  const std::size_t directory = kind_ == kS3000 ? static_cast<std::size_t>(directoryBlock()) * 1024 : 0;
  return image_.data() + directory + 24 * static_cast<std::size_t>(slot);
}

AkaiDisk& AkaiDisk::setMap(int block, std::uint16_t value) {
  putLe(image_.data() + kMapAt + 2 * block, value, 2);
  return *this;
}

std::uint16_t AkaiDisk::map(int block) const {
  const std::size_t at = kMapAt + 2 * static_cast<std::size_t>(block);
  return static_cast<std::uint16_t>(image_[at] | image_[at + 1] << 8);
}

AkaiDisk& AkaiDisk::addFile(int slot, const std::string& name, std::uint8_t typeByte,
                            const std::vector<std::uint8_t>& bytes, const std::vector<int>& chain,
                            std::optional<std::int32_t> length) {
  const std::uint16_t end = kind_ == kS900 ? kMapEndS900 : kMapEndAkai;
  // The chain decides how much is stored. 2500 bytes in {20, 21, 22} fill two blocks and 452 bytes
  // of the third, with the map reading 20 -> 21, 21 -> 22, 22 -> end. Blocks beyond the data are
  // linked but keep their contents, and data beyond the chain is not written.
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const std::size_t from = i * 1024;
    if (from < bytes.size()) {
      std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), from + 1024)),
                block(chain[i]));
    }
    setMap(chain[i], i + 1 < chain.size() ? static_cast<std::uint16_t>(chain[i + 1]) : end);
  }
  std::uint8_t* rec = record(slot);
  const auto stored = nameBytes(name, kind_);
  std::copy(stored.begin(), stored.end(), rec);
  if (kind_ == kS1000) std::fill_n(rec + 12, 4, 0x20);
  if (kind_ == kS3000) rec[15] = 2;
  rec[16] = typeByte;
  // A given `length` need not match the bytes laid down, so a test can record a size that
  // disagrees with the chain.
  putLe(rec + 17, static_cast<std::uint32_t>(length.value_or(static_cast<std::int32_t>(bytes.size()))), 3);
  putLe(rec + 20, static_cast<std::uint32_t>(chain.empty() ? 0 : chain.front()), 3);
  rec[23] = static_cast<std::uint8_t>(kind_);
  return *this;
}

StoredFile storedFile(const std::vector<std::uint8_t>& image, int kind, int slot) {
  const int blocks = static_cast<int>(image.size() / 1024);
  const std::size_t directory = kind == kS3000 ? (blocks == 800 ? 4 : 5) * 1024 : 0;
  StoredFile file;
  std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(directory + 24 * static_cast<std::size_t>(slot)), 24,
              file.record.begin());
  const std::uint32_t length = file.record[17] | file.record[18] << 8 | file.record[19] << 16;
  int b = file.record[20] | file.record[21] << 8;
  // Capping the chain at the number of blocks ends the walk even when the map links form a loop. A
  // start block outside the image leaves the chain and the bytes empty.
  while (b < blocks && file.chain.size() < static_cast<std::size_t>(blocks)) {
    file.chain.push_back(b);
    const std::size_t at = kMapAt + 2 * static_cast<std::size_t>(b);
    file.last = static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
    const auto from = image.begin() + static_cast<std::ptrdiff_t>(b) * 1024;
    file.bytes.insert(file.bytes.end(), from, from + 1024);
    // Zero and values past the last block are no links. `last` keeps the value, so a test can
    // check which end mark was written.
    if (file.last == 0 || file.last >= blocks) break;
    b = file.last;
  }
  // Only cuts the slack of the last block. A chain too short for the recorded length leaves
  // `bytes` shorter than that length.
  if (file.bytes.size() > length) file.bytes.resize(length);
  return file;
}

std::vector<std::uint8_t> sampleFile(int header, int rateOffset, int fs,
                                     const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> file(static_cast<std::size_t>(header), 0);
  // The header must reach at least two bytes past `rateOffset`. A rate of 44100 (0xAC44) is stored
  // as 44 AC.
  putLe(file.data() + rateOffset, static_cast<std::uint32_t>(fs), 2);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

std::vector<std::uint8_t> le16(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> bytes;
  for (const std::int16_t s : samples) putField(bytes, static_cast<std::uint16_t>(s), 2);
  return bytes;
}

std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& bytes, std::size_t from) {
  std::vector<std::int16_t> samples;
  // An odd byte at the end is ignored.
  for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  return samples;
}

std::vector<std::uint8_t> s900Packed(const std::vector<std::int16_t>& samples) {
  const std::size_t k = (samples.size() + 1) / 2;
  // Going through uint16_t keeps the sign out of the shifts below.
  auto at = [&](std::size_t i) { return i < samples.size() ? static_cast<std::uint16_t>(samples[i]) : 0; };
  std::vector<std::uint8_t> data(3 * k);
  // Bits 0-3 of each sample are lost. For 0x1234, 0x5678, 0x7ABC, k is 2 and the missing fourth
  // sample counts as 0, giving the cells 3B 12 and 70 56, then the bytes 7A 00.
  for (std::size_t i = 0; i < k; ++i) {
    data[2 * i] = static_cast<std::uint8_t>((at(i) & 0xF0) | (at(k + i) >> 4 & 0x0F));
    data[2 * i + 1] = static_cast<std::uint8_t>(at(i) >> 8);
    data[2 * k + i] = static_cast<std::uint8_t>(at(k + i) >> 8);
  }
  return data;
}

std::vector<std::uint8_t> wav16(int fs, const std::vector<std::int16_t>& samples) {
  return wavFile(fs, 16, le16(samples));
}

std::vector<std::uint8_t> wav8(int fs, const std::vector<std::uint8_t>& samples) { return wavFile(fs, 8, samples); }

std::vector<std::uint8_t> exportedWav(int fs, const std::vector<std::int16_t>& samples) {
  return wavFile(fs, 16, le16(samples));
}

std::vector<std::uint8_t> withoutTrailingChunks(std::vector<std::uint8_t> wav) {
  // Without a full header there is no data size at byte 40 to read, so the input comes back
  // unchanged.
  if (wav.size() < 44) return wav;
  const std::uint32_t data = wav[40] | wav[41] << 8 | wav[42] << 16 | static_cast<std::uint32_t>(wav[43]) << 24;
  wav.resize(std::min<std::size_t>(wav.size(), 44 + std::size_t{data}));
  const std::uint32_t riff = 36 + data;
  for (int i = 0; i < 4; ++i) wav[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff >> 8 * i);
  return wav;
}

std::vector<std::int16_t> testSamples(std::size_t count, unsigned seed) {
  std::vector<std::int16_t> samples;
  const std::int16_t edges[] = {-32768, 32767, 0, -1, 1, 0x1234, -0x1234};
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < count; ++i) {
    // The fixed edge values fill the first seven places, so a smaller count gets only the first of
    // them and the seed has no effect.
    if (i < std::size(edges)) {
      samples.push_back(edges[i]);
      continue;
    }
    // Unsigned arithmetic wraps at 32 bits, so a seed gives the same samples on every run. The
    // upper half is taken because the low bits of such a generator repeat after short periods.
    x = x * 1664525u + 1013904223u;
    samples.push_back(static_cast<std::int16_t>(x >> 16));
  }
  return samples;
}

::testing::AssertionResult sameBytes(const std::vector<std::uint8_t>& actual,
                                     const std::vector<std::uint8_t>& expected) {
  // With both ends given, the comparison stops at the end of the shorter vector. If one is a
  // prefix of the other, the difference is reported at the shorter one's size.
  const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (diff.first == actual.end() && diff.second == expected.end()) return ::testing::AssertionSuccess();
  const std::size_t at = static_cast<std::size_t>(diff.first - actual.begin());
  // Rounds down to a multiple of 16, so a difference at byte 0x2B shows the row from 0x20 on both
  // sides.
  const std::size_t row = at & ~static_cast<std::size_t>(15);
  return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size()
                                       << "; first difference at byte " << at << "\n  actual:   "
                                       << hexLine(actual, row) << "\n  expected: " << hexLine(expected, row);
}

namespace {

bool shown(const Outcome& outcome, Output& report) {
  showOutcome(outcome, report);
  return succeeded(outcome);
}

}  // namespace

bool JobBench::load(Output& report) {
  // The device is set up before the volume is read through it. Only the code Done counts as
  // loaded, while import and export go by succeeded().
  device_.setUp();
  const Outcome outcome = loadVolume(volume_, 0, progressOn(report));
  showOutcome(outcome, report);
  return outcome.code == OutcomeCode::Done;
}

bool JobBench::importFile(const std::string& file, const std::string& name, Output& report) {
  return shown(importSample(volume_, {file, name}, progressOn(report)), report);
}

bool JobBench::exportName(const std::string& name, const std::string& file, Output& report, int wanted,
                          bool raw) {
  return shown(exportFile(volume_, {name, file, wanted, raw}, progressOn(report)), report);
}

LoadedDisk::LoadedDisk(AkaiDisk& disk, std::function<void(FakeDrive&)> script)
    : drive(disk.dens()), bench(drive), dens(disk.dens()) {
  drive.bytes() = disk.image();
  // Runs with the image in place but before the load, so what the script does to the drive already
  // affects loading.
  if (script) script(drive);
  CapturedReport loading;
  loaded = bench.load(loading);
  loadOut = loading.out;
  // Taken after the load, so that blocksSinceLoad and flushedSinceLoad leave out the load's own
  // transfers and flushes.
  loadCalls = drive.calls().size();
  loadFlushes = drive.flushes();
}

std::vector<int> LoadedDisk::blocksSinceLoad(Op op) const {
  std::vector<int> blocks;
  for (std::size_t i = loadCalls; i < drive.calls().size(); ++i) {
    const DriveCall& c = drive.calls()[i];
    if (c.op != op) continue;
    // Sectors count from 1, blocks from 0, and both heads of a cylinder come before the next
    // cylinder. With 10 sectors a track, cylinder 3, head 1, sector 4 is (3 * 2 + 1) * 10 + 3 =
    // block 73.
    const int first = (c.at.cylinder * 2 + c.at.head) * dens + c.at.sector - 1;
    for (int k = 0; k < c.count; ++k) blocks.push_back(first + k);
  }
  return blocks;
}

}  // namespace tovix::testing
