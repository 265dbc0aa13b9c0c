// The floppy operations at the register boundary, and the emulated diskette service that
// answers them: what each call puts into the registers, what reaches the drive, and how the
// service follows the parameter table that vector 1Eh points at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "floppy/block_transfer.h"
#include "floppy/diskette_service.h"
#include "floppy/drive_frame.h"
#include "support/captured_report.h"
#include "support/fake_drive.h"

namespace tovix {
namespace {

using testing::CapturedReport;
using testing::FakeDrive;
using testing::Op;

// One int 13h call as the program made it: the registers before the service ran, the far
// pointer ES:BX, and for a format the address fields it pointed at (they live only during
// the call).
struct Int13Call {
  Registers reg;
  std::uint8_t* address;
  std::vector<std::uint8_t> fields;
};

// Stands between the program and the service and copies every int 13h request.
class RecordingBios : public Interrupts {
 public:
  explicit RecordingBios(Interrupts& inner) : inner_(inner) {}

  void int13(Registers& reg, SegmentRegisters& sreg) override {
    Int13Call call{reg, farPointer(sreg.es, reg.bx), {}};
    if (reg.ah == 0x05 && call.address != nullptr) {
      call.fields.assign(call.address, call.address + reg.al * kFormatTableBytes);
    }
    calls.push_back(std::move(call));
    inner_.int13(reg, sreg);
  }
  void int21(Registers& reg, SegmentRegisters& sreg) override { inner_.int21(reg, sreg); }
  Status flush(int drive) override { return inner_.flush(drive); }

  std::vector<Int13Call> calls;

 private:
  Interrupts& inner_;
};

// A fake drive that also keeps the address fields of each format and the size of the buffer
// each transfer was given.
class FieldRecordingDrive : public FakeDrive {
 public:
  using FakeDrive::FakeDrive;

  Status read(SectorAddress at, int count, const MediaParams& media,
              std::span<std::uint8_t> data) override {
    bufferBytes.push_back(data.size());
    return FakeDrive::read(at, count, media, data);
  }
  Status write(SectorAddress at, int count, const MediaParams& media,
               std::span<const std::uint8_t> data) override {
    bufferBytes.push_back(data.size());
    return FakeDrive::write(at, count, media, data);
  }
  Status formatTrack(int cylinder, int head, std::span<const FormatTable> fields,
                     const MediaParams& media) override {
    formats.emplace_back(fields.begin(), fields.end());
    return FakeDrive::formatTrack(cylinder, head, fields, media);
  }

  std::vector<std::vector<FormatTable>> formats;
  std::vector<std::size_t> bufferBytes;
};

std::uint8_t patternByte(int block, int i) { return static_cast<std::uint8_t>(block * 31 + i * 7 + 1); }

// Drive A holds a high-density disk, drive B a double-density one; the table is installed as
// the program installs it.
class FloppyService : public ::testing::Test {
 protected:
  void SetUp() override {
    setupDrive(port, frame, 0, kHighDensity, report);
    bios.calls.clear();
  }

  FieldRecordingDrive& driveFor(int drv) { return drv == 0 ? hd : dd; }

  FieldRecordingDrive hd{kHighDensity};
  FieldRecordingDrive dd{kDoubleDensity};
  DisketteService service{&hd, &dd};
  RecordingBios bios{service};
  BiosPort port{bios};
  DriveFrame frame;
  CapturedReport report;
};

struct TransferCase {
  int drv, dens, blk, secs;
  int cylinder, head, sector;
};

// Drive 0 carries the high-density cases and drive 1 the double-density ones, so that a wrong
// DL reaches the wrong disk.
constexpr TransferCase kTransfers[] = {
    {0, 10, 0, 1, 0, 0, 1},     {0, 10, 9, 1, 0, 0, 10},   {0, 10, 10, 1, 0, 1, 1},
    {0, 10, 5, 5, 0, 0, 6},     {0, 10, 20, 2, 1, 0, 1},   {0, 10, 1598, 2, 79, 1, 9},
    {0, 10, 1599, 1, 79, 1, 10}, {1, 5, 0, 3, 0, 0, 1},    {1, 5, 4, 1, 0, 0, 5},
    {1, 5, 5, 5, 0, 1, 1},      {1, 5, 9, 1, 0, 1, 5},     {1, 5, 799, 1, 79, 1, 5},
};

TEST_F(FloppyService, ReadPassesTheBlockAddressAndFillsTheBuffer) {
  for (const TransferCase& c : kTransfers) {
    SCOPED_TRACE(::testing::Message() << "block " << c.blk << " dens " << c.dens);
    FieldRecordingDrive& disk = driveFor(c.drv);
    for (int b = c.blk; b < c.blk + c.secs; ++b) {
      for (int i = 0; i < kBlockSize; ++i) disk.block(b)[i] = patternByte(b, i);
    }
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.secs) * kBlockSize, 0);
    bios.calls.clear();

