// The diskette status byte that every floppy operation returns, 0 on success, and its words.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/report.h"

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

// The message for a status code, "" for 0 and for every code without one.
std::string_view statusMessage(int err);

// Writes the message of `err` to standard output, in both forms; whether to call it in the
// log form is the caller's decision. Codes without a message write nothing.
void help(Report& report, int err);

}  // namespace tovix
