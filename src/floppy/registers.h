// The register blocks through which every diskette and vector service call passes, as on the
// PC: byte registers, BX, and the segment registers. A segment here is a base address and an
// offset register the displacement from it, so ES:BX and DS:DX still carry one far pointer.
#pragma once

#include <cstdint>

namespace tovix {

struct Registers {
  std::uint8_t ah = 0;
  std::uint8_t al = 0;
  std::uint8_t ch = 0;
  std::uint8_t cl = 0;
  std::uint8_t dh = 0;
  std::uint8_t dl = 0;
  std::uint16_t bx = 0;

  std::uint16_t dx() const { return static_cast<std::uint16_t>(dh << 8 | dl); }
};

struct SegmentRegisters {
  std::uint8_t* es = nullptr;
  std::uint8_t* ds = nullptr;
};

inline std::uint8_t* farPointer(std::uint8_t* segment, std::uint16_t offset) {
  return segment == nullptr ? nullptr : segment + offset;
}

// The services behind the interrupts: 13h (diskette) and 21h (the vector functions), plus the
// one step that a PC does not need but an image or a Linux block device does: making the
// writes of the run reach the medium.
class Interrupts {
 public:
  virtual ~Interrupts() = default;
  virtual void int13(Registers& reg, SegmentRegisters& sreg) = 0;
  virtual void int21(Registers& reg, SegmentRegisters& sreg) = 0;
  virtual std::uint8_t flush(int drive) = 0;
};

// The run's one register block and the services it calls.
struct BiosPort {
  Interrupts& bios;
  Registers reg{};
  SegmentRegisters sreg{};

  void int13() { bios.int13(reg, sreg); }
  void int21() { bios.int21(reg, sreg); }
};

}  // namespace tovix
