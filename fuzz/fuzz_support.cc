#include "fuzz_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "floppy/block_transfer.h"
#include "transfer/export_file.h"
#include "transfer/import_sample.h"
#include "transfer/wav_header.h"
#include "volume/format_volume.h"
#include "volume/layout.h"
#include "volume/save_volume.h"

namespace tovix::fuzz {

MemoryDrive::MemoryDrive(std::vector<std::uint8_t> bytes)
    : bytes_(std::move(bytes)), dens_(bytes_.size() == kDoubleDensityImageBytes ? kDoubleDensity : kHighDensity) {
  bytes_.resize(imageBytes(dens_), 0);
}

bool MemoryDrive::locate(SectorAddress at, int count, const MediaParams& media, std::size_t& offset) const {
  if (media.sectorBytes() != kBlockSize || !onOneTrackSide(at, count, dens_)) return false;
  const std::size_t track = static_cast<std::size_t>(at.cylinder) * kHeads + static_cast<std::size_t>(at.head);
  offset = (track * static_cast<std::size_t>(dens_) + static_cast<std::size_t>(at.sector - 1)) * kBlockSize;
  return true;
}

Status MemoryDrive::read(SectorAddress at, int count, const MediaParams& media, std::span<std::uint8_t> data) {
  std::size_t offset = 0;
  if (!locate(at, count, media, offset)) return status::kSectorNotFound;
  const std::size_t bytes = static_cast<std::size_t>(count) * kBlockSize;
  if (data.size() < bytes) return status::kInvalidCommand;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), bytes, data.begin());
  return status::kOk;
}

Status MemoryDrive::write(SectorAddress at, int count, const MediaParams& media,
                          std::span<const std::uint8_t> data) {
  std::size_t offset = 0;
  if (!locate(at, count, media, offset)) return status::kSectorNotFound;
  const std::size_t bytes = static_cast<std::size_t>(count) * kBlockSize;
  if (data.size() < bytes) return status::kInvalidCommand;
  std::copy_n(data.begin(), bytes, bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  return status::kOk;
}

Status MemoryDrive::formatTrack(int cylinder, int head, std::span<const FormatTable> fields,
                                const MediaParams& media) {
  if (cylinder < 0 || cylinder >= kCylinders || head < 0 || head >= kHeads) return status::kSectorNotFound;
  for (const FormatTable& field : fields) {
    if (field.len != kSizeCode1024 || field.sec < 1 || field.sec > kHighDensity) return status::kSectorNotFound;
  }
  if (dens_ != kHighDensity) {
    bytes_.assign(kHighDensityImageBytes, media.fillByte);
    dens_ = kHighDensity;
  }
  for (const FormatTable& field : fields) {
    std::size_t offset = 0;
    locate({cylinder, head, field.sec}, 1, {kSizeCode1024, kHighDensity, 0}, offset);
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), kBlockSize, media.fillByte);
  }
  return status::kOk;
}

Bench::Bench(Drive& drive, int drv)
    : service_(drv == 0 ? &drive : nullptr, drv == 1 ? &drive : nullptr), drv(drv), port{service_} {
  QuietReport setup;
  setupDrive(port, frame_, drv, kHighDensity, setup);
}

bool Bench::load(Report& report) { return loadVolume(port, drv, report, volume, buffer); }

bool Bench::format(int kind, const char* label, Report& report) {
  return formatVolume(port, drv, kind, label, report, buffer);
}

bool Bench::importFile(const std::string& file, const std::string& name, Report& report) {
  return importSample(port, drv, volume, {file, name}, report, buffer);
}

bool Bench::exportFrom(const Volume& from, const std::string& name, const std::string& file, int wanted,
                       bool raw, Report& report) {
  return exportFile(port, drv, from, {name, file, wanted, raw}, report, buffer);
}

bool Bench::save() { return saveVolume(port, drv, volume, buffer) == status::kOk; }

TempFolder::TempFolder(const char* prefix) {
  const char* top = std::getenv("TMPDIR");
  std::string pattern = (std::filesystem::path(top != nullptr && *top != 0 ? top : "/tmp") /
                         (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a folder from " + pattern);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::empty() const {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

void writeBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) fail("cannot create " + path);
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) fail("cannot write " + path);
}

std::vector<std::uint8_t> emptyVolume(int kind, int dens, const char* label) {
  QuietReport report;
  if (dens == kHighDensity) {
    MemoryDrive drive(std::vector<std::uint8_t>(kHighDensityImageBytes, 0));
    Bench bench(drive);
    if (!bench.format(kind, label, report)) fail("the format job failed on a disk in memory");
    return drive.bytes();
  }
  // The format job lays down high-density tracks only: a double-density volume gets the
  // structures that saving a loaded volume writes, with the system blocks marked as the
  // samplers mark them.
  MemoryDrive drive(std::vector<std::uint8_t>(kDoubleDensityImageBytes, 0));
  Bench bench(drive);
  Volume& v = bench.volume;
  v = Volume{};
  v.dens = kDoubleDensity;
  v.type = static_cast<std::uint16_t>(kind);
  v.readWhole = true;
  std::fill(v.map.begin() + v.blocks(), v.map.end(), kMapBeyondVolume);
  const int system = kind == kS900 ? 0 : kind == kS1000 ? 4 : 6;
  for (int b = 0; b < system; ++b) v.map[b] = kMapSystem;
  const std::size_t labelLength = std::strlen(label);
  for (std::size_t i = 0; i < kLabelChars; ++i) {
    v.label[i] = static_cast<std::uint8_t>(i < labelLength ? label[i] : ' ');
  }
  for (DirTable& slot : v.entry) slot.name.fill(' ');
  if (!bench.save()) fail("saving a volume failed on a disk in memory");
  return drive.bytes();
}

std::vector<std::uint8_t> toneWav(int fs, int count, int period) {
  const auto head = wavhead(fs, 2 * count);
  std::vector<std::uint8_t> wav(head.begin(), head.end());
  for (int i = 0; i < count; ++i) {
    const double v = std::sin(2.0 * 3.141592653589793 * i / period) * 30000.0;
    const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v)));
    wav.push_back(static_cast<std::uint8_t>(word & 0xFF));
    wav.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  return wav;
}

std::string problemsOf(const VolumeCheck& check) {
  std::string text;
  for (const std::string& p : check.problems) text += "  " + p + "\n";
  return text;
}

void fail(const std::string& what) {
  std::fprintf(stderr, "\n==== fault: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace tovix::fuzz
