#include "floppy/mfm_track.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "floppy/cell_words.h"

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

// CRC-16/CCITT a byte at a time, worked out rather than looked up.
constexpr std::uint16_t crcStep(std::uint16_t crc, std::uint8_t byte) {
  unsigned x = (crc >> 8 ^ byte) & 0xFF;
  x ^= x >> 4;
  return static_cast<std::uint16_t>(crc << 8 ^ x << 12 ^ x << 5 ^ x);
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

// The 64 cells of 4 bytes whose last bit before them is `last`: each data bit after a clock
// cell that is set only between two zero bits.
std::uint64_t mfmCells(std::uint32_t bytes, std::uint64_t last) {
  std::uint64_t d = bytes;  // each data bit i goes to cell bit 2i
  d = (d | d << 16) & 0x0000FFFF0000FFFF;
  d = (d | d << 8) & 0x00FF00FF00FF00FF;
  d = (d | d << 4) & 0x0F0F0F0F0F0F0F0F;
  d = (d | d << 2) & 0x3333333333333333;
  d = (d | d << 1) & 0x5555555555555555;
  return d | (~(d << 1 | d >> 1 | last << 63) & 0xAAAAAAAAAAAAAAAA);
}

// The data bits of 64 cells: the 4 bytes they hold.
std::uint32_t dataOf(std::uint64_t cells) {
  std::uint64_t d = cells & 0x5555555555555555;
  d = (d | d >> 1) & 0x3333333333333333;
  d = (d | d >> 2) & 0x0F0F0F0F0F0F0F0F;
  d = (d | d >> 4) & 0x00FF00FF00FF00FF;
  d = (d | d >> 8) & 0x0000FFFF0000FFFF;
  return static_cast<std::uint32_t>(d | d >> 16);
}

// The CRC of 8 bytes from a CRC of 0: kCrcTables[k][b] is that of byte b followed by k zero bytes.
constexpr std::array<std::array<std::uint16_t, 256>, 8> kCrcTables = [] {
  std::array<std::array<std::uint16_t, 256>, 8> tables{};
  for (unsigned b = 0; b < 256; ++b) tables[0][b] = crcStep(0, static_cast<std::uint8_t>(b));
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (unsigned b = 0; b < 256; ++b) tables[k][b] = crcStep(tables[k - 1][b], 0);
  }
  return tables;
}();

// The CRC carried over `n` bytes, 8 of them at a time from a copy: the CRC so far goes into the
// first two, and each byte adds what it gives with as many zero bytes after it as follow it.
std::uint16_t crcOf(std::uint16_t crc, const std::uint8_t* bytes, std::size_t n) {
  const std::uint8_t* at = bytes;
  for (std::size_t left = n / 8; left != 0; --left, at += 8) {
    std::uint8_t e[8];
    std::memcpy(e, at, sizeof e);
    crc = static_cast<std::uint16_t>(
        kCrcTables[7][e[0] ^ (crc >> 8)] ^ kCrcTables[6][e[1] ^ (crc & 0xFF)] ^ kCrcTables[5][e[2]] ^
        kCrcTables[4][e[3]] ^ kCrcTables[3][e[4]] ^ kCrcTables[2][e[5]] ^ kCrcTables[1][e[6]] ^ kCrcTables[0][e[7]]);
  }
  for (std::size_t i = 0; i < n % 8; ++i) crc = crcStep(crc, at[i]);
  return crc;
}

// MFM bytes of 16 cells each into a track side of a whole number of them; those that do not
// fit are left out.
class CellWriter {
 public:
  explicit CellWriter(std::size_t cells) { track_.bytes.assign(cells / kCellsPerByte * 2, 0); }

  std::size_t count() const { return at_ * 8; }

