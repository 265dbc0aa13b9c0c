/*
 * Recognises raw CD sectors and serves their data parts as numbered blocks. The constructor checks
 * the offset and block size, takes the form from the first sectors and sizes a buffer for one
 * block's raw sectors. Each block read then fills that shared buffer, tests every sector in it
 * against the form and copies out only the data. Since the buffer is a member, two reads of one
 * object must not overlap in time.
 */
#include "floppy/raw_cd_blocks.h"

#include <algorithm>
#include <array>
#include <utility>

#include "floppy/in_place_blocks.h"

namespace tovix {
namespace {

constexpr std::array<std::uint8_t, 12> kSync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr int kModeByte = 15;          // after the sync and the three bytes of address
constexpr int kSubheader = 16;         // mode 2: file, channel, submode, coding; then a copy
constexpr int kSubheaderBytes = 4;
constexpr int kSubmode = 2;            // within the subheader
constexpr std::uint8_t kForm2 = 0x20;  // the submode's bit of form 2 (2324 bytes of data)

}  // namespace

std::optional<CdSectorForm> rawCdSectorForm(std::span<const std::uint8_t> sector) {
  // 24 bytes are asked for in mode 1 too, so the subheader bytes below can be read without another
  // size check.
  if (sector.size() < static_cast<std::size_t>(cdDataOffset(CdSectorForm::Mode2Form1))) return std::nullopt;
  if (!std::equal(kSync.begin(), kSync.end(), sector.begin())) return std::nullopt;
  if (sector[kModeByte] == 1) return CdSectorForm::Mode1;
  if (sector[kModeByte] != 2) return std::nullopt;
  const auto first = sector.subspan(kSubheader, kSubheaderBytes);
  const auto copy = sector.subspan(kSubheader + kSubheaderBytes, kSubheaderBytes);
  // The two copies must match before the form bit of the first is believed; a mismatch gives no
  // form, just as form 2 does.
  if (!std::equal(first.begin(), first.end(), copy.begin()) || (first[kSubmode] & kForm2) != 0) return std::nullopt;
  return CdSectorForm::Mode2Form1;
}

std::optional<CdSectorForm> rawCdSectorsOf(const DiskFile& file, std::uint64_t offsetBytes) {
  if (!file.isOpen() || offsetBytes >= file.bytes()) return std::nullopt;
  std::array<std::uint8_t, 2 * kRawCdSectorBytes> two{};
  if (file.readAt(offsetBytes, two) != status::kOk) return std::nullopt;
  const std::span<const std::uint8_t> both(two);
  const std::optional<CdSectorForm> form = rawCdSectorForm(both.first(kRawCdSectorBytes));
  // The second sector counts only when more than 24 bytes of it are there: with 2376 bytes or
  // fewer left, the first sector decides alone.
  const bool second = file.bytes() - offsetBytes > kRawCdSectorBytes + cdDataOffset(CdSectorForm::Mode2Form1);
  if (!form || (second && rawCdSectorForm(both.subspan(kRawCdSectorBytes)) != form)) return std::nullopt;
  return form;
}

// blockBytes_ is raised to at least 2048, so the check below must look at the parameter, which
// still has the caller's value.
RawCdBlocks::RawCdBlocks(DiskFile file, int blockBytes, std::uint64_t offsetBytes)
    : file_(std::move(file)), blockBytes_(std::max(blockBytes, kCdDataBytes)), offset_(offsetBytes) {
  why_ = offsetProblem(file_, offset_);
  if (!why_.empty()) return;
  if (blockBytes <= 0 || blockBytes % kCdDataBytes != 0) {
    why_ = file_.name() + ": blocks of " + std::to_string(blockBytes) + " bytes are no whole number of CD sectors";
    return;
  }
  const std::optional<CdSectorForm> form = rawCdSectorsOf(file_, offset_);
  if (!form) {
    why_ = file_.name() + ": no CD sectors of 2352 bytes in mode 1 or mode 2 form 1";
    return;
  }
  form_ = *form;
  const std::uint64_t bytes = file_.bytes() - offset_;
  const std::uint64_t rest = bytes % kRawCdSectorBytes;
  // A cut-off last sector counts once it reaches into its data: 5000 bytes in mode 1 are 2 sectors
  // and 296 bytes over, more than 16, so 3 sectors.
  sectors_ = bytes / kRawCdSectorBytes + (rest > static_cast<std::uint64_t>(cdDataOffset(form_)) ? 1 : 0);
  const auto perBlock = static_cast<std::uint64_t>(blockBytes_ / kCdDataBytes);
  blockCount_ = wholeBlocks(sectors_, static_cast<int>(perBlock));
  // readOne() gets the number of sectors per block back from this size, so the buffer must keep
  // it.
  raw_.resize(static_cast<std::size_t>(perBlock) * kRawCdSectorBytes);
}

Status RawCdBlocks::read(std::uint32_t block, std::span<std::uint8_t> data) {
  if (!isOpen()) return status::kSectorNotFound;
  return eachBlock(block, data, blockBytes_, blockCount_,
                   [this](std::uint32_t b, std::span<std::uint8_t> one) { return readOne(b, one); });
}

Status RawCdBlocks::readOne(std::uint32_t block, std::span<std::uint8_t> data) {
  const std::size_t perBlock = raw_.size() / kRawCdSectorBytes;
  // With blocks of 8192 bytes, block 3 starts at sector 12, which is 28224 bytes past the offset.
  const std::uint64_t first = static_cast<std::uint64_t>(block) * perBlock;
  Status result = file_.readAt(offset_ + first * kRawCdSectorBytes, raw_);
  for (std::size_t s = 0; s < perBlock; ++s) {
    const std::span<std::uint8_t> part = data.subspan(s * kCdDataBytes, kCdDataBytes);
    const std::span<const std::uint8_t> sector = std::span<const std::uint8_t>(raw_).subspan(s * kRawCdSectorBytes, kRawCdSectorBytes);
    // The sectors past the last one of a short image fill its last block with zeros.
    const bool present = first + s < sectors_;
    if (result == status::kOk && present && rawCdSectorForm(sector) == form_) {
      std::copy_n(sector.begin() + cdDataOffset(form_), kCdDataBytes, part.begin());
      continue;
    }
    // Zeros replace whatever could not be taken from the file. Once result is an error, the later
    // parts are zeroed too: if the second of four sectors is bad, only the first part keeps its
    // data. Sectors past the end leave the status as it was.
    std::fill(part.begin(), part.end(), 0);
    if (present && result == status::kOk) result = status::kUncorrectableRead;
  }
  return result;
}

}  // namespace tovix