    ASSERT_EQ(diskread(port, c.drv, c.dens, c.blk, c.secs, buffer.data()), 0);

    ASSERT_EQ(bios.calls.size(), 1u);
    const Registers& reg = bios.calls[0].reg;
    EXPECT_EQ(reg.ah, 0x02);
    EXPECT_EQ(reg.al, c.secs);
    EXPECT_EQ(reg.ch, c.cylinder);
    EXPECT_EQ(reg.cl, c.sector);
    EXPECT_EQ(reg.dh, c.head);
    EXPECT_EQ(reg.dl, c.drv);
    EXPECT_EQ(bios.calls[0].address, buffer.data());
    for (int b = c.blk; b < c.blk + c.secs; ++b) {
      EXPECT_TRUE(std::equal(disk.block(b), disk.block(b) + kBlockSize,
                             buffer.begin() + (b - c.blk) * kBlockSize))
          << "block " << b;
    }
  }
}

TEST_F(FloppyService, WritePassesTheBlockAddressAndStoresTheBuffer) {
  for (const TransferCase& c : kTransfers) {
    SCOPED_TRACE(::testing::Message() << "block " << c.blk << " dens " << c.dens);
    FieldRecordingDrive& disk = driveFor(c.drv);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.secs) * kBlockSize);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      buffer[i] = patternByte(c.blk + static_cast<int>(i / kBlockSize), static_cast<int>(i));
    }
    const std::vector<std::uint8_t> before = disk.bytes();
    bios.calls.clear();

    ASSERT_EQ(diskwrite(port, c.drv, c.dens, c.blk, c.secs, buffer.data()), 0);

    ASSERT_EQ(bios.calls.size(), 1u);
    const Registers& reg = bios.calls[0].reg;
    EXPECT_EQ(reg.ah, 0x03);
    EXPECT_EQ(reg.al, c.secs);
    EXPECT_EQ(reg.ch, c.cylinder);
    EXPECT_EQ(reg.cl, c.sector);
    EXPECT_EQ(reg.dh, c.head);
    EXPECT_EQ(reg.dl, c.drv);
    EXPECT_EQ(bios.calls[0].address, buffer.data());
    EXPECT_EQ(disk.bufferBytes.back(), buffer.size());

    // Exactly the blocks of the transfer changed.
    const std::size_t first = static_cast<std::size_t>(c.blk) * kBlockSize;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), disk.bytes().begin() + first));
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + first, disk.bytes().begin()));
    EXPECT_TRUE(std::equal(before.begin() + first + buffer.size(), before.end(),
                           disk.bytes().begin() + first + buffer.size()));
  }
}

