// CD images of raw 2352-byte sectors made from the data of their sectors, as a CD writer lays
// them down, for the tests of the face that reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "floppy/numbered_blocks.h"
#include "floppy/raw_cd_blocks.h"

namespace tovix::testing {

// The raw sectors of `data`, 2048 bytes a sector (the last filled with zeros): the sync, the
// address (minute, second, frame, 150 frames in), the mode, in mode 2 the subheader of a data
// sector of form 1 twice, the data, and zeros for the error detection and correction.
std::vector<std::uint8_t> rawCdSectors(const std::vector<std::uint8_t>& data, CdSectorForm form);

// The data of raw sectors of that form, back.
std::vector<std::uint8_t> dataOfRawCdSectors(const std::vector<std::uint8_t>& raw, CdSectorForm form);

// The plain image of the test CD, its 8192-byte blocks the data of its sectors.
std::string plainCd();

// Every block of `disk` as one run of bytes, read one block at a time; a failed read fails the
// test at that block.
std::vector<std::uint8_t> allBlocks(NumberedBlocks& disk);

}  // namespace tovix::testing
