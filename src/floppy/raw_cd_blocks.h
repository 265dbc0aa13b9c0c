// A CD image of raw 2352-byte sectors (a `.bin`): each sector holds 12 bytes of sync, a 4-byte
// header of address and mode, then in mode 1 its 2048 bytes of data and 288 of error detection
// and correction; in mode 2 form 1 an 8-byte subheader comes before the data and 280 bytes
// after. This face answers blocks of whole data parts (8192 bytes: 4 sectors) and reads each
// sector in place, its sync and mode checked, the error correction left as it is. Such a file is
// told from its bytes, never from its name; a CD is only read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "floppy/disk_file.h"
#include "floppy/numbered_blocks.h"

namespace tovix {

constexpr int kRawCdSectorBytes = 2352;
constexpr int kCdDataBytes = 2048;

// The sectors of 2048 bytes of data this face reads.
enum class CdSectorForm { Mode1, Mode2Form1 };

// Where the data of a sector of that form begin: after the header, and in mode 2 its subheader.
constexpr int cdDataOffset(CdSectorForm form) { return form == CdSectorForm::Mode1 ? 16 : 24; }

// The form of one raw sector from its first 24 bytes (or more): the sync pattern, the mode
// byte and, in mode 2, the subheader's two copies agreeing on form 1. None for anything else:
// too few bytes, another mode, form 2, or no sector of a CD at all.
std::optional<CdSectorForm> rawCdSectorForm(std::span<const std::uint8_t> sector);

// The form of the raw sectors `file` holds from `offsetBytes` on: its first sector, and its
// second when it has one, of the same form. None when they are no such sectors.
std::optional<CdSectorForm> rawCdSectorsOf(const DiskFile& file, std::uint64_t offsetBytes = 0);

class RawCdBlocks : public NumberedBlocks {
 public:
  // `blockBytes` is a whole number of data parts. A file that holds no raw sectors there, or an
  // offset at or past its end, leaves it not open, with why().
  RawCdBlocks(DiskFile file, int blockBytes, std::uint64_t offsetBytes = 0);

  bool isOpen() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  CdSectorForm form() const { return form_; }
  std::uint64_t sectorCount() const { return sectors_; }

  int blockBytes() const override { return blockBytes_; }
  std::uint32_t blockCount() const override { return blockCount_; }
  std::uint64_t bytesHeld() const override { return sectors_ * kCdDataBytes; }
  // A sector whose sync or mode is not that of the first is an uncorrectable read of its block.
  Status read(std::uint32_t block, std::span<std::uint8_t> data) override;

 private:
  Status readOne(std::uint32_t block, std::span<std::uint8_t> data);

  DiskFile file_;
  int blockBytes_;
  std::uint64_t offset_;
  CdSectorForm form_ = CdSectorForm::Mode1;
  std::uint64_t sectors_ = 0;  // that hold at least the start of their data
  std::uint32_t blockCount_ = 0;
  std::vector<std::uint8_t> raw_;  // the raw sectors of one block
  std::string why_;
};

}  // namespace tovix