TEST_F(FloppyService, FormatLaysDownTenNumberedAddressFields) {
  ASSERT_EQ(diskfmt(port, 1, 1, 79), 0);

  ASSERT_EQ(bios.calls.size(), 1u);
  const Int13Call& call = bios.calls[0];
  EXPECT_EQ(call.reg.ah, 0x05);
  EXPECT_EQ(call.reg.al, 10);
  EXPECT_EQ(call.reg.ch, 79);
  EXPECT_EQ(call.reg.dh, 1);
  EXPECT_EQ(call.reg.dl, 1);
  std::vector<std::uint8_t> expected;
  for (int sec = 1; sec <= 10; ++sec) {
    expected.insert(expected.end(), {79, 1, static_cast<std::uint8_t>(sec), 3});
  }
  EXPECT_EQ(call.fields, expected);

  // What the drive is asked for: that track side, those fields, the installed fill byte.
  ASSERT_EQ(dd.formats.size(), 1u);
  ASSERT_EQ(dd.formats[0].size(), 10u);
  for (int i = 0; i < 10; ++i) {
    const FormatTable& f = dd.formats[0][i];
    EXPECT_EQ(f.trk, 79);
    EXPECT_EQ(f.sid, 1);
    EXPECT_EQ(f.sec, i + 1);
    EXPECT_EQ(f.len, 3);
  }
  const testing::DriveCall& got = dd.calls().back();
  EXPECT_EQ(got.op, Op::Format);
  EXPECT_EQ(got.at.cylinder, 79);
  EXPECT_EQ(got.at.head, 1);
  EXPECT_EQ(got.media.fillByte, 0);
  EXPECT_TRUE(hd.formats.empty());
}

TEST_F(FloppyService, DriveStatusComesBackUnchanged) {
  struct Case {
    Op op;
    Status answer;
  };
  const Case cases[] = {
      {Op::Read, 0x02}, {Op::Read, 0x04}, {Op::Read, 0x06}, {Op::Read, 0x80},
      {Op::Write, 0x03}, {Op::Write, 0x80}, {Op::Format, 0x06}, {Op::Format, 0xCC},
  };
  std::array<std::uint8_t, kBlockSize> buffer{};
  for (const Case& c : cases) {
    FakeDrive disk;
    disk.answer({[op = c.op](const testing::DriveCall& call) { return call.op == op; }, c.answer});
    DisketteService own(&disk, nullptr);
    BiosPort p{own};
    DriveFrame f;
    setupDrive(p, f, 0, kHighDensity, report);
    int got = 0;
    if (c.op == Op::Read) got = diskread(p, 0, 10, 12, 1, buffer.data());
    if (c.op == Op::Write) got = diskwrite(p, 0, 10, 12, 1, buffer.data());
    if (c.op == Op::Format) got = diskfmt(p, 0, 0, 0);
    EXPECT_EQ(got, c.answer) << "answer " << int{c.answer};
    EXPECT_EQ(disk.calls().size(), 2u) << "one reset and one call, no retry";
  }
}

TEST_F(FloppyService, DrivesWithoutADiskTimeOut) {
  DisketteService onlyB(nullptr, &dd);
  BiosPort p{onlyB};
  std::array<std::uint8_t, kBlockSize> buffer{};
  EXPECT_EQ(diskread(p, 0, 10, 0, 1, buffer.data()), 0x80);
  EXPECT_EQ(diskwrite(p, 0, 10, 0, 1, buffer.data()), 0x80);
  EXPECT_EQ(diskfmt(p, 0, 0, 0), 0x80);
  EXPECT_EQ(diskread(p, 2, 10, 0, 1, buffer.data()), 0x80);
  EXPECT_EQ(diskflush(p, 2), 0x80);
  EXPECT_TRUE(dd.calls().empty());
}

