// The diskette status byte that every floppy operation returns, 0 on success. The codes are
// those a PC's diskette service gives; their words are the shell's.
#pragma once

#include <cstdint>

namespace tovix {

using Status = std::uint8_t;

namespace status {
constexpr Status kOk = 0x00;
constexpr Status kInvalidCommand = 0x01;
constexpr Status kAddressMarkNotFound = 0x02;
constexpr Status kWriteProtected = 0x03;
constexpr Status kSectorNotFound = 0x04;
constexpr Status kDiskChanged = 0x06;
constexpr Status kBadParameterTable = 0x07;
constexpr Status kUncorrectableRead = 0x10;
constexpr Status kTimeOut = 0x80;
constexpr Status kNotReady = 0xAA;
constexpr Status kWriteFault = 0xCC;
}  // namespace status

}  // namespace tovix
