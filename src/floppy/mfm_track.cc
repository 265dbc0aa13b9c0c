#include "floppy/mfm_track.h"

#include <algorithm>
#include <array>

namespace tovix {
namespace {

constexpr std::uint16_t kSyncA1 = 0x4489;  // A1 with the clock between bits 4 and 5 missing
constexpr std::uint16_t kSyncC2 = 0x5224;  // C2 with the clock between bits 3 and 4 missing
constexpr std::uint64_t kThreeSyncs = 0x448944894489;
constexpr std::uint8_t kIndexMark = 0xFC;
constexpr std::uint8_t kIdMark = 0xFE;
constexpr std::uint8_t kDataMark = 0xFB;
constexpr std::uint8_t kGapByte = 0x4E;
constexpr int kGap4a = 80;
constexpr int kGap1 = 50;
constexpr int kGap2 = 22;
constexpr int kSyncZeros = 12;
// A controller gives up on the data mark this many bytes after the end of the ID.
constexpr std::size_t kDataMarkWindow = 64;
constexpr std::size_t kCellsPerByte = 16;

constexpr std::array<std::uint16_t, 256> kCrcTable = [] {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    table[i] = static_cast<std::uint16_t>(crc);
  }
  return table;
}();

std::uint16_t crcStep(std::uint16_t crc, std::uint8_t byte) {
  return static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ byte) & 0xFF]);
}

// The CRC of a field starts over the three A1 bytes of its sync and its mark.
std::uint16_t crcOfMark(std::uint8_t mark) {
  std::uint16_t crc = 0xFFFF;
  for (const std::uint8_t b : {std::uint8_t{0xA1}, std::uint8_t{0xA1}, std::uint8_t{0xA1}, mark}) crc = crcStep(crc, b);
  return crc;
}

// The 16 cells of each byte after a one bit: a clock cell before each data bit, set only
// between two zero bits. After a zero bit the first clock is set too when the top bit is zero.
constexpr std::array<std::uint16_t, 256> kMfmCells = [] {
  std::array<std::uint16_t, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned cells = 0;
    bool last = true;
    for (int b = 7; b >= 0; --b) {
      const bool bit = ((v >> b) & 1) != 0;
      cells = (cells << 2) | (!bit && !last ? 2u : 0u) | (bit ? 1u : 0u);
      last = bit;
    }
    table[v] = static_cast<std::uint16_t>(cells);
  }
  return table;
}();

// The data cells of 8 cells (the second, fourth, ...), as 4 bits.
constexpr std::array<std::uint8_t, 256> kDataCells = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    table[v] = static_cast<std::uint8_t>(((v >> 3) & 8) | ((v >> 2) & 4) | ((v >> 1) & 2) | (v & 1));
  }
  return table;
}();

class CellWriter {
 public:
  explicit CellWriter(std::size_t cells) : limit_(cells) { track_.bytes.assign((cells + 7) / 8, 0); }

  std::size_t count() const { return track_.count; }
  TrackCells take() { return std::move(track_); }

  void byte(std::uint8_t value) {
    std::uint16_t cells = kMfmCells[value];
    if (!last_ && (value & 0x80) == 0) cells |= 0x8000;
    put(cells);
    last_ = (value & 1) != 0;
  }
  void bytes(std::uint8_t value, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) byte(value);
  }
  void bytes(std::span<const std::uint8_t> values) {
    for (const std::uint8_t b : values) byte(b);
  }
  void syncs(std::uint16_t cells, bool lastBit) {
    for (int i = 0; i < 3; ++i) put(cells);
    last_ = lastBit;
  }
  void fillTo(std::size_t cells, std::uint8_t value) {
    while (count() < std::min(cells, limit_)) byte(value);
  }

 private:
  void put(std::uint16_t cells) {
    std::size_t& n = track_.count;
    if (n % 8 == 0 && n + kCellsPerByte <= limit_) {
      track_.bytes[n / 8] = static_cast<std::uint8_t>(cells >> 8);
      track_.bytes[n / 8 + 1] = static_cast<std::uint8_t>(cells);
      n += kCellsPerByte;
      return;
    }
    for (int c = 15; c >= 0 && n < limit_; --c, ++n) {
      if (((cells >> c) & 1) != 0) track_.bytes[n / 8] |= static_cast<std::uint8_t>(0x80 >> (n % 8));
    }
  }

  std::size_t limit_;
  TrackCells track_;
  bool last_ = false;
};