// Every transfer reads the table in force when it runs: switching the vector, or changing the
// table it points at, changes the next transfer.
TEST_F(FloppyService, EachTransferFollowsTheTableInForce) {
  std::array<std::uint8_t, kParamTableBytes> other = frame.param;
  other[kParamSizeCode] = 2;
  other[kParamFillByte] = 0xE5;
  std::array<std::uint8_t, kBlockSize> buffer{};

  ASSERT_EQ(diskread(port, 0, 10, 0, 1, buffer.data()), 0);
  EXPECT_EQ(hd.calls().back().media.sizeCode, 3);
  EXPECT_EQ(hd.bufferBytes.back(), 1024u);

  port.reg.ah = 0x25;
  port.reg.al = 0x1E;
  port.sreg.ds = other.data();
  port.reg.dh = 0;
  port.reg.dl = 0;
  port.int21();
  ASSERT_EQ(service.parameterTable(), other.data());

  // A 512-byte transfer on a disk of 1024-byte sectors: the medium has no such sector.
  EXPECT_EQ(diskread(port, 0, 10, 0, 1, buffer.data()), 0x04);
  EXPECT_EQ(hd.calls().back().media.sizeCode, 2);
  EXPECT_EQ(hd.bufferBytes.back(), 512u);

  // The table is read again at each call, not kept from the set-vector.
  other[kParamSizeCode] = 3;
  EXPECT_EQ(diskread(port, 0, 10, 0, 1, buffer.data()), 0);
  EXPECT_EQ(hd.bufferBytes.back(), 1024u);

  ASSERT_EQ(diskfmt(port, 0, 0, 3), 0);
  EXPECT_EQ(hd.calls().back().media.fillByte, 0xE5);
  EXPECT_TRUE(std::all_of(hd.block(60), hd.block(70), [](std::uint8_t b) { return b == 0xE5; }));
  other[kParamFillByte] = 0x00;
  std::fill(hd.block(70), hd.block(80), std::uint8_t{0xAA});
  ASSERT_EQ(diskfmt(port, 0, 1, 3), 0);
  EXPECT_EQ(hd.calls().back().media.fillByte, 0x00);
  EXPECT_TRUE(std::all_of(hd.block(70), hd.block(80), [](std::uint8_t b) { return b == 0x00; }));

  restoreDrive(port, frame, 0, report);  // back on the service's own table, 512-byte sectors
  EXPECT_EQ(diskread(port, 0, 10, 0, 1, buffer.data()), 0x04);
  EXPECT_EQ(hd.calls().back().media.sizeCode, 2);
}

TEST(DisketteServiceVector, StartsOnItsOwnTableAndKeepsTheAddressSet) {
  FakeDrive disk;
  DisketteService service(&disk, nullptr);
  Registers reg;
  SegmentRegisters sreg;

  reg.ah = 0x35;
  reg.al = 0x1E;
  service.int21(reg, sreg);
  const std::uint8_t* own = farPointer(sreg.es, reg.bx);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own, service.parameterTable());
  const std::uint8_t usual[] = {0xDF, 0x02, 0x25, 0x02, 0x12, 0x1B, 0xFF, 0x6C, 0xF6, 0x0F, 0x08};
  EXPECT_TRUE(std::equal(std::begin(usual), std::end(usual), own));

  // DS:DX with both halves of DX in use.
  std::array<std::uint8_t, 0x200> memory{};
  reg = {};
  sreg = {};
  reg.ah = 0x25;
  reg.al = 0x1E;
  sreg.ds = memory.data();
  reg.dh = 0x01;
  reg.dl = 0x05;
  service.int21(reg, sreg);
  EXPECT_EQ(service.parameterTable(), memory.data() + 0x105);

  reg = {};
  sreg = {};
  reg.ah = 0x35;
  reg.al = 0x1E;
  service.int21(reg, sreg);
  EXPECT_EQ(sreg.es, memory.data());
  EXPECT_EQ(reg.bx, 0x105);

  // Another vector number leaves vector 1Eh alone.
  std::array<std::uint8_t, kParamTableBytes> elsewhere{};
  reg = {};
  sreg = {};
  reg.ah = 0x25;
  reg.al = 0x13;
  sreg.ds = elsewhere.data();
  service.int21(reg, sreg);
  EXPECT_EQ(service.parameterTable(), memory.data() + 0x105);
}

TEST(DisketteServiceCylinder, TakesTheHighCylinderBitsFromCl) {
  FakeDrive disk;
  DisketteService service(&disk, nullptr);
  BiosPort port{service};
  DriveFrame frame;
  CapturedReport report;
  setupDrive(port, frame, 0, kHighDensity, report);
  std::array<std::uint8_t, kBlockSize> buffer{};
  port.reg.ah = 0x02;
  port.reg.al = 1;
  port.reg.ch = 0x10;
  port.reg.cl = 0x43;  // cylinder bits 8 and 9 = 1, sector 3
  port.reg.dh = 1;
  port.reg.dl = 0;
  port.sreg.es = buffer.data();
  port.reg.bx = 0;
  port.int13();
  const testing::DriveCall& got = disk.calls().back();
  EXPECT_EQ(got.at.cylinder, 0x110);
  EXPECT_EQ(got.at.head, 1);
  EXPECT_EQ(got.at.sector, 3);
}

}  // namespace
}  // namespace tovix
