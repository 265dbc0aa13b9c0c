// HFE floppy-emulator images: a 512-byte header, a table of the tracks (where each one starts,
// in 512-byte blocks, and its length in bytes), and the tracks, their two sides taking turns of
// 256 bytes in each 512-byte block, the first cell of each byte in its lowest bit. Version 1
// holds plain cells; version 3 may have opcodes among them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "floppy/memory_drive.h"
#include "floppy/status.h"

namespace tovix {

constexpr std::string_view kHfeSignature = "HXCPICFE";
constexpr std::string_view kHfe3Signature = "HXCHFEV3";

// The disk of an HFE image of either version: IBM MFM tracks of 1024-byte sectors, 10 a side
// when any side holds a sector past the fifth and 5 otherwise (the header's bit rate says it
// only of a disk with no sector at all). `statuses` gets the status of every sector when any
// does not read, and is empty when all read. When the tracks hold mostly sectors of another
// size (a PC disk), `shape` is theirs (the commonest size and the highest sector number of it)
// and `sectors` and `statuses` are empty: no job reads such a disk. False when the file is not
// well formed.
bool decodeHfe(std::span<const std::uint8_t> file, MediumShape& shape, std::vector<std::uint8_t>& sectors,
               std::vector<Status>& statuses);

// The HFE version 1 image of a disk of a shape that mfmLayoutOf knows (empty for another): 80
// cylinders of 2 sides, one turn of cells a side. `statuses` as encodeMfmTrack takes them. With
// fewer `cylinders`, the image of those first ones alone, as an image cut after them is.
std::vector<std::uint8_t> encodeHfe(std::span<const std::uint8_t> sectors, MediumShape shape,
                                    std::span<const Status> statuses = {}, int cylinders = kCylinders);

}  // namespace tovix
