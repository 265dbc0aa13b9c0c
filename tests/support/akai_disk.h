// Akai volumes laid out byte by byte for the sample job tests, without the tool's own encoder,
// a bench that runs the jobs on any drive as a run does, and the PC sound files of the jobs.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "floppy/block_device.h"
#include "floppy/drive.h"
#include "shell/jobs.h"
#include "shell/output.h"
#include "support/fake_drive.h"
#include "volume/volume.h"

namespace tovix::testing {

// The volume kinds as byte 23 of a directory record holds them.
constexpr int kS900 = 0;
constexpr int kS1000 = 3;
constexpr int kS3000 = 12;
constexpr VolumeKind kindOf(int kind) { return static_cast<VolumeKind>(kind); }
// The kind's name, for the messages of table tests.
inline std::string kindName(int kind) { return kind == kS900 ? "S900" : kind == kS1000 ? "S1000" : "S3000"; }

// Files beside the tests (tests/data) and volumes of other tools unpacked into the build tree.
inline std::string testData(const std::string& name) { return std::string(TOVIX_TEST_DATA) + "/" + name; }
inline std::string testImage(const std::string& name) { return std::string(TOVIX_TEST_IMAGES) + "/" + name + ".img"; }
// The other tool's hard-disk and CD images, unpacked into the build tree.
inline std::string testHardDisk(const std::string& name) { return std::string(TOVIX_TEST_HARD_DISKS) + "/" + name + ".img"; }

// A name as a record or a listing holds it, without the blanks behind it.
inline std::string trimmed(std::string name) {
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}
inline std::string trimmed(const FileEntry& entry) { return trimmed(std::string(entry.text())); }

// A whole disk: blocks 0-4 are the system area, at its own place in the image; on an S3000
// volume the S3000 directory follows it (block 5, block 4 on a double-density disk).
class AkaiDisk {
 public:
  // An empty volume of this kind as the samplers leave it: S1000 records with byte 23 = 3, the
  // S3000 marker directory, the system blocks marked, and `label` with its tail.
  explicit AkaiDisk(int kind, int dens = 10, const std::string& label = "TEST DISK");

  int kind() const { return kind_; }
  int dens() const { return dens_; }
  int blocks() const { return 160 * dens_; }
  int directoryBlock() const { return dens_ == 5 ? 4 : 5; }

  // Lays `bytes` into the blocks of `chain`, links them in the map (the last one with the end
  // mark of the kind) and records the file in `slot`. `length` stands in the record when given.
  AkaiDisk& addFile(int slot, const std::string& name, std::uint8_t typeByte,
                    const std::vector<std::uint8_t>& bytes, const std::vector<int>& chain,
                    std::optional<std::int32_t> length = std::nullopt);
  AkaiDisk& setMap(int block, std::uint16_t value);
  std::uint16_t map(int block) const;

  // The record of `slot` (in the S3000 directory on an S3000 volume), 24 bytes.
  std::uint8_t* record(int slot);
  std::uint8_t* block(int b) { return image_.data() + static_cast<std::size_t>(b) * 1024; }
  std::vector<std::uint8_t>& image() { return image_; }

  // The 12 bytes a name takes in a record: Akai codes padded with blanks on S1000 and S3000,
  // ASCII padded with blanks to 10 (bytes 10 and 11 zero) on S900.
  static std::array<std::uint8_t, 12> nameBytes(const std::string& name, int kind);

 private:
  int kind_;
  int dens_;
  std::vector<std::uint8_t> image_;
};

// A file as a disk image holds it: the record of its slot, its chain up to the first map entry
// that is no link, and the bytes of the chain up to the length recorded.
struct StoredFile {
  std::array<std::uint8_t, 24> record{};
  std::vector<int> chain;
  std::uint16_t last = 0;  // the map entry of the chain's last block
  std::vector<std::uint8_t> bytes;
};
StoredFile storedFile(const std::vector<std::uint8_t>& image, int kind, int slot);

// The bytes of a sample file: a zero header of `header` bytes with the rate at its place (20 on
// S900, 138 otherwise), then `data`.
std::vector<std::uint8_t> sampleFile(int header, int rateOffset, int fs,
                                     const std::vector<std::uint8_t>& data);

// 16-bit samples as their bytes, low byte first.
std::vector<std::uint8_t> le16(const std::vector<std::int16_t>& samples);
std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& bytes, std::size_t from = 0);

// The S900's packed data of these samples, made by its definition: for K = N / 2 rounded up,
// K cells (bits 4-7 of sample k and of sample K + k, then bits 8-15 of sample k), then K bytes
// (bits 8-15 of sample K + k); a sample past an odd count is silence.
std::vector<std::uint8_t> s900Packed(const std::vector<std::int16_t>& samples);

// A canonical mono PCM .WAV file of 8- or 16-bit samples.
std::vector<std::uint8_t> wav16(int fs, const std::vector<std::int16_t>& samples);
std::vector<std::uint8_t> wav8(int fs, const std::vector<std::uint8_t>& samples);
// The .WAV file the export writes: its 44-byte header, then the samples.
std::vector<std::uint8_t> exportedWav(int fs, const std::vector<std::int16_t>& samples);
// An export's 44-byte header and data alone, the RIFF size made theirs: what is left of it
// without the chunks after the data (the sample header's copy and the `smpl` chunk).
std::vector<std::uint8_t> withoutTrailingChunks(std::vector<std::uint8_t> wav);

// Samples that reach every bit: the extremes, zero, and a spread of values between.
std::vector<std::int16_t> testSamples(std::size_t count, unsigned seed = 1);

// Byte-for-byte equality; on a difference, the sizes and a hexdump around the first one.
::testing::AssertionResult sameBytes(const std::vector<std::uint8_t>& actual,
                                     const std::vector<std::uint8_t>& expected);

// The jobs on one drive, with the drive set up and the volume loaded as a run does it.
// Each job's progress and outcome are shown on the report given, as a run shows them.
class JobBench {
 public:
  explicit JobBench(Drive& drive) : device_(drive), volume_(device_) {}

  bool load(Output& report);
  bool importFile(const std::string& file, const std::string& name, Output& report);
  bool exportName(const std::string& name, const std::string& file, Output& report, int wanted = 'S',
                  bool raw = false);
  Volume& volume() { return volume_; }

 private:
  BlockDevice device_;
  Volume volume_;
};

// A disk in a fake drive, loaded as a run loads it, and what the job did to the drive since.
struct LoadedDisk {
  explicit LoadedDisk(AkaiDisk& disk, std::function<void(FakeDrive&)> script = {});

  // Block numbers of the reads and writes since the load, in order; each transfer gives all
  // its blocks.
  std::vector<int> blocksSinceLoad(Op op) const;
  bool flushedSinceLoad() const { return drive.flushes() > loadFlushes; }

  FakeDrive drive;
  JobBench bench;
  int dens;
  bool loaded = false;
  std::string loadOut;  // what loading said on the screen
  std::size_t loadCalls = 0;
  int loadFlushes = 0;
};

}  // namespace tovix::testing
