#include "floppy/hfe_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base/little_endian.h"
#include "floppy/cell_words.h"
#include "floppy/geometry.h"
#include "floppy/mfm_track.h"

namespace tovix {
namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kHalf = 256;
// Header fields.
constexpr std::size_t kTracksAt = 9;
constexpr std::size_t kSidesAt = 10;
constexpr std::size_t kEncodingAt = 11;
constexpr std::size_t kBitRateAt = 12;  // kbit/s
constexpr std::size_t kRpmAt = 14;
constexpr std::size_t kInterfaceAt = 16;
constexpr std::size_t kReservedAt = 17;
constexpr std::size_t kTableAt = 18;  // in blocks
// The file bytes after the end of a side in its last block: the cells of 0x55 bytes.
constexpr std::uint8_t kPadding = 0x88;

constexpr std::array<std::uint8_t, 256> kReversed = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = 0;
    for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
    table[i] = static_cast<std::uint8_t>(r);
  }
  return table;
}();

bool startsWith(std::span<const std::uint8_t> file, std::string_view signature) {
  return file.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), file.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// `n` bytes each turned end for end, 32 at a time from a copy into one: the bits stay within
// their bytes, so the order in which a word holds its bytes does not matter.
void turnBytes(const std::uint8_t* from, std::size_t n, std::uint8_t* to) {
  for (std::size_t left = n / 32; left != 0; --left, from += 32, to += 32) {
    std::uint64_t w[4];
    std::memcpy(w, from, sizeof w);
    for (std::uint64_t& x : w) {
      x = (x >> 1 & 0x5555555555555555) | (x & 0x5555555555555555) << 1;
      x = (x >> 2 & 0x3333333333333333) | (x & 0x3333333333333333) << 2;
      x = (x >> 4 & 0x0F0F0F0F0F0F0F0F) | (x & 0x0F0F0F0F0F0F0F0F) << 4;
    }
    std::memcpy(to, w, sizeof w);
  }
  for (std::size_t i = 0; i < n % 32; ++i) to[i] = kReversed[from[i]];
}

// The bytes of one side of a track, each turned so that its first cell is its top bit, from the
// track's bytes from its offset on; false when any of them lies outside them.
bool sideBytes(std::span<const std::uint8_t> track, std::size_t length, std::size_t side,
               std::vector<std::uint8_t>& bytes) {
  const std::size_t n = length / 2;
  bytes.resize(n);
  for (std::size_t i = 0; i < n; i += kHalf) {
    const std::size_t piece = std::min(kHalf, n - i);
    const std::size_t at = i / kHalf * kBlock + side * kHalf;
    if (at > track.size() || piece > track.size() - at) return false;
    turnBytes(track.data() + at, piece, bytes.data() + i);
  }
  return true;
}

// How many bytes from `p` on, of `n`, are no opcode: 32 looked at at a time, for a byte whose top
// four bits are set.
std::size_t plainBytes(const std::uint8_t* p, std::size_t n) {
  const std::uint8_t* at = p;
  for (std::size_t left = n / 32; left != 0; --left, at += 32) {
    std::uint64_t w[4];
    std::memcpy(w, at, sizeof w);
    std::uint64_t tops[4];
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint64_t x = cellOrder(w[i]);
      tops[i] = x & x << 1 & x << 2 & x << 3 & 0x8080808080808080;
      any |= tops[i];
    }
    if (any == 0) continue;
    std::size_t i = 0;
    while (tops[i] == 0) ++i;
    return static_cast<std::size_t>(at - p) + 8 * i + static_cast<std::size_t>(std::countl_zero(tops[i])) / 8;
  }
  std::size_t i = static_cast<std::size_t>(at - p);
  while (i < n && (p[i] & 0xF0) != 0xF0) ++i;
  return i;
}