  void byte(std::uint8_t value) {
    put(static_cast<std::uint16_t>(kMfmCells[value] | clockAfter(last_, value)));
    last_ = (value & 1) != 0;
  }
  // After the first, every byte of a run has the same cells.
  void bytes(std::uint8_t value, std::size_t n) {
    if (n == 0) return;
    byte(value);
    std::size_t room = std::min(n - 1, (track_.bytes.size() - at_) / 2) * 2;
    if (room == 0) return;
    std::uint8_t* to = track_.bytes.data() + at_;
    const std::uint16_t cells = static_cast<std::uint16_t>(kMfmCells[value] | clockAfter((value & 1) != 0, value));
    to[0] = static_cast<std::uint8_t>(cells >> 8);
    to[1] = static_cast<std::uint8_t>(cells);
    for (std::size_t done = 2; done < room; done *= 2) std::copy_n(to, std::min(done, room - done), to + done);
    at_ += room;
  }
  void bytes(std::span<const std::uint8_t> values) {
    if (values.empty()) return;
    const std::size_t n = std::min(values.size(), (track_.bytes.size() - at_) / 2);
    // 16 bytes at a time, from a copy into one.
    const std::uint8_t* from = values.data();
    std::uint8_t* to = track_.bytes.data() + at_;
    std::uint64_t last = last_ ? 1 : 0;
    for (std::size_t left = n / 16; left != 0; --left, from += 16, to += 32) {
      std::uint8_t in[16];
      std::memcpy(in, from, sizeof in);
      std::uint64_t out[4];
      for (std::size_t k = 0; k < 4; ++k) {
        const std::uint32_t four =
            static_cast<std::uint32_t>(in[4 * k] << 24 | in[4 * k + 1] << 16 | in[4 * k + 2] << 8 | in[4 * k + 3]);
        out[k] = cellOrder(mfmCells(four, last));
        last = four & 1;
      }
      std::memcpy(to, out, sizeof out);
    }
    at_ += n / 16 * 32;
    last_ = last != 0;
    for (std::size_t i = n / 16 * 16; i < n; ++i) byte(values[i]);
    last_ = (values.back() & 1) != 0;
  }
  void syncs(std::uint16_t cells, bool lastBit) {
    for (int i = 0; i < 3; ++i) put(cells);
    last_ = lastBit;
  }
  void fillTo(std::size_t cells, std::uint8_t value) {
    const std::size_t to = std::min(cells, track_.bytes.size() * 8);
    if (count() < to) bytes(value, (to - count() + kCellsPerByte - 1) / kCellsPerByte);
  }
  TrackCells take() {
    track_.count = count();
    return std::move(track_);
  }

 private:
  // The clock cell before the top bit: set between two zero bits.
  static unsigned clockAfter(bool last, std::uint8_t value) { return !last && (value & 0x80) == 0 ? 0x8000u : 0u; }

  void put(std::uint16_t cells) {
    if (at_ + 2 > track_.bytes.size()) return;
    track_.bytes[at_] = static_cast<std::uint8_t>(cells >> 8);
    track_.bytes[at_ + 1] = static_cast<std::uint8_t>(cells);
    at_ += 2;
  }

  TrackCells track_;
  std::size_t at_ = 0;  // bytes of the track written
  bool last_ = false;
};

// Zeros after the cells of a reader, for the loads of 16 and 40 bytes that run past them.
constexpr std::size_t kSlack = 48;

// The 64 cells from cell `shift` (0 to 7) of the bytes from `p`, 16 of which are read.
std::uint64_t cellsFrom(const std::uint8_t* p, unsigned shift) {
  std::uint64_t w[2];
  std::memcpy(w, p, sizeof w);
  return cellOrder(w[0]) << shift | (cellOrder(w[1]) >> 1) >> (63 - shift);
}

