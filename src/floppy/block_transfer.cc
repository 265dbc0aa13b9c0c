/*
 * Turns a block number into cylinder, head and sector, loads the registers of the port and raises
 * interrupt 13h, whose status comes back in AH over the function number. Reads and writes share
 * one path and differ in AH alone; a format sends a table of address fields where they send data.
 * The buffer travels as a whole pointer in ES, with BX zero as its offset.
 */
#include "floppy/block_transfer.h"

#include <array>

namespace tovix {
namespace {

constexpr std::uint8_t kReadSectors = 0x02;
constexpr std::uint8_t kWriteSectors = 0x03;
constexpr std::uint8_t kFormatTrack = 0x05;

int transfer(BiosPort& port, std::uint8_t function, int drv, int dens, int blk, int secs,
             std::uint8_t* buffer) {
  const SectorAddress at = blockAddress(blk, dens);
  port.reg.ah = function;
  port.reg.al = static_cast<std::uint8_t>(secs);
  port.reg.dh = static_cast<std::uint8_t>(at.head);
  port.reg.dl = static_cast<std::uint8_t>(drv);
  port.reg.ch = static_cast<std::uint8_t>(at.cylinder);
  port.reg.cl = static_cast<std::uint8_t>(at.sector);
  port.sreg.es = buffer;
  port.reg.bx = 0;
  port.int13();
  return port.reg.ah;
}

}  // namespace

// Block 37 at density 10 gives cylinder 37 / 20 = 1, head 3 % 2 = 1 and sector 7 + 1 = 8. Both
// arguments are cut to 16 bits first, and the density must not be 0, since it divides.
SectorAddress blockAddress(int blk, int dens) {
  const auto b = static_cast<std::int16_t>(blk);
  const auto d = static_cast<std::int16_t>(dens);
  return {b / (2 * d), (b / d) % 2, b % d + 1};
}

int diskread(BiosPort& port, int drv, int dens, int blk, int secs, std::uint8_t* buffer) {
  return transfer(port, kReadSectors, drv, dens, blk, secs, buffer);
}

int diskwrite(BiosPort& port, int drv, int dens, int blk, int secs, std::uint8_t* buffer) {
  return transfer(port, kWriteSectors, drv, dens, blk, secs, buffer);
}

int diskfmt(BiosPort& port, int drv, int sid, int trk) {
  // Ten address fields { trk, sid, sec, len } in a row, sectors 1 to 10 without interleave.
  std::array<std::uint8_t, kHighDensity * kFormatTableBytes> ft{};
  for (int i = 0; i < kHighDensity; ++i) {
    ft[i * kFormatTableBytes + 0] = static_cast<std::uint8_t>(trk);
    ft[i * kFormatTableBytes + 1] = static_cast<std::uint8_t>(sid);
    ft[i * kFormatTableBytes + 2] = static_cast<std::uint8_t>(i + 1);
    ft[i * kFormatTableBytes + 3] = kSizeCode1024;
  }
  port.reg.ah = kFormatTrack;
  port.reg.al = kHighDensity;
  port.reg.dh = static_cast<std::uint8_t>(sid);
  port.reg.dl = static_cast<std::uint8_t>(drv);
  port.reg.ch = static_cast<std::uint8_t>(trk);
  // The service copies the fields during the call, so a local table lives long enough.
  port.sreg.es = ft.data();
  port.reg.bx = 0;
  port.int13();
  return port.reg.ah;
}

int diskflush(BiosPort& port, int drv) { return port.bios.flush(drv); }

}  // namespace tovix
