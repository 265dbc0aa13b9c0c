// The drive set-up and restore: the patched copy of the parameter table, the vector, and the
// words for a failing reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "floppy/diskette_service.h"
#include "floppy/drive_frame.h"
#include "support/captured_report.h"
#include "support/fake_drive.h"

namespace tovix {
namespace {

using testing::CapturedReport;
using testing::DriveCall;
using testing::FakeDrive;
using testing::Op;

// Runs setupDrive and restoreDrive against a diskette service backed by a fake drive, so the table
// in force, the interrupt vector and the resets can all be inspected. Set-up records the vector it
// finds in a DriveFrame and points the service at the table inside that frame; restore uses the
// same frame to put the vector back. The frame must therefore outlive the time between the two
// calls.
constexpr std::uint16_t kFoundOffset = 0x0105;

// The table in force before the run sits at an offset whose both bytes are non-zero, and
// every one of its sixteen bytes differs from the values the set-up puts in.
class DriveFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kParamTableBytes; ++i) {
      memory[kFoundOffset + i] = static_cast<std::uint8_t>(0x41 + 3 * i);
    }
    found = memory.data() + kFoundOffset;
    std::copy_n(found, kParamTableBytes, original.begin());
    // DOS function 25h with AL = 1Eh points the diskette parameter vector at DS:DX; here DS holds
    // a host pointer to the start of the buffer instead of a segment number.
    port.reg.ah = 0x25;
    port.reg.al = 0x1E;
    port.sreg.ds = memory.data();
    // 0x0105 splits into DH = 01 and DL = 05, so swapping or dropping a half gives another
    // address.
    port.reg.dh = kFoundOffset >> 8;
    port.reg.dl = kFoundOffset & 0xFF;
    port.int21();
    // A fatal failure here keeps the test body from running on a wrong starting table.
    ASSERT_EQ(service.parameterTable(), found);
  }

  // Function 35h returns the vector in ES:BX. Reading the halves apart shows a changed split that
  // still adds up to the same address, which parameterTable() cannot show.
  void getVector(std::uint8_t*& segment, std::uint16_t& offset) {
    port.reg.ah = 0x35;
    port.reg.al = 0x1E;
    port.int21();
    segment = port.sreg.es;
    offset = port.reg.bx;
  }

  std::array<std::uint8_t, 0x200> memory{};
  std::uint8_t* found = nullptr;
  std::array<std::uint8_t, kParamTableBytes> original{};
  // Declared before the service, which keeps a pointer to it, as the port is built on the service.
  FakeDrive driveB;
  DisketteService service{nullptr, &driveB};
  BiosPort port{service};
  DriveFrame frame;
};

TEST_F(DriveFrameTest, InstallsAPatchedCopyAndRestoresTheTableFound) {
  CapturedReport report;
  ASSERT_EQ(setupDrive(port, frame, 1, 10, report), 0);

  // Only bytes 3, 4 and 8 may change; byte 3 is the sector size code, and 3 means 128 << 3 = 1024
  // bytes.
  std::array<std::uint8_t, kParamTableBytes> expected = original;
  expected[3] = 3;
  expected[4] = 10;
  expected[8] = 0;
  const std::uint8_t* installed = service.parameterTable();
  EXPECT_EQ(installed, frame.param.data());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), installed));
  EXPECT_TRUE(std::equal(original.begin(), original.end(), found)) << "the table found is left as it was";
  EXPECT_EQ(frame.oldseg, memory.data());
  EXPECT_EQ(frame.oldofs, kFoundOffset);
  ASSERT_EQ(driveB.calls().size(), 1u);
  EXPECT_EQ(driveB.calls()[0].op, Op::Reset);

  ASSERT_EQ(restoreDrive(port, frame, 1, report), 0);
  std::uint8_t* segment = nullptr;
  std::uint16_t offset = 0;
  getVector(segment, offset);
  EXPECT_EQ(segment, memory.data());
  EXPECT_EQ(offset, kFoundOffset);
  EXPECT_EQ(service.parameterTable(), found);
  ASSERT_EQ(driveB.calls().size(), 2u);
  EXPECT_EQ(driveB.calls()[1].op, Op::Reset);
  EXPECT_EQ(report.out, "");
}

TEST(DriveFrameOwnTable, PatchesTheServicesDefaultTable) {
  FakeDrive drive;
  DisketteService service(&drive, nullptr);
  BiosPort port{service};
  DriveFrame frame;
  CapturedReport report;
  const std::uint8_t* before = service.parameterTable();
  setupDrive(port, frame, 0, 10, report);
  const std::array<std::uint8_t, kParamTableBytes> expected{
      0xDF, 0x02, 0x25, 0x03, 0x0A, 0x1B, 0xFF, 0x6C, 0x00, 0x0F, 0x08, 0, 0, 0, 0, 0};
  EXPECT_EQ(frame.param, expected);
  restoreDrive(port, frame, 0, report);
  EXPECT_EQ(service.parameterTable(), before);
}

TEST_F(DriveFrameTest, FailingResetIsReportedOnTheScreenOnlyAndTheRunGoesOn) {
  struct Case {
    bool logForm;
    Status atSetup, atRestore;
    std::string out;
  };
  // Statuses appear in upper-case hex without padding: 0x0C gives "Ch".
  const Case cases[] = {
      {false, 0x06, 0xAA, "\nError 6h setting up floppy!\n\nError AAh resettingfloppy!\n"},
      {false, 0x80, 0x00, "\nError 80h setting up floppy!\n"},
      {false, 0x00, 0x0C, "\nError Ch resettingfloppy!\n"},
      {true, 0x06, 0xAA, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "log form " << c.logForm << ", statuses "
                                      << int{c.atSetup} << " " << int{c.atRestore});
    FakeDrive drive;
    // Each rule answers one reset, in the order added. A status of 0 needs its rule too: without
    // it, 0x0C in the third case would meet the set-up.
    drive.answer({[](const DriveCall& call) { return call.op == Op::Reset; }, c.atSetup, 1});
    drive.answer({[](const DriveCall& call) { return call.op == Op::Reset; }, c.atRestore, 1});
    DisketteService own(nullptr, &drive);
    BiosPort p{own};
    DriveFrame f;
    CapturedReport report(c.logForm);

    EXPECT_EQ(setupDrive(p, f, 1, 10, report), c.atSetup);
    EXPECT_EQ(own.parameterTable(), f.param.data()) << "installed despite the failure";
    EXPECT_EQ(restoreDrive(p, f, 1, report), c.atRestore);
    EXPECT_EQ(own.parameterTable(), f.oldseg + f.oldofs) << "restored despite the failure";

    EXPECT_EQ(report.out, c.out);
    EXPECT_EQ(report.logText, "");
  }
}

}  // namespace
}  // namespace tovix