// The cells of a version 3 side: a byte whose top four cells are all set (no MFM byte has them)
// is an opcode, with its argument bytes after it.
bool streamCells(std::span<const std::uint8_t> bytes, TrackCells& track) {
  track.bytes.assign(bytes.size(), 0);
  track.count = 0;
  // The cells fall behind the bytes they come from only after an F3, which takes 3 bytes for
  // at most 8 cells: a byte put off its boundary lies 2 or more places before its own.
  auto put = [&track](std::uint8_t value, int cells) {
    if (cells == 8 && track.count % 8 == 0) {  // a whole byte in its place, as most are
      track.bytes[track.count / 8] = value;
      track.count += 8;
      return;
    }
    for (int c = 7; c > 7 - cells; --c) {
      if (((value >> c) & 1) != 0) track.bytes[track.count / 8] |= static_cast<std::uint8_t>(0x80 >> (track.count % 8));
      ++track.count;
    }
  };
  // Bytes with no opcode among them, as they are, 8 at a time.
  auto putRun = [&track](const std::uint8_t* from, std::size_t n) {
    std::uint8_t* to = track.bytes.data() + track.count / 8;
    const unsigned lag = static_cast<unsigned>(track.count % 8);
    track.count += 8 * n;
    if (lag == 0) {
      std::copy_n(from, n, to);
      return;
    }
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      const std::uint64_t w = loadCells(from + i);
      to[i] = static_cast<std::uint8_t>(to[i] | w >> (56 + lag));
      storeCells(to + i + 1, w << (8 - lag));
    }
    for (; i < n; ++i) {
      to[i] = static_cast<std::uint8_t>(to[i] | from[i] >> lag);
      to[i + 1] = static_cast<std::uint8_t>(from[i] << (8 - lag));
    }
  };
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t plain = plainBytes(bytes.data() + i, bytes.size() - i);
    putRun(bytes.data() + i, plain);
    i += plain;
    if (i == bytes.size()) break;
    switch (bytes[i]) {
      case 0xF0:  // nothing
      case 0xF1:  // the index is here; the track goes round all the same
        i += 1;
        break;
      case 0xF2:  // a new bit rate follows: the cells stay cells
        i += 2;
        break;
      case 0xF3: {  // the next byte after the count leaves out its first (count & 7) cells
        if (bytes.size() - i < 3) return false;
        const int skipped = bytes[i + 1] & 7;
        put(static_cast<std::uint8_t>(bytes[i + 2] << skipped), 8 - skipped);
        i += 3;
        break;
      }
      case 0xF4:  // weak cells: no flux read back
        put(0, 8);
        i += 1;
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

bool readHfeHeader(std::span<const std::uint8_t> start, std::size_t size, HfeHeader& header) {
  header.stream = startsWith(start, kHfe3Signature);
  if (start.size() < kBlock || size < kBlock || (!header.stream && !startsWith(start, kHfeSignature))) return false;
  header.tracks = start[kTracksAt];
  header.sides = start[kSidesAt];
  header.tableAt = getLe16(start, kTableAt) * kBlock;
  header.bitRate = static_cast<unsigned>(getLe16(start, kBitRateAt));
  return header.tracks != 0 && header.sides != 0 && header.sides <= kHeads && header.tableAt <= size &&
         4 * header.tracks <= size - header.tableAt;
}

std::size_t hfeTableBytes(const HfeHeader& header) {
  return 4 * std::min<std::size_t>(header.tracks, kCylinders);
}

std::size_t hfeTrackSpan(const HfeTrack& track) { return (track.length + 2 * kHalf - 1) / kBlock * kBlock; }

bool readHfeTable(const HfeHeader& header, std::span<const std::uint8_t> table, std::size_t size,
                  std::vector<HfeTrack>& tracks) {
  const std::size_t count = hfeTableBytes(header) / 4;
  if (table.size() < 4 * count) return false;
  tracks.resize(count);
  for (std::size_t cylinder = 0; cylinder < count; ++cylinder) {
    HfeTrack& track = tracks[cylinder];
    track.offset = getLe16(table, 4 * cylinder) * kBlock;
    track.length = getLe16(table, 4 * cylinder + 2);
    // The last piece of each side must lie in the file.
    const std::size_t n = track.length / 2;
    if (n == 0) continue;
    const std::size_t last = (n - 1) / kHalf * kHalf;
    for (std::size_t head = 0; head < header.sides; ++head) {
      const std::size_t at = track.offset + last / kHalf * kBlock + head * kHalf;
      if (at > size || n - last > size - at) return false;
    }
  }
  return true;
}

bool decodeHfeSide(const HfeHeader& header, const HfeTrack& track, std::span<const std::uint8_t> bytes, int cylinder,
                   int head, std::span<std::uint8_t> sectors, std::span<Status> statuses, OtherSizeIds* others,
                   HfeScratch& scratch) {
  const std::size_t side = static_cast<std::size_t>(head);
  TrackCells& cells = scratch.cells;
  if (header.stream) {
    if (!sideBytes(bytes, track.length, side, scratch.bytes) || !streamCells(scratch.bytes, cells)) return false;
  } else {
    if (!sideBytes(bytes, track.length, side, cells.bytes)) return false;
    cells.count = cells.bytes.size() * 8;
  }
  decodeMfmTrack(cells, cylinder, head, kSizeCode1024, sectors, statuses, others);
  return true;
}

bool hfeShapeOfSide(std::span<const Status> found, const OtherSizeIds& others, std::size_t cells,
                    MediumShape& shape) {
  // A turn at 250 kbit/s and 300 rpm is 100000 cells, at 500 kbit/s 200000.
  constexpr std::size_t kLongestDoubleDensityTurn = 150000;
  const auto isFound = [](Status st) { return st != status::kSectorNotFound; };
  if (std::any_of(found.begin(), found.end(), isFound)) {
    const std::size_t fifth = static_cast<std::size_t>(sectorsPerTrack(Density::Double));
    const bool high = cells > kLongestDoubleDensityTurn ||
                      (found.size() > fifth &&
                       std::any_of(found.begin() + static_cast<std::ptrdiff_t>(fifth), found.end(), isFound));
    shape = {sectorsPerTrack(high ? Density::High : Density::Double), kBlockSize};
    return true;
  }
  if (!others.any()) return false;
  const std::size_t code = static_cast<std::size_t>(
      std::max_element(others.count.begin(), others.count.end()) - others.count.begin());
  shape = {std::max(others.highest[code], 1), 128 << code};
  return true;
}

std::vector<std::uint8_t> hfeSideBytes(TrackCells cells) {
  turnBytes(cells.bytes.data(), cells.bytes.size(), cells.bytes.data());
  return std::move(cells.bytes);
}

void putHfeSide(std::span<const std::uint8_t> side, const HfeTrack& track, int head, std::span<std::uint8_t> span) {
  const std::size_t n = track.length / 2;
  for (std::size_t i = 0; i < n; i += kHalf) {
    const std::size_t piece = std::min(kHalf, n - i);
    const std::size_t at = i / kHalf * kBlock + static_cast<std::size_t>(head) * kHalf;
    if (at > span.size() || piece > span.size() - at) return;
    const std::size_t given = i < side.size() ? std::min(piece, side.size() - i) : 0;
    std::copy_n(side.begin() + static_cast<std::ptrdiff_t>(i), given, span.begin() + static_cast<std::ptrdiff_t>(at));
    std::fill_n(span.begin() + static_cast<std::ptrdiff_t>(at + given), piece - given, kPadding);
  }
}

bool decodeHfe(std::span<const std::uint8_t> file, MediumShape& shape, std::vector<std::uint8_t>& sectors,
               std::vector<Status>& statuses) {
  HfeHeader header;
  std::vector<HfeTrack> tracks;
  if (!readHfeHeader(file, file.size(), header) ||
      !readHfeTable(header, file.subspan(header.tableAt), file.size(), tracks)) {
    return false;
  }
  // Every side is looked at for the 10 sectors of a high-density one: the first side with sectors
  // on it says the shape, whatever bit rate the header gives.
  constexpr std::size_t kSlots = 10;
  constexpr std::size_t kSideBytes = kSlots * kBlockSize;
  sectors.assign(kCylinders * kHeads * kSideBytes, 0);
  statuses.assign(kCylinders * kHeads * kSlots, status::kSectorNotFound);
  bool said = false;

  HfeScratch scratch;
  for (std::size_t cylinder = 0; cylinder < tracks.size(); ++cylinder) {
    const HfeTrack& track = tracks[cylinder];
    const std::span<const std::uint8_t> bytes = file.subspan(std::min(track.offset, file.size()));
    for (std::size_t head = 0; head < header.sides; ++head) {
      const std::size_t side = cylinder * kHeads + head;
      const std::span<Status> found = std::span(statuses).subspan(side * kSlots, kSlots);
      OtherSizeIds here;
      if (!decodeHfeSide(header, track, bytes, static_cast<int>(cylinder), static_cast<int>(head),
                         std::span(sectors).subspan(side * kSideBytes, kSideBytes), found, &here, scratch)) {
        return false;
      }
      if (!said) said = hfeShapeOfSide(found, here, scratch.cells.count, shape);
    }
  }
  // Sectors of another size: a PC disk, say, whose sectors no job reads.
  if (said && shape.sectorBytes != kBlockSize) {
    sectors.clear();
    statuses.clear();
    return true;
  }
  // A disk with no sector at all has only the header to say its density.
  if (!said) shape = {sectorsPerTrack(header.highDensityRate() ? Density::High : Density::Double), kBlockSize};
  const bool high = shape.sectorsPerTrack == sectorsPerTrack(Density::High);
  if (!high) {
    // The first 5 places of each side, one side after another.
    const std::size_t per = static_cast<std::size_t>(shape.sectorsPerTrack);
    for (std::size_t side = 1; side < kCylinders * kHeads; ++side) {
      std::copy_n(sectors.begin() + static_cast<std::ptrdiff_t>(side * kSideBytes), per * kBlockSize,
                  sectors.begin() + static_cast<std::ptrdiff_t>(side * per * kBlockSize));
      std::copy_n(statuses.begin() + static_cast<std::ptrdiff_t>(side * kSlots), per,
                  statuses.begin() + static_cast<std::ptrdiff_t>(side * per));
    }
    sectors.resize(shape.bytes());
    statuses.resize(shape.bytes() / kBlockSize);
  }
  if (std::all_of(statuses.begin(), statuses.end(), [](Status st) { return st == status::kOk; })) statuses.clear();
  return true;
}

bool encodeHfe(const SectorSource& sectors, MediumShape shape, std::span<const Status> statuses,
               const std::function<void(std::span<const std::uint8_t>)>& put, int cylinders) {
  const std::optional<MfmLayout> layout = mfmLayoutOf(shape);
  if (!layout) return false;
  cylinders = std::clamp(cylinders, 1, kCylinders);
  const std::size_t side = static_cast<std::size_t>(layout->trackBytes) * 2;  // 16 cells a byte, 8 a file byte
  const std::size_t blocks = (2 * side + kBlock - 1) / kBlock;
  constexpr std::size_t kFirstTrack = 2;  // after the header and the table

  std::vector<std::uint8_t> start(kFirstTrack * kBlock, 0xFF);
  std::copy(kHfeSignature.begin(), kHfeSignature.end(), start.begin());
  start[8] = 0;  // revision
  start[kTracksAt] = static_cast<std::uint8_t>(cylinders);
  start[kSidesAt] = kHeads;
  start[kEncodingAt] = 0xFF;  // left open, as emulators take it: the cells say it
  putLe(start, kBitRateAt, layout->kbitsPerSecond, 2);
  putLe(start, kRpmAt, 0, 2);
  start[kInterfaceAt] = 0xFF;
  start[kReservedAt] = 1;
  putLe(start, kTableAt, 1, 2);
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    const std::size_t at = kFirstTrack + static_cast<std::size_t>(cylinder) * blocks;
    putLe(start, kBlock + 4 * static_cast<std::size_t>(cylinder), static_cast<std::int32_t>(at), 2);
    putLe(start, kBlock + 4 * static_cast<std::size_t>(cylinder) + 2, static_cast<std::int32_t>(2 * side), 2);
  }
  put(start);

  const std::size_t perTrack = static_cast<std::size_t>(shape.sectorsPerTrack);
  const std::size_t trackBytes = perTrack * static_cast<std::size_t>(shape.sectorBytes);
  const HfeTrack track{0, 2 * side};
  std::vector<std::uint8_t> cylinderBytes(blocks * kBlock);
  std::vector<std::uint8_t> cylinderSectors(kHeads * trackBytes);
  std::vector<std::uint8_t> made;
  std::vector<std::uint8_t> blank;
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    if (!sectors(static_cast<std::size_t>(cylinder) * kHeads * trackBytes, cylinderSectors)) return false;
    std::fill(cylinderBytes.begin(), cylinderBytes.end(), kPadding);
    for (int head = 0; head < kHeads; ++head) {
      const std::size_t number = static_cast<std::size_t>(cylinder) * kHeads + static_cast<std::size_t>(head);
      const std::span<const Status> theirs =
          statuses.size() >= (number + 1) * perTrack ? statuses.subspan(number * perTrack, perTrack)
                                                     : std::span<const Status>{};
      const std::span<const std::uint8_t> own =
          std::span<const std::uint8_t>(cylinderSectors).subspan(static_cast<std::size_t>(head) * trackBytes, trackBytes);
      // A side with no sector to lay down is the same gap on every track: made once.
      const bool none = !theirs.empty() && std::none_of(theirs.begin(), theirs.end(), [](Status st) {
        return st == status::kOk || st == status::kUncorrectableRead;
      });
      if (none && blank.empty()) blank = hfeSideBytes(encodeMfmTrack(*layout, cylinder, head, own, theirs));
      if (!none) made = hfeSideBytes(encodeMfmTrack(*layout, cylinder, head, own, theirs));
      putHfeSide(none ? blank : made, track, head, cylinderBytes);
    }
    put(cylinderBytes);
  }
  return true;
}

std::vector<std::uint8_t> encodeHfe(std::span<const std::uint8_t> sectors, MediumShape shape,
                                    std::span<const Status> statuses, int cylinders) {
  std::vector<std::uint8_t> file;
  if (sectors.size() < shape.bytes()) return file;
  encodeHfe(sectorsIn(sectors), shape, statuses,
            [&file](std::span<const std::uint8_t> piece) { file.insert(file.end(), piece.begin(), piece.end()); },
            cylinders);
  return file;
}

}  // namespace tovix
