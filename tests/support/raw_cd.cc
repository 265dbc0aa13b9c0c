/*
 * Wraps plain data into raw CD sectors and unwraps it again. Both directions take the place of the
 * data from cdDataOffset, so one undoes the other, except that a short last sector comes back
 * padded with zeros.
 */
#include "support/raw_cd.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tovix::testing {
namespace {

// Two decimal digits, one a nibble: 74 becomes 74h. Holds for 0 to 99.
std::uint8_t bcd(unsigned value) { return static_cast<std::uint8_t>((value / 10) << 4 | value % 10); }

}  // namespace

std::vector<std::uint8_t> rawCdSectors(const std::vector<std::uint8_t>& data, CdSectorForm form) {
  std::vector<std::uint8_t> raw;
  const std::size_t offset = static_cast<std::size_t>(cdDataOffset(form));
  for (std::size_t at = 0, lba = 0; at < data.size(); at += kCdDataBytes, ++lba) {
    std::vector<std::uint8_t> sector(kRawCdSectorBytes, 0);
    // The sync is 00, ten FF, 00; the zeros at bytes 0 and 11 are there from the fill.
    std::fill(sector.begin() + 1, sector.begin() + 11, 0xFF);
    // 75 frames a second: sector 0 is frame 150, address 00:02:00, and sector 4350 is frame 4500,
    // address 01:00:00.
    const std::size_t frame = lba + 150;
    sector[12] = bcd(static_cast<unsigned>(frame / 75 / 60));
    sector[13] = bcd(static_cast<unsigned>(frame / 75 % 60));
    sector[14] = bcd(static_cast<unsigned>(frame % 75));
    sector[15] = form == CdSectorForm::Mode1 ? 1 : 2;
    // The subheader is four bytes written twice from byte 16; its third byte, at 18 and 22, is the
    // submode.
    if (form == CdSectorForm::Mode2Form1) sector[18] = sector[22] = 0x08;  // a data sector
    const std::size_t count = std::min<std::size_t>(kCdDataBytes, data.size() - at);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), count, sector.begin() + static_cast<std::ptrdiff_t>(offset));
    raw.insert(raw.end(), sector.begin(), sector.end());
  }
  return raw;
}

std::vector<std::uint8_t> dataOfRawCdSectors(const std::vector<std::uint8_t>& raw, CdSectorForm form) {
  std::vector<std::uint8_t> data;
  const auto offset = static_cast<std::ptrdiff_t>(cdDataOffset(form));
  // A piece shorter than a raw sector at the end is left out.
  for (std::size_t at = 0; at + kRawCdSectorBytes <= raw.size(); at += kRawCdSectorBytes) {
    const auto from = raw.begin() + static_cast<std::ptrdiff_t>(at) + offset;
    data.insert(data.end(), from, from + kCdDataBytes);
  }
  return data;
}

std::string plainCd() { return std::string(TOVIX_TEST_HARD_DISKS) + "/s3000_cd.img"; }

std::vector<std::uint8_t> allBlocks(NumberedBlocks& disk) {
  const auto size = static_cast<std::size_t>(disk.blockBytes());
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(disk.blockCount()) * size);
  for (std::uint32_t b = 0; b < disk.blockCount(); ++b) {
    // EXPECT and not ASSERT, which cannot stand in a function that returns a value; after a
    // failure the loop goes on to the next block.
    EXPECT_EQ(disk.read(b, std::span(bytes).subspan(b * size, size)), status::kOk) << "block " << b;
  }
  return bytes;
}

}  // namespace tovix::testing
