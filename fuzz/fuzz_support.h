// What the fuzz targets and their seed generator share: disks held in memory, outputs that keep
// nothing (or the text), a job run over one drive as a run runs it, and the volumes and sound
// files the seeds and the targets start from.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "floppy/geometry.h"
#include "floppy/memory_drive.h"
#include "floppy/numbered_blocks.h"
#include "shell/command_line.h"
#include "shell/outcome.h"
#include "shell/output.h"
#include "shell/session.h"
#include "volume/check_volume.h"
#include "volume/layout.h"
#include "volume/volume.h"

namespace tovix::fuzz {

constexpr std::size_t kHighDensityImageBytes = 1638400;
constexpr std::size_t kDoubleDensityImageBytes = 819200;

constexpr std::size_t imageBytes(Density density) {
  return density == Density::Double ? kDoubleDensityImageBytes : kHighDensityImageBytes;
}

// The shape of an image file of that density: 1024-byte sectors, 10 or 5 a track side.
constexpr MediumShape shapeOf(Density density) { return {sectorsPerTrack(density), kBlockSize}; }

// Where block `b` starts in an image of that density.
constexpr std::size_t blockOffset(int b, Density density) {
  const SectorAddress at = blockAddress(b, density);
  const std::size_t track = static_cast<std::size_t>(at.cylinder) * kHeads + static_cast<std::size_t>(at.head);
  return (track * static_cast<std::size_t>(sectorsPerTrack(density)) + static_cast<std::size_t>(at.sector - 1)) *
         kBlockSize;
}

// A disk in memory holding `image`, answering as an image file of that density does.
MemoryDrive memoryDisk(std::vector<std::uint8_t> image, Density density);

// A disk in memory holding `image`, that the jobs of one input may change and that is put back
// as it was for the next: only the sectors written since go back. A format (which may give the
// disk another shape) makes it afresh.
class ReusedDisk : public Drive {
 public:
  ReusedDisk(std::vector<std::uint8_t> image, Density density);
  ReusedDisk(const ReusedDisk&) = delete;
  ReusedDisk& operator=(const ReusedDisk&) = delete;

  // Through the memory drive's own calls, as a job makes them on it.
  Status reset(const DiskParams& params) override;
  Status read(SectorAddress at, int count, const DiskParams& params, std::span<std::uint8_t> data) override;
  Status write(SectorAddress at, int count, const DiskParams& params, std::span<const std::uint8_t> data) override;
  Status formatTrack(int cylinder, int head, const DiskParams& params) override;
  Status flush() override;

  MemoryDrive& memory() { return disk_; }
  bool changed() const { return disk_.changed(); }
  // Whether a job wrote or formatted since the disk was put back: the memory drive changes its
  // bytes only so, and every such call passes here.
  bool wroteAny() const { return !written_.empty() || formatted_; }
  const std::vector<std::uint8_t>& bytes() const { return disk_.bytes(); }
  // What it holds when put back.
  const std::vector<std::uint8_t>& image() const { return image_; }
  // The image from now on: `bytes` from its start, zeros after them. Puts the disk back too.
  void take(const std::uint8_t* bytes, std::size_t size);
  // The disk as the image holds it again.
  void putBack();

 private:
  std::vector<std::uint8_t> image_;
  Density density_;
  MemoryDrive disk_;
  Drive* drive_ = &disk_;
  std::size_t taken_ = 0;  // the bytes `take` put at the image's start; zeros behind them
  std::vector<std::pair<std::size_t, std::size_t>> written_;  // byte ranges of the disk
  bool formatted_ = false;
};

// Keeps nothing, but reads every byte it is given: each text is copied through a buffer of its
// own, which the build checks as it checks any copy, at the speed of one.
class QuietOutput : public Output {
 public:
  explicit QuietOutput(bool logForm = false) : logForm_(logForm) {}
  bool logForm() const override { return logForm_; }
  void screen(std::string_view text) override { take(text); }
  void always(std::string_view text) override { take(text); }
  void log(std::string_view text) override { take(text); }

 private:
  void take(std::string_view text);

  bool logForm_;
  std::array<char, 512> piece_;
};

// Keeps all it is given, in both forms, as one text.
class TextOutput : public Output {
 public:
  bool logForm() const override { return false; }
  void screen(std::string_view text) override { text_ += text; }
  void always(std::string_view text) override { text_ += text; }
  void log(std::string_view text) override { text_ += text; }

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// One job of the tool on `drive`, as a run does it: the command line parsed, the session over
// the drive, the drive set up, the job with its outcome shown on `output`, and the drive
// restored when the job goes away. `args` are the tool's arguments, the program's name left
// out: {"A:", "/W", "in.wav", "KICK"}.
class Job {
 public:
  Job(Drive& drive, const std::vector<std::string>& args, Output& output);
  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  Outcome run() { return session_.runJob(); }
  const CommandLine& commandLine() const { return cmd_; }
  Volume& volume() { return session_.volume(); }

