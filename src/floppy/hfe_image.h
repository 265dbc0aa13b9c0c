// HFE floppy-emulator images: a 512-byte header, a table of the tracks (where each one starts,
// in 512-byte blocks, and its length in bytes), and the tracks, their two sides taking turns of
// 256 bytes in each 512-byte block, the first cell of each byte in its lowest bit. Version 1
// holds plain cells; version 3 may have opcodes among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "floppy/memory_drive.h"
#include "floppy/mfm_track.h"
#include "floppy/status.h"

namespace tovix {

constexpr std::string_view kHfeSignature = "HXCPICFE";
constexpr std::string_view kHfe3Signature = "HXCHFEV3";

// The header of an HFE image (its first 512 bytes) and where each track lies in the file.
struct HfeTrack {
  std::size_t offset = 0;  // in bytes
  std::size_t length = 0;  // the bytes of both sides
};
struct HfeHeader {
  bool stream = false;  // version 3: opcodes among the cells
  std::size_t tracks = 0;
  std::size_t sides = 0;
  std::size_t tableAt = 0;  // in bytes
  unsigned bitRate = 0;     // kbit/s, as the header says it

  // A rate above 375 kbit/s is a high-density disk's 500, at or below it 250 or 300.
  bool highDensityRate() const { return bitRate > 375; }
};
constexpr std::size_t kHfeHeaderBytes = 512;

// The header of a file of `size` bytes that begins with `start`; false when it is not that of a
// well-formed HFE image (no signature, no tracks or sides, more than 2 sides, a table past the
// end of the file).
bool readHfeHeader(std::span<const std::uint8_t> start, std::size_t size, HfeHeader& header);
// The bytes of the table that give the tracks of a disk: 4 a cylinder, of the first 80 at most.
std::size_t hfeTableBytes(const HfeHeader& header);
// The tracks of the table, the first 80 at most; false when a side of any lies outside a file
// of `size` bytes.
bool readHfeTable(const HfeHeader& header, std::span<const std::uint8_t> table, std::size_t size,
                  std::vector<HfeTrack>& tracks);
// The bytes of the file a track takes, from its offset: both sides, to the end of their block.
std::size_t hfeTrackSpan(const HfeTrack& track);

// Finds the sectors of side `head` of the track of `cylinder`, whose bytes from the track's
// offset on are `bytes` (hfeTrackSpan of them, as far as the file holds), as decodeMfmTrack
// does; `scratch` is reused from one side to the next. False when a version 3 side holds an
// opcode it cannot hold.
struct HfeScratch {
  std::vector<std::uint8_t> bytes;
  TrackCells cells;
};
bool decodeHfeSide(const HfeHeader& header, const HfeTrack& track, std::span<const std::uint8_t> bytes, int cylinder,
                   int head, std::span<std::uint8_t> sectors, std::span<Status> statuses, OtherSizeIds* others,
                   HfeScratch& scratch);

// What a track side of `cells` cells says of its disk, from the statuses of its 10 places
// (decodeHfeSide's) and the IDs of other sizes on it: an Akai disk, of 10 sectors a side when one
// lies past the fifth or the turn is longer than a double-density one can be (a high-density
// side whose last sectors are lost), 5 otherwise; or one of another size (the commonest on the
// side, with its highest sector number). False when the side holds no sector at all: the next
// one is to say.
bool hfeShapeOfSide(std::span<const Status> found, const OtherSizeIds& others, std::size_t cells,
                    MediumShape& shape);

// The cells of a side as a version 1 file holds them: each byte turned, so that its first
// cell is its lowest bit.
std::vector<std::uint8_t> hfeSideBytes(TrackCells cells);
// Puts the `side` bytes of one side of a track (`head`) in place in `span`, the track's bytes
// from its offset (hfeTrackSpan of them), as far as the side reaches; the rest of the side up to
// its length filled with the cells of gap bytes.
void putHfeSide(std::span<const std::uint8_t> side, const HfeTrack& track, int head, std::span<std::uint8_t> span);
// Where the header keeps its bit rate.
constexpr std::size_t kHfeBitRateAt = 12;

// The disk of an HFE image of either version: IBM MFM tracks of 1024-byte sectors, of the shape
// the first track side with sectors on it says (hfeShapeOfSide; the header's bit rate says the
// density only of a disk with no sector at all). `statuses` gets the status of every sector when
// any does not read, and is empty when all read. When that side holds sectors of another size
// only (a PC disk), `shape` is theirs and `sectors` and `statuses` are empty: no job reads such a
// disk. False when the file is not well formed.
bool decodeHfe(std::span<const std::uint8_t> file, MediumShape& shape, std::vector<std::uint8_t>& sectors,
               std::vector<Status>& statuses);

// The HFE version 1 image of a disk of a shape that mfmLayoutOf knows (empty for another): 80
// cylinders of 2 sides, one turn of cells a side. `statuses` as encodeMfmTrack takes them. With
// fewer `cylinders`, the image of those first ones alone, as an image cut after them is.
std::vector<std::uint8_t> encodeHfe(std::span<const std::uint8_t> sectors, MediumShape shape,
                                    std::span<const Status> statuses = {}, int cylinders = kCylinders);
// The same image, handed to `put` a piece at a time in order (the header and the table, then a
// cylinder at a time), so that it is never whole in memory, nor are the sectors: `sectors` gives
// a cylinder's at a time. False for a shape it cannot write, or when `sectors` fails.
bool encodeHfe(const SectorSource& sectors, MediumShape shape, std::span<const Status> statuses,
               const std::function<void(std::span<const std::uint8_t>)>& put, int cylinders = kCylinders);

}  // namespace tovix