// The cells of one turn and, after them, `reach` more from the start again: a field that runs
// over the index reads on.
class CellReader {
 public:
  CellReader(const TrackCells& track, std::size_t reach) : count_(std::min(track.count, track.bytes.size() * 8)) {
    if (count_ == 0) return;
    cells_ = count_ + std::max<std::size_t>(reach, kCellsPerByte);
    linear_.assign((cells_ + 7) / 8 + 2, 0);  // a load of three bytes never runs past
    if (count_ % 8 == 0) {
      // The turn, then its start again for the reach.
      const std::size_t turn = count_ / 8;
      for (std::size_t i = 0; i < (cells_ + 7) / 8; i += turn) {
        std::copy_n(track.bytes.begin(), std::min(turn, (cells_ + 7) / 8 - i), linear_.begin() + static_cast<std::ptrdiff_t>(i));
      }
      return;
    }
    for (std::size_t i = 0; i < cells_; ++i) {
      const std::size_t at = i % count_;
      if (((track.bytes[at / 8] >> (7 - at % 8)) & 1) != 0) linear_[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
  }

  std::size_t count() const { return count_; }
  std::size_t cells() const { return cells_; }
  std::uint8_t linearByte(std::size_t i) const { return linear_[i]; }

  // 16 cells from `at`; past the reach the track goes round once more.
  std::uint16_t raw(std::size_t at) const {
    if (at + kCellsPerByte > cells_) at %= count_;
    const std::size_t i = at / 8;
    const std::uint32_t w = static_cast<std::uint32_t>(linear_[i] << 16 | linear_[i + 1] << 8 | linear_[i + 2]);
    return static_cast<std::uint16_t>(w >> (8 - at % 8));
  }
  // The byte whose clock and data cells start at `at`.
  std::uint8_t byte(std::size_t at) const {
    const std::uint16_t w = raw(at);
    return static_cast<std::uint8_t>(kDataCells[w >> 8] << 4 | kDataCells[w & 0xFF]);
  }

 private:
  std::size_t count_;
  std::size_t cells_ = 0;
  std::vector<std::uint8_t> linear_;
};

struct Mark {
  std::size_t at;  // the first cell of the mark byte, after its three syncs
  std::uint8_t value;
};

// Whether 16 cells are those of an A1 sync begun 0 to 7 cells before them.
bool syncTurned(std::uint64_t cells) {
  constexpr std::uint32_t kTwoSyncs = 0x44894489;
  for (int m = 0; m < 8; ++m) {
    if (cells == ((kTwoSyncs >> m) & 0xFFFF)) return true;
  }
  return false;
}

// Every mark whose syncs start within the turn, also one that runs over the index.
std::vector<Mark> marksOf(const CellReader& reader) {
  std::vector<Mark> marks;
  constexpr std::uint64_t kWindow = 0xFFFFFFFFFFFF;
  const std::size_t ends = std::min(reader.count() + 47, reader.cells());  // the last cell of such syncs
  std::uint64_t window = 0;
  for (std::size_t j = 0; j * 8 < ends; ++j) {
    window = (window << 8) | reader.linearByte(j);
    // Three syncs repeat every 16 cells: where they end in this byte, cells 7 to 31 of the
    // window match those 16 before them, and cells 7 to 22 are the sync turned by 0 to 7
    // cells. Most bytes of a track fail this at once.
    if ((((window ^ (window >> 16)) >> 7) & 0x1FFFFFF) != 0 || !syncTurned((window >> 7) & 0xFFFF)) continue;
    for (int k = 7; k >= 0; --k) {
      const std::size_t end = j * 8 + 7 - static_cast<std::size_t>(k);
      if (end < 47 || end >= ends || ((window >> k) & kWindow) != kThreeSyncs) continue;
      std::size_t at = end + 1;
      for (int more = 0; more < 4 && reader.raw(at) == kSyncA1; ++more) at += kCellsPerByte;
      if (!marks.empty() && marks.back().at == at) continue;  // a longer sync, seen already
      marks.push_back({at, reader.byte(at)});
    }
  }
  return marks;
}

// Better finds replace worse ones: a good sector, then one whose CRC fails, then none.
int rankOf(Status st) { return st == status::kOk ? 2 : st == status::kUncorrectableRead ? 1 : 0; }

}  // namespace

std::optional<MfmLayout> mfmLayoutOf(MediumShape shape) {
  if (shape.sectorBytes != 1024) return std::nullopt;
  if (shape.sectorsPerTrack == 10) return MfmLayout{10, 3, 116, 5, 12500, 500};
  if (shape.sectorsPerTrack == 5) return MfmLayout{5, 3, 116, 2, 6250, 250};
  return std::nullopt;
}

TrackCells encodeMfmTrack(const MfmLayout& layout, int cylinder, int head, std::span<const std::uint8_t> sectors,
                          std::span<const Status> statuses) {
  const std::size_t size = static_cast<std::size_t>(layout.sectorBytes());
  const std::size_t cells = static_cast<std::size_t>(layout.trackBytes) * kCellsPerByte;
  const std::size_t slotBytes = kSyncZeros + 4 + 6 + kGap2 + kSyncZeros + 4 + size + 2 + layout.gap3;
  const int n = layout.sectorsPerTrack;
  CellWriter w(cells);
  w.bytes(kGapByte, kGap4a);
  w.bytes(0x00, kSyncZeros);
  w.syncs(kSyncC2, false);
  w.byte(kIndexMark);
  w.bytes(kGapByte, kGap1);
  for (int place = 0; place < n; ++place) {
    const int index = ((place - cylinder * layout.skew) % n + n) % n;
    const std::size_t slotEnd = w.count() + slotBytes * kCellsPerByte;
    const Status st = static_cast<std::size_t>(index) < statuses.size() ? statuses[index] : status::kOk;
    const std::size_t from = static_cast<std::size_t>(index) * size;
    if ((st != status::kOk && st != status::kUncorrectableRead) || from + size > sectors.size()) {
      w.fillTo(slotEnd, kGapByte);
      continue;
    }
    const std::uint8_t id[] = {static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                               static_cast<std::uint8_t>(index + 1), static_cast<std::uint8_t>(layout.sizeCode)};
    std::uint16_t crc = crcOfMark(kIdMark);
    for (const std::uint8_t b : id) crc = crcStep(crc, b);
    w.bytes(0x00, kSyncZeros);
    w.syncs(kSyncA1, true);
    w.byte(kIdMark);
    w.bytes(id);
    w.byte(static_cast<std::uint8_t>(crc >> 8));
    w.byte(static_cast<std::uint8_t>(crc));
    w.bytes(kGapByte, kGap2);

    const std::span<const std::uint8_t> data = sectors.subspan(from, size);
    crc = crcOfMark(kDataMark);
    for (const std::uint8_t b : data) crc = crcStep(crc, b);
    if (st == status::kUncorrectableRead) crc = static_cast<std::uint16_t>(~crc);
    w.bytes(0x00, kSyncZeros);
    w.syncs(kSyncA1, true);
    w.byte(kDataMark);
    w.bytes(data);
    w.byte(static_cast<std::uint8_t>(crc >> 8));
    w.byte(static_cast<std::uint8_t>(crc));
    w.fillTo(slotEnd, kGapByte);
  }
  w.fillTo(cells, kGapByte);
  return w.take();
}

void decodeMfmTrack(const TrackCells& track, int cylinder, int head, int sizeCode, std::span<std::uint8_t> sectors,
                    std::span<Status> statuses) {
  const std::size_t size = sizeCode >= 0 && sizeCode <= 7 ? std::size_t{128} << sizeCode : 0;
  const std::size_t n = size == 0 ? 0 : std::min(statuses.size(), sectors.size() / size);
  std::fill(statuses.begin(), statuses.end(), status::kSectorNotFound);
  std::fill(sectors.begin(), sectors.end(), 0);
  // A sector found at the end of the turn reads on past it: the rest of its syncs, its ID, the
  // gap before its data mark and its data field.
  const CellReader reader(track, (128 + kDataMarkWindow + size) * kCellsPerByte);
  if (n == 0 || reader.count() == 0) return;
  const std::vector<Mark> marks = marksOf(reader);

  for (std::size_t k = 0; k < marks.size(); ++k) {
    if (marks[k].value != kIdMark) continue;
    const std::size_t at = marks[k].at;
    std::uint8_t id[6];
    std::uint16_t crc = crcOfMark(kIdMark);
    for (std::size_t i = 0; i < 6; ++i) {
      id[i] = reader.byte(at + kCellsPerByte * (1 + i));
      crc = crcStep(crc, id[i]);
    }
    if (id[0] != cylinder || id[1] != head || id[2] < 1 || id[2] > n) continue;
    const std::size_t index = id[2] - 1u;
    Status found = status::kSectorNotFound;
    std::vector<std::uint8_t> data;
    if (crc != 0) {
      found = status::kUncorrectableRead;
    } else if (id[3] == sizeCode) {
      // The data mark is the next mark, soon after the ID; the one after the last mark of the
      // turn is the first again.
      const bool last = k + 1 == marks.size();
      const Mark next = last ? Mark{marks[0].at + reader.count(), marks[0].value} : marks[k + 1];
      const std::size_t idEnd = at + 7 * kCellsPerByte;
      const std::size_t syncAt = next.at - 3 * kCellsPerByte;
      if (next.value == kDataMark && syncAt >= idEnd && syncAt - idEnd <= kDataMarkWindow * kCellsPerByte) {
        data.resize(size);
        crc = crcOfMark(kDataMark);
        for (std::size_t i = 0; i < size + 2; ++i) {
          const std::uint8_t b = reader.byte(next.at + kCellsPerByte * (1 + i));
          if (i < size) data[i] = b;
          crc = crcStep(crc, b);
        }
        found = crc == 0 ? status::kOk : status::kUncorrectableRead;
      }
    }
    if (rankOf(found) <= rankOf(statuses[index])) continue;
    statuses[index] = found;
    std::copy(data.begin(), data.end(), sectors.begin() + static_cast<std::ptrdiff_t>(index * size));
  }
}

}  // namespace tovix
