#include "volume/format_volume.h"

#include <algorithm>
#include <cstring>

#include "base/text_format.h"
#include "floppy/block_transfer.h"
#include "floppy/status.h"
#include "volume/akai_chars.h"
#include "volume/layout.h"
#include "volume/listing.h"

namespace tovix {
namespace {

constexpr int kWorkArea = 2 * kBlockSize;
// The label of a high-density volume sits in block 4, and block 4 is written from byte 0.
constexpr int kLabelInBlock4 = labelOffset(kMaxBlocks) - 4 * kBlockSize;  // 640
constexpr std::uint8_t kMarkFailed = 0xF0;
constexpr std::uint8_t kMarkDone = 0xFE;

// The first failing status of the job decides its outcome.
struct FirstFailure {
  int status = status::kOk;
  void note(int st) {
    if (status == status::kOk) status = st;
  }
};

// Character i of the label, a blank once the label has ended; at most 12 are used.
int labelChar(const char* label, int i) {
  const std::size_t length = std::strlen(label);
  return static_cast<std::size_t>(i) < length ? static_cast<unsigned char>(label[i]) : ' ';
}

void putAkaiLabel(std::uint8_t* area, const char* label, int kind) {
  for (int i = 0; i < kLabelChars; ++i) {
    area[kLabelInBlock4 + i] = static_cast<std::uint8_t>(asci2akai(labelChar(label, i)));
  }
  const auto tail = labelTail(kind);
  std::copy(tail.begin(), tail.end(), area + kLabelInBlock4 + kLabelChars);
}

void writeS900(BiosPort& port, int drv, const char* label, std::uint8_t* area, FirstFailure& failure) {
  for (int i = 0; i < kLabelChars; ++i) {
    area[kLabelInBlock4 + i] = static_cast<std::uint8_t>(akai2asci(asci2akai(labelChar(label, i))));
  }
  failure.note(diskwrite(port, drv, kHighDensity, 4, 1, area));
}

void markSystemBlocks(std::uint8_t* area, int count) {
  for (int b = 0; b < count; ++b) area[kMapOffset + 2 * b + 1] = kMapSystem >> 8;
}

void writeS1000(BiosPort& port, int drv, const char* label, std::uint8_t* area, FirstFailure& failure) {
  for (int r = 0; r < kSlots; ++r) area[r * kRecordBytes + kRecKind] = kS1000;
  markSystemBlocks(area, kS1000SystemBlocks);
  failure.note(diskwrite(port, drv, kHighDensity, 0, 2, area));
  std::fill_n(area, kWorkArea, 0);
  putAkaiLabel(area, label, kS1000);
  failure.note(diskwrite(port, drv, kHighDensity, 4, 2, area));
}

void writeS3000(BiosPort& port, int drv, const char* label, std::uint8_t* area, FirstFailure& failure) {
  for (int r = 0; r < kSlots; ++r) {
    std::uint8_t* record = area + r * kRecordBytes;
    std::fill_n(record + kRecName, kNameChars, 0x20);
    record[15] = 1;
    record[kRecKind] = kS3000;
  }
  area[kRecType] = kS3000Marker;
  markSystemBlocks(area, kS3000SystemBlocks);
  failure.note(diskwrite(port, drv, kHighDensity, 0, 2, area));
  std::fill_n(area, kWorkArea, 0);
  putAkaiLabel(area, label, kS3000);
  // Block 5, all zero, is the first block of the empty S3000 directory.
  failure.note(diskwrite(port, drv, kHighDensity, 4, 2, area));
}

}  // namespace

bool formatVolume(BiosPort& port, int drv, int formode, const char* label, Report& report,
                  std::span<std::uint8_t, kWorkBufferBytes> buffer) {
  report.screen(format("\nFormatting drive %c: as Akai %s \"%s\"\n", 'A' + drv, kindName(formode), label));

  // A disk just put in reports the change on the first access.
  const int test = diskfmt(port, drv, 0, 0);
  if (test != status::kOk && test != status::kDiskChanged) {
    report.outcome("** Disk Error **\n", statusMessage(test));
    return false;
  }

  report.always("________________________________________");
  report.always("_______________________________________\r");
  FirstFailure failure;
  for (int t = 0; t < kCylinders; ++t) {
    const int side0 = diskfmt(port, drv, 0, t);
    const int side1 = diskfmt(port, drv, 1, t);
    failure.note(side0);
    failure.note(side1);
    const char mark = static_cast<char>(side0 + side1 != 0 ? kMarkFailed : kMarkDone);
    report.screen(std::string_view(&mark, 1));
  }

  std::uint8_t* area = buffer.data();
  std::fill_n(area, kWorkArea, 0);
  switch (formode) {
    case kS900: writeS900(port, drv, label, area, failure); break;
    case kS1000: writeS1000(port, drv, label, area, failure); break;
    default: writeS3000(port, drv, label, area, failure); break;
  }
  // An image takes the new volume whole, or keeps the old one.
  if (failure.status == status::kOk) failure.note(diskflush(port, drv));

  if (failure.status != status::kOk) {
    report.outcome("** Formatting Error **\n", statusMessage(failure.status));
    return false;
  }
  report.outcome("** Disk Formatted **\n", "\nFinished!\n");
  return true;
}

}  // namespace tovix