// The cells of one turn and, after them, `reach` more from the start again: a field that runs
// over the index reads on.
class CellReader {
 public:
  CellReader(const TrackCells& track, std::size_t reach) : count_(std::min(track.count, track.bytes.size() * 8)) {
    if (count_ == 0) return;
    cells_ = count_ + std::max<std::size_t>(reach, kCellsPerByte);
    const std::size_t used = (cells_ + 7) / 8;
    linear_.assign(used + kSlack, 0);
    std::uint8_t* out = linear_.data();
    if (count_ % 8 == 0) {
      // The turn, then its start again for the reach.
      const std::size_t turn = count_ / 8;
      for (std::size_t i = 0; i < used; i += turn) std::copy_n(track.bytes.begin(), std::min(turn, used - i), out + i);
    } else {
      // The whole bytes of the turn, then cells one by one up to a byte boundary past the least
      // repeat of it that is 72 cells or more; from there on each byte is that repeat back,
      // far enough back to be whole already when 8 bytes are made at a time.
      const std::size_t whole = count_ / 8;
      std::copy_n(track.bytes.begin(), whole, out);
      const std::size_t repeat = count_ * ((72 + count_ - 1) / count_);
      const std::size_t back = (repeat + 7) / 8;
      const std::size_t byCell = std::min(back, used);
      for (std::size_t i = whole * 8; i < byCell * 8; ++i) {
        const std::size_t from = i % count_;
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (i % 8));
        const bool on = ((track.bytes[from / 8] >> (7 - from % 8)) & 1) != 0;
        out[i / 8] = static_cast<std::uint8_t>(on ? out[i / 8] | bit : out[i / 8] & ~bit);
      }
      const unsigned shift = static_cast<unsigned>(back * 8 - repeat);
      for (std::size_t k = byCell; k < used; k += 8) storeCells(out + k, cellsFrom(out + (k - back), shift));
      std::fill(linear_.begin() + static_cast<std::ptrdiff_t>(used), linear_.end(), 0);
    }
  }

  std::size_t count() const { return count_; }
  std::size_t cells() const { return cells_; }
  const std::uint8_t* linear() const { return linear_.data(); }

  // 64 cells from `at`, which lies within the cells.
  std::uint64_t cells64(std::size_t at) const {
    return cellsFrom(linear_.data() + at / 8, static_cast<unsigned>(at % 8));
  }
  // 16 cells from `at`; past the reach the track goes round once more.
  std::uint16_t raw(std::size_t at) const {
    if (at + kCellsPerByte > cells_) at %= count_;
    return static_cast<std::uint16_t>(cells64(at) >> 48);
  }
  // The byte whose clock and data cells start at `at`.
  std::uint8_t byte(std::size_t at) const {
    const std::uint16_t w = raw(at);
    return static_cast<std::uint8_t>(kDataCells[w >> 8] << 4 | kDataCells[w & 0xFF]);
  }
  // The `n` bytes from `at` on, as many calls of byte() would give them: 16 at a time from a
  // copy of their cells into one.
  void bytes(std::size_t at, std::size_t n, std::uint8_t* out) const {
    if (at + n * kCellsPerByte > cells_) at %= count_;
    std::size_t done = 0;
    if (at + n * kCellsPerByte <= cells_) {
      const std::uint8_t* from = linear_.data() + at / 8;
      const unsigned shift = static_cast<unsigned>(at % 8);
      std::uint8_t* to = out;
      for (std::size_t left = n / 16; left != 0; --left, from += 32, to += 16) {
        std::uint64_t w[5];
        std::memcpy(w, from, sizeof w);
        std::uint8_t got[16];
        for (std::size_t k = 0; k < 4; ++k) {
          const std::uint64_t cells = cellOrder(w[k]) << shift | (cellOrder(w[k + 1]) >> 1) >> (63 - shift);
          const std::uint32_t four = dataOf(cells);
          for (std::size_t b = 0; b < 4; ++b) got[4 * k + b] = static_cast<std::uint8_t>(four >> (24 - 8 * b));
        }
        std::memcpy(to, got, sizeof got);
      }
      done = n / 16 * 16;
    }
    for (std::size_t i = done; i < n; ++i) out[i] = byte(at + i * kCellsPerByte);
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

// Of the 4 lanes of 16 cells in a word, those that are zero: the top cell of each such lane set.
std::uint64_t zeroLanes(std::uint64_t x) {
  constexpr std::uint64_t kLow = 0x7FFF7FFF7FFF7FFF;
  return ~(((x & kLow) + kLow) | x | kLow);
}

// The cells set in each lane of 16.
std::uint64_t laneCounts(std::uint64_t x) {
  x -= x >> 1 & 0x5555555555555555;
  x = (x & 0x3333333333333333) + (x >> 2 & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return (x + (x >> 8)) & 0x00FF00FF00FF00FF;
}

// The 16 cells that begin 0 to 15 cells into an A1 sync followed by another, 4 to a word.
constexpr std::array<std::uint64_t, 4> kSyncTurns = [] {
  std::array<std::uint64_t, 4> turns{};
  constexpr std::uint32_t kTwoSyncs = 0x44894489;
  for (unsigned m = 0; m < 16; ++m) {
    turns[m / 4] |= std::uint64_t{(kTwoSyncs >> (16 - m)) & 0xFFFF} << (48 - 16 * (m % 4));
  }
  return turns;
}();

// How many cells into an A1 sync 16 cells begin, or -1 when they are in none of its places.
int syncPhase(std::uint16_t cells) {
  const std::uint64_t all = cells * std::uint64_t{0x0001000100010001};
  for (std::size_t i = 0; i < kSyncTurns.size(); ++i) {
    const std::uint64_t z = zeroLanes(all ^ kSyncTurns[i]);
    if (z != 0) return static_cast<int>(4 * i) + std::countl_zero(z) / 16;
  }
  return -1;
}

// Every mark whose syncs start within the turn, also one that runs over the index. Three syncs
// hold, at some even byte, two lanes of 16 cells 16 cells apart, alike and with 5 cells set, as
// few other cells do: the track is passed over 32 bytes at a time for such lanes, and only where
// one is a place in a sync are the syncs looked for, at the one end that place gives.
std::vector<Mark> marksOf(const CellReader& reader) {
  std::vector<Mark> marks;
  const std::size_t ends = std::min(reader.count() + 47, reader.cells());  // the last cell of such syncs
  if (ends <= 47) return marks;
  // The two lanes begin in the first whole byte of the syncs or in the one after it.
  const std::size_t lanes = (ends - 41) / 8 + 2;
  const std::uint8_t* block = reader.linear();
  for (std::size_t j = 0; j < lanes; j += 32, block += 32) {
    std::uint64_t w[5];
    std::memcpy(w, block, sizeof w);
    for (std::uint64_t& x : w) x = cellOrder(x);
    std::uint64_t hits[4];
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint64_t next = w[i] << 16 | w[i + 1] >> 48;
      hits[i] = zeroLanes(w[i] ^ next) & zeroLanes(laneCounts(w[i]) ^ 0x0005000500050005);
      any |= hits[i];
    }
    if (any == 0) continue;
    for (std::size_t i = 0; i < 4; ++i) {
      for (std::uint64_t left = hits[i]; left != 0;) {
        const int lane = std::countl_zero(left) / 16;
        left &= ~(std::uint64_t{0x8000} << (48 - 16 * lane));
        const int phase = syncPhase(static_cast<std::uint16_t>(w[i] >> (48 - 16 * lane)));
        if (phase < 0) continue;
        const std::size_t end = (j + 8 * i + 2 * static_cast<std::size_t>(lane)) * 8 + 47 - static_cast<std::size_t>(phase);
        if (end < 47 || end >= ends || reader.cells64(end - 47) >> 16 != kThreeSyncs) continue;
        std::size_t at = end + 1;
        for (int more = 0; more < 4 && reader.raw(at) == kSyncA1; ++more) at += kCellsPerByte;
        if (!marks.empty() && marks.back().at == at) continue;  // a longer sync, seen already
        marks.push_back({at, reader.byte(at)});
      }
    }
  }
  return marks;
}

// A field as a controller writes it: zeros, the sync, the mark, the bytes and their CRC, turned
// over when the field is to read back with a CRC error.
void putField(CellWriter& w, std::uint8_t mark, std::span<const std::uint8_t> bytes, bool badCrc) {
  std::uint16_t crc = crcOf(crcOfMark(mark), bytes.data(), bytes.size());
  if (badCrc) crc = static_cast<std::uint16_t>(~crc);
  w.bytes(0x00, kSyncZeros);
  w.syncs(kSyncA1, true);
  w.byte(mark);
  w.bytes(bytes);
  w.byte(static_cast<std::uint8_t>(crc >> 8));
  w.byte(static_cast<std::uint8_t>(crc));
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
    putField(w, kIdMark, id, false);
    w.bytes(kGapByte, kGap2);
    putField(w, kDataMark, sectors.subspan(from, size), st == status::kUncorrectableRead);
    w.fillTo(slotEnd, kGapByte);
  }
  w.fillTo(cells, kGapByte);
  return w.take();
}