 private:
  CommandLine cmd_;
  Session session_;
};

// "A:" or "B:".
std::string driveLetter(int drv);

// Whether the system area and, on an S3000 volume, the S3000 directory as `volume` would write
// them now are what the disk holds: the first `areaBlocks` blocks of the system area (all five
// of them as loaded; a commit writes blocks 0-3 of a double-density volume, see
// systemAreaBlocks) and the 12 blocks of the S3000 directory. "" when they are; otherwise what
// differs first.
std::string differenceFromDisk(const Volume& volume, const std::vector<std::uint8_t>& image,
                               int areaBlocks = kSystemAreaBlocks);

// A folder of its own under TMPDIR (or /tmp), removed with everything in it at the end.
class TempFolder {
 public:
  explicit TempFolder(const char* prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const char* name) const { return (path_ / name).string(); }
  // Removes everything in the folder but the folder itself.
  void empty() const;

 private:
  std::filesystem::path path_;
};

// A file in memory that the harness keeps open: a job given its descriptor writes the copy
// there, with no file to create, rename, open again or remove.
class HeldFile {
 public:
  explicit HeldFile(const char* name);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  int descriptor() const { return fd_; }
  // A path that opens the file, for a job that reads it by name.
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }
  // The file holds `data` from now on, and nothing more.
  void hold(std::span<const std::uint8_t> data);
  // What the last job wrote; the buffer is reused from one call to the next.
  const std::vector<std::uint8_t>& bytes();
  // How many bytes it wrote.
  std::size_t size() const;

 private:
  int fd_;
  std::vector<std::uint8_t> bytes_;
};

void writeBytes(const std::string& path, const std::uint8_t* data, std::size_t size);
inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  writeBytes(path, bytes.data(), bytes.size());
}
// The whole file; empty when it cannot be read.
std::vector<std::uint8_t> readBytes(const std::string& path);

// The image of an empty volume of this kind labelled `label`: formatted by the format job on a
// high-density disk; on a double-density disk, which the format job does not lay down, the
// system structures laid down byte by byte as the samplers leave them.
std::vector<std::uint8_t> emptyVolume(VolumeKind kind, Density density, const char* label);

// `count` samples of a tone as a mono 16-bit WAV file of the export's own header.
std::vector<std::uint8_t> toneWav(int fs, int count, int period);

// The problems of a check, one line each as the volume check shows them, for a failure message.
std::string problemsOf(const Volume& volume, const VolumeCheck& check);

// A hard-disk input: two bytes (little-endian) that count the blank 8192-byte blocks behind
// the rest, then pieces of the disk laid over zeros, each three bytes of its offset into the
// disk, two of its length and its bytes (fewer where the input ends). A disk of hundreds of
// kilobytes whose few structures hold all its other bytes at zero is an input of a few: a
// run of the fuzzer moves, hashes and mutates only those.
class PiecedDisk final : public NumberedBlocks {
 public:
  static constexpr std::size_t kMostPieces = 64;
  explicit PiecedDisk(std::span<const std::uint8_t> input);

  int blockBytes() const override { return kBlock; }
  std::uint32_t blockCount() const override { return blocks_; }
  Status read(std::uint32_t block, std::span<std::uint8_t> data) override;
  // The bytes up to the end of the last piece, at most `most` of them, one after another.
  std::vector<std::uint8_t> head(std::size_t most);

 private:
  static constexpr int kBlock = 8192;
  struct Piece {
    std::uint64_t at;
    std::span<const std::uint8_t> bytes;
  };
  std::vector<Piece> pieces_;
  std::uint64_t end_ = 0;  // of the last piece
  std::uint32_t blocks_ = 0;
};

// The input that makes `disk` with `blank` blocks behind it: its runs of bytes that are not
// zero, a piece each, those closer than a few bytes joined.
std::vector<std::uint8_t> piecedDiskInput(std::span<const std::uint8_t> disk, std::uint16_t blank);

// A fault that the fuzzer must report: the message goes where the sanitizers report theirs
// (standard error) and the process aborts.
[[noreturn]] void fail(const std::string& what);

}  // namespace tovix::fuzz
