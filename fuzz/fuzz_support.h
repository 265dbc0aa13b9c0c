// What the fuzz targets and their seed generator share: a disk held in memory, a report that
// keeps nothing, the jobs on one drive as a run sets them up, and the volumes and sound files
// the seeds and the targets start from.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/report.h"
#include "floppy/diskette_service.h"
#include "floppy/drive.h"
#include "floppy/drive_frame.h"
#include "volume/check_volume.h"
#include "volume/load.h"
#include "volume/volume.h"

namespace tovix::fuzz {

constexpr std::size_t kHighDensityImageBytes = 1638400;
constexpr std::size_t kDoubleDensityImageBytes = 819200;

constexpr std::size_t imageBytes(int dens) {
  return dens == kDoubleDensity ? kDoubleDensityImageBytes : kHighDensityImageBytes;
}

// A disk image held in memory, answering as an image file of that size does: 1024-byte
// sectors, 5 or 10 a track side; formatting a double-density one makes it high density.
class MemoryDrive : public Drive {
 public:
  explicit MemoryDrive(std::vector<std::uint8_t> bytes);

  Status reset(const MediaParams&) override { return status::kOk; }
  Status read(SectorAddress at, int count, const MediaParams& media,
              std::span<std::uint8_t> data) override;
  Status write(SectorAddress at, int count, const MediaParams& media,
               std::span<const std::uint8_t> data) override;
  Status formatTrack(int cylinder, int head, std::span<const FormatTable> fields,
                     const MediaParams& media) override;
  Status flush() override { return status::kOk; }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  int dens() const { return dens_; }

 private:
  bool locate(SectorAddress at, int count, const MediaParams& media, std::size_t& offset) const;

  std::vector<std::uint8_t> bytes_;
  int dens_;
};

// Keeps nothing, but reads every byte it is given.
class QuietReport : public Report {
 public:
  explicit QuietReport(bool logForm = false) : logForm_(logForm) {}
  bool logForm() const override { return logForm_; }
  void screen(std::string_view text) override { take(text); }
  void always(std::string_view text) override { take(text); }
  void log(std::string_view text) override { take(text); }

  unsigned sum() const { return sum_; }

 private:
  void take(std::string_view text) {
    for (const char c : text) sum_ = sum_ * 31 + static_cast<unsigned char>(c);
  }

  bool logForm_;
  unsigned sum_ = 0;
};

// The volume jobs on one drive, with the drive set up as a run sets it up.
class Bench {
  DisketteService service_;  // first: the port below calls it
  DriveFrame frame_;

 public:
  explicit Bench(Drive& drive, int drv = 0);
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  bool load(Report& report);
  bool format(int kind, const char* label, Report& report);
  bool importFile(const std::string& file, const std::string& name, Report& report);
  bool exportFrom(const Volume& from, const std::string& name, const std::string& file, int wanted,
                  bool raw, Report& report);
  bool save();

  int drv;
  BiosPort port;
  Volume volume;
  std::array<std::uint8_t, kWorkBufferBytes> buffer{};
};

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

void writeBytes(const std::string& path, const std::uint8_t* data, std::size_t size);
inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  writeBytes(path, bytes.data(), bytes.size());
}

// The image of an empty volume of this kind: formatted by the format job on a high-density
// disk; on a double-density disk, the system structures written by the volume's own encoder.
std::vector<std::uint8_t> emptyVolume(int kind, int dens, const char* label);

// `count` samples of a tone as a mono 16-bit WAV file of the export's own header.
std::vector<std::uint8_t> toneWav(int fs, int count, int period);

// The problems of a check as one text, for a failure message.
std::string problemsOf(const VolumeCheck& check);

// A fault that the fuzzer must report: the message goes to standard error and the process
// aborts.
[[noreturn]] void fail(const std::string& what);

}  // namespace tovix::fuzz
