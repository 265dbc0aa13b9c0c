// CD images of raw 2352-byte sectors made from the data of their sectors, as a CD writer lays
// them down, for the tests of the face that reads them.
#pragma once

#include <cstdint>
#include <vector>

#include "floppy/raw_cd_blocks.h"

namespace tovix::testing {

// The raw sectors of `data`, 2048 bytes a sector (the last filled with zeros): the sync, the
// address (minute, second, frame, 150 frames in), the mode, in mode 2 the subheader of a data
// sector of form 1 twice, the data, and zeros for the error detection and correction.
std::vector<std::uint8_t> rawCdSectors(const std::vector<std::uint8_t>& data, CdSectorForm form);

// The data of raw sectors of that form, back.
std::vector<std::uint8_t> dataOfRawCdSectors(const std::vector<std::uint8_t>& raw, CdSectorForm form);

}  // namespace tovix::testing