bool OtherSizeIds::any() const {
  return std::any_of(count.begin(), count.end(), [](int n) { return n != 0; });
}

void decodeMfmTrack(const TrackCells& track, int cylinder, int head, int sizeCode, std::span<std::uint8_t> sectors,
                    std::span<Status> statuses, OtherSizeIds* others) {
  const std::size_t size = sizeCode >= 0 && sizeCode <= 7 ? std::size_t{128} << sizeCode : 0;
  const std::size_t n = size == 0 ? 0 : std::min(statuses.size(), sectors.size() / size);
  std::fill(statuses.begin(), statuses.end(), status::kSectorNotFound);
  std::fill(sectors.begin(), sectors.end(), 0);
  if (n == 0) return;
  // A sector found at the end of the turn reads on past it: the rest of its syncs, its ID, the
  // gap before its data mark and its data field.
  const CellReader reader(track, (128 + kDataMarkWindow + size) * kCellsPerByte);
  if (reader.count() == 0) return;
  const std::vector<Mark> marks = marksOf(reader);
  std::vector<std::uint8_t> aside;  // a data field read where one whose CRC failed lies already

  for (std::size_t k = 0; k < marks.size(); ++k) {
    if (marks[k].value != kIdMark) continue;
    const std::size_t at = marks[k].at;
    std::uint8_t id[6];
    reader.bytes(at + kCellsPerByte, sizeof id, id);
    std::uint16_t crc = crcOf(crcOfMark(kIdMark), id, sizeof id);
    if (others != nullptr && crc == 0 && id[3] != sizeCode && id[3] < others->count.size()) {
      ++others->count[id[3]];
      others->highest[id[3]] = std::max<int>(others->highest[id[3]], id[2]);
    }
    if (id[0] != cylinder || id[1] != head || id[2] < 1 || id[2] > n) continue;
    const std::size_t index = id[2] - 1u;
    if (rankOf(statuses[index]) == 2) continue;  // nothing found betters a good sector
    Status found = status::kSectorNotFound;
    bool readAside = false;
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
        // Straight into its place when nothing lies there yet, as a field read is found whatever
        // its CRC; aside when one whose CRC failed does, which only a good one replaces.
        readAside = statuses[index] != status::kSectorNotFound;
        if (readAside) aside.resize(size);
        std::uint8_t* into = readAside ? aside.data() : sectors.data() + index * size;
        std::uint8_t check[2];
        reader.bytes(next.at + kCellsPerByte, size, into);
        reader.bytes(next.at + kCellsPerByte * (1 + size), sizeof check, check);
        crc = crcOf(crcOf(crcOfMark(kDataMark), into, size), check, sizeof check);
        found = crc == 0 ? status::kOk : status::kUncorrectableRead;
      }
    }
    if (rankOf(found) <= rankOf(statuses[index])) continue;
    statuses[index] = found;
    if (readAside) std::copy(aside.begin(), aside.end(), sectors.begin() + static_cast<std::ptrdiff_t>(index * size));
  }
}

}  // namespace tovix
