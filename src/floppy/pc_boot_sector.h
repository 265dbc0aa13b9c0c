// The boot sector of a PC's FAT floppy: a raw image of an Akai size that starts with one is a
// PC disk, which no job may take for an Akai volume nor format or convert over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tovix {

constexpr std::size_t kPcBootSectorBytes = 512;

// The x86 jump (EB xx 90 or E9 xx xx), the 55 AA mark at bytes 510-511, and a FAT BIOS
// parameter block that holds together: sectors of 128 to 4096 bytes, a power of two of them a
// cluster, at least one reserved sector, one or two FATs and a media byte of F0 or F8-FF. An
// Akai volume's block 0, directory records of names and numbers, has none of them.
bool isPcBootSector(std::span<const std::uint8_t> sector);

// Whether the file open as `fd` starts with such a sector; false when it cannot be read.
bool startsWithPcBootSector(int fd);

}  // namespace tovix
