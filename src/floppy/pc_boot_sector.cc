/*
 * Decides from three signs, the jump, the end mark and the parameter block, which must all be
 * there. The descriptor variant reads the first 512 bytes of the file and puts them to the same
 * test.
 */
#include "floppy/pc_boot_sector.h"

#include <unistd.h>

#include <array>
#include <cerrno>

namespace tovix {
namespace {

// Fields of the boot sector and its BIOS parameter block.
constexpr std::size_t kJump = 0;
constexpr std::size_t kBytesPerSector = 11;  // 16 bits
constexpr std::size_t kSectorsPerCluster = 13;
constexpr std::size_t kReservedSectors = 14;  // 16 bits
constexpr std::size_t kFatCount = 16;
constexpr std::size_t kMediaByte = 21;
constexpr std::size_t kMark = 510;  // 55 AA

// n & (n - 1) clears the lowest set bit: 8 & 7 is 0, while 6 & 5 leaves 4. Zero would pass that
// test, so it is ruled out first.
bool powerOfTwo(unsigned n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

bool isPcBootSector(std::span<const std::uint8_t> sector) {
  if (sector.size() < kPcBootSectorBytes) return false;
  // Low byte first: 00 02 gives 512.
  const auto le16 = [&](std::size_t at) { return static_cast<unsigned>(sector[at] | sector[at + 1] << 8); };
  const bool jump = (sector[kJump] == 0xEB && sector[kJump + 2] == 0x90) || sector[kJump] == 0xE9;
  const bool mark = sector[kMark] == 0x55 && sector[kMark + 1] == 0xAA;
  const unsigned bytesPerSector = le16(kBytesPerSector);
  const bool parameters = bytesPerSector >= 128 && bytesPerSector <= 4096 && powerOfTwo(bytesPerSector) &&
                          powerOfTwo(sector[kSectorsPerCluster]) && le16(kReservedSectors) >= 1 &&
                          (sector[kFatCount] == 1 || sector[kFatCount] == 2) &&
                          (sector[kMediaByte] == 0xF0 || sector[kMediaByte] >= 0xF8);
  return jump && mark && parameters;
}

bool startsWithPcBootSector(int fd) {
  std::array<std::uint8_t, kPcBootSectorBytes> sector{};
  std::size_t done = 0;
  while (done < sector.size()) {
    // pread leaves the descriptor's file position alone, and a short read is carried on from
    // `done`. A file that ends before 512 bytes gives 0 and so counts as no boot sector.
    const ssize_t got = ::pread(fd, sector.data() + done, sector.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return isPcBootSector(sector);
}

}  // namespace tovix
