/*
 * Decodes register requests into calls on one of two drives and puts the status in AH. The
 * vector's segment and offset are the state that requests share: int21 hands them out or replaces
 * them, and reset, read, write and format take the media parameters afresh from the table they
 * point at. A new table therefore has to be installed before the reset that passes it to the
 * drive, and has to stay alive while the vector points at it.
 */
#include "floppy/diskette_service.h"

#include <span>

namespace tovix {
namespace {

constexpr std::uint8_t kReset = 0x00;
constexpr std::uint8_t kRead = 0x02;
constexpr std::uint8_t kWrite = 0x03;
constexpr std::uint8_t kFormat = 0x05;
constexpr std::uint8_t kSetVector = 0x25;
constexpr std::uint8_t kGetVector = 0x35;
constexpr int kLargestSizeCode = 3;  // 1024-byte sectors: nothing on a floppy is larger

}  // namespace

DisketteService::DisketteService(Drive* driveA, Drive* driveB)
    : drives_{driveA, driveB}, vectorSegment_(ownTable_.data()) {}

Drive& DisketteService::drive(int number) {
  // A missing drive becomes the empty one, so callers get a usable reference and need no null
  // test.
  if (number < 0 || number >= static_cast<int>(drives_.size()) || drives_[number] == nullptr) {
    return empty_;
  }
  return *drives_[number];
}

MediaParams DisketteService::mediaParams() const {
  const std::uint8_t* table = parameterTable();
  MediaParams media;
  media.sizeCode = table[kParamSizeCode];
  media.lastSector = table[kParamLastSector];
  media.fillByte = table[kParamFillByte];
  return media;
}

void DisketteService::int13(Registers& reg, SegmentRegisters& sreg) {
  std::uint8_t* address = farPointer(sreg.es, reg.bx);
  Status result = status::kInvalidCommand;
  // Tested before the function, so a bad drive number answers time-out whatever AH asks; an
  // unknown function on a good number keeps the invalid command set above.
  if (reg.dl > 1) {
    result = status::kTimeOut;  // no such drive
  } else if (reg.ah == kReset) {
    result = drive(reg.dl).reset(mediaParams());
  } else if (reg.ah == kRead || reg.ah == kWrite) {
    result = transfer(reg, address, reg.ah == kWrite);
  } else if (reg.ah == kFormat) {
    result = format(reg, address);
  }
  reg.ah = result;
}

// With CH = 2Ch and CL = 45h the cylinder is 2Ch + 100h = 300 and the sector 5. The size code is
// checked before a byte count is worked out from it.
Status DisketteService::transfer(const Registers& reg, std::uint8_t* buffer, bool write) {
  const MediaParams media = mediaParams();
  if (media.sizeCode > kLargestSizeCode) {
    return status::kSectorNotFound;  // no medium here has sectors that large
  }
  if (reg.al == 0 || buffer == nullptr) {
    return status::kInvalidCommand;
  }
  // The two high cylinder bits ride in the top of CL.
  const SectorAddress at{reg.ch | (reg.cl & 0xC0) << 2, reg.dh, reg.cl & 0x3F};
  const std::size_t bytes = static_cast<std::size_t>(reg.al) * media.sectorBytes();
  Drive& target = drive(reg.dl);
  if (write) {
    return target.write(at, reg.al, media, std::span<const std::uint8_t>(buffer, bytes));
  }
  return target.read(at, reg.al, media, std::span<std::uint8_t>(buffer, bytes));
}

Status DisketteService::format(const Registers& reg, const std::uint8_t* fields) {
  const MediaParams media = mediaParams();
  if (media.sizeCode > kLargestSizeCode) {
    return status::kBadParameterTable;
  }
  if (reg.al == 0 || fields == nullptr) {
    return status::kInvalidCommand;
  }
  // AL is a byte, so 255 entries hold the largest request; the drive is given just the first AL of
  // them.
  std::array<FormatTable, 255> ft{};
  for (int i = 0; i < reg.al; ++i) {
    const std::uint8_t* field = fields + i * kFormatTableBytes;
    ft[i] = {field[0], field[1], field[2], field[3]};
  }
  return drive(reg.dl).formatTrack(reg.ch, reg.dh, std::span(ft.data(), reg.al), media);
}

void DisketteService::int21(Registers& reg, SegmentRegisters& sreg) {
  if (reg.al != kDisketteVector) {
    return;  // the tool touches no other vector
  }
  if (reg.ah == kGetVector) {
    sreg.es = vectorSegment_;
    reg.bx = vectorOffset_;
  } else if (reg.ah == kSetVector && sreg.ds != nullptr) {
    // The vector is read through ES:BX but set from DS:DX. A null DS leaves the old table in
    // force.
    vectorSegment_ = sreg.ds;
    vectorOffset_ = reg.dx();
  }
}

Status DisketteService::flush(int number) {
  if (number < 0 || number > 1) {
    return status::kTimeOut;
  }
  return drive(number).flush();
}

}  // namespace tovix
