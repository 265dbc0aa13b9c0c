// The diskette service of a PC, in software: interrupt 13h functions 00h, 02h, 03h and 05h
// over up to two drives, and the get/set vector functions of interrupt 21h for vector 1Eh,
// which points at the diskette parameter table. Every transfer reads the table that the vector
// points at when it runs: the sector size from byte 3, the format fill byte from byte 8.
#pragma once

#include <array>
#include <cstdint>

#include "floppy/drive.h"
#include "floppy/registers.h"

namespace tovix {

constexpr int kParamTableBytes = 16;
constexpr int kParamSizeCode = 3;
constexpr int kParamLastSector = 4;
constexpr int kParamFillByte = 8;
constexpr std::uint8_t kDisketteVector = 0x1E;

class DisketteService : public Interrupts {
 public:
  // Either drive may be null: it then behaves as a drive with no disk.
  DisketteService(Drive* driveA, Drive* driveB);

  void int13(Registers& reg, SegmentRegisters& sreg) override;
  void int21(Registers& reg, SegmentRegisters& sreg) override;
  Status flush(int drive) override;

  // The table that vector 1Eh points at now.
  const std::uint8_t* parameterTable() const { return farPointer(vectorSegment_, vectorOffset_); }

 private:
  Drive& drive(int number);
  MediaParams mediaParams() const;
  Status transfer(const Registers& reg, std::uint8_t* buffer, bool write);
  Status format(const Registers& reg, const std::uint8_t* fields);

  std::array<Drive*, 2> drives_;
  EmptyDrive empty_;
  // A usual PC table: step rate and head unload, head load and DMA, motor-off delay, 512-byte
  // sectors, 18 sectors a track, gaps, data length, format gap, fill byte F6h, head settle,
  // motor start; then what follows it in the BIOS.
  std::array<std::uint8_t, kParamTableBytes> ownTable_{0xDF, 0x02, 0x25, 0x02, 0x12, 0x1B,
                                                       0xFF, 0x6C, 0xF6, 0x0F, 0x08, 0x00,
                                                       0x00, 0x00, 0x00, 0x00};
  std::uint8_t* vectorSegment_;
  std::uint16_t vectorOffset_ = 0;
};

}  // namespace tovix
