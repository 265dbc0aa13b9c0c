// The PC's floppy drive through the kernel's floppy driver, on a simulated drive: geometry,
// the density search, disk changes, missing disks and devices, write protection, formatting,
// the restore and the lock a run holds on the drive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fd.h>
#include <linux/fs.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "floppy/floppy_drive.h"
#include "support/simulated_floppy.h"

namespace tovix {
namespace {

using testing::DeviceCall;
using testing::DiskKind;
using testing::SimulatedFloppy;

// The tool's own sectors after the drive set-up: 1024 bytes, 10 a track side, fill 0.
constexpr DiskParams kAkai = DiskParams::akai();
// The PC's that the restore puts back: 512-byte sectors, 18 a track side, fill F6h.
constexpr DiskParams kPc = DiskParams::pc();

// Every byte of a disk different, sector by sector.
std::vector<std::uint8_t> patterned(std::size_t bytes, unsigned seed = 0) {
  std::vector<std::uint8_t> v(bytes);
  for (std::size_t i = 0; i < bytes; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 1024);
  return v;
}

// The refusals a drive told of: the device's path and errno.
struct Refusal {
  std::string path;
  int error;
  bool operator==(const Refusal&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Refusal& r) { return out << r.path << " " << std::strerror(r.error); }

FloppyDrive::Notices recordingRefusals(std::vector<Refusal>& refusals) {
  FloppyDrive::Notices notices;
  notices.refused = [&refusals](const std::string& path, int error) { refusals.push_back({path, error}); };
  return notices;
}

TEST(FloppyErrorTable, EachErrorHasOneStatus) {
  struct Case {
    DeviceStep step;
    int error;
    Status expected;
  };
  const Case cases[] = {
      {DeviceStep::Write, EROFS, status::kWriteProtected},
      {DeviceStep::Format, EROFS, status::kWriteProtected},
      {DeviceStep::Open, EROFS, status::kWriteProtected},
      {DeviceStep::Read, EIO, status::kSectorNotFound},
      {DeviceStep::Write, EIO, status::kWriteFault},
      {DeviceStep::Format, EIO, status::kWriteFault},
      {DeviceStep::Flush, EIO, status::kWriteFault},
      {DeviceStep::Open, ENXIO, status::kTimeOut},
      {DeviceStep::Read, ENXIO, status::kTimeOut},
      {DeviceStep::Write, ENXIO, status::kTimeOut},
      {DeviceStep::Open, ENODEV, status::kTimeOut},
      {DeviceStep::Open, ENOENT, status::kTimeOut},
      {DeviceStep::Read, ENOMEDIUM, status::kTimeOut},
      {DeviceStep::Open, EACCES, status::kNotReady},
      {DeviceStep::Open, EPERM, status::kNotReady},
      {DeviceStep::Read, EACCES, status::kNotReady},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(statusOfError(c.step, c.error), c.expected)
        << "step " << static_cast<int>(c.step) << ", " << std::strerror(c.error);
  }
}

TEST(FloppyGeometry, TellsTheKernelTheParametersInForce) {
  struct Case {
    Density density;
    DiskParams params;
    unsigned sect;  // in 512-byte units
    unsigned size;
    unsigned char dataRate;
    int sectorBytes;
  };
  const Case cases[] = {
      {Density::High, kAkai, 20, 3200, 0, 1024},   // 10 sectors of 1024 at 500 kbit/s
      {Density::Double, kAkai, 10, 1600, 2, 1024},  // 5 sectors of 1024 at 250 kbit/s
      {Density::High, kPc, 18, 2880, 0, 512},  // the 1440 KB PC format
  };
  for (const Case& c : cases) {
    const floppy_struct g = floppyGeometry(c.density, c.params);
    SCOPED_TRACE(c.sect);
    EXPECT_EQ(g.sect, c.sect);
    EXPECT_EQ(g.head, 2u);
    EXPECT_EQ(g.track, 80u);
    EXPECT_EQ(g.size, c.size);
    EXPECT_EQ(g.rate & 3, c.dataRate);
    EXPECT_EQ(FD_SECTSIZE(&g), c.sectorBytes);  // the kernel's own reading of the size code
    EXPECT_EQ(g.rate & ~(FD_SIZECODEMASK | 3), 0);
    EXPECT_EQ(g.stretch, 0u);
    EXPECT_EQ(g.gap, 0x1B);  // the gap between sectors, the same for both
  }
}

// A drive A: on the simulated device, with the refusals it tells of.
class FloppyDriveTest : public ::testing::Test {
 protected:
  // The set-up of a run on a disk that was put in before it: its change is reported once.
  void setUpDrive() {
    ASSERT_EQ(drive.reset(kAkai), status::kOk);
    std::vector<std::uint8_t> sector(1024);
    ASSERT_EQ(drive.read({0, 0, 1}, 1, kAkai, sector), status::kDiskChanged);
    device.clearCalls();
  }
  Status read(SectorAddress at, int count, std::vector<std::uint8_t>& data) {
    data.assign(static_cast<std::size_t>(count) * 1024, 0xEE);
    return drive.read(at, count, kAkai, data);
  }
  Status write(SectorAddress at, const std::vector<std::uint8_t>& data) {
    return drive.write(at, static_cast<int>(data.size() / 1024), kAkai, data);
  }
  Status format(int cylinder, int head, DiskParams params = kAkai) {
    return drive.formatTrack(cylinder, head, params);
  }
  std::vector<std::uint8_t> sectors(int cylinder, int head, int first, int count) const {
    std::vector<std::uint8_t> bytes;
    for (int s = first; s < first + count; ++s) {
      const auto one = device.sector(cylinder, head, s);
      bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
  }
  std::size_t count(DeviceCall::Kind kind) const { return device.transfers(kind).size(); }

  SimulatedFloppy device;
  std::vector<Refusal> refusals;
  FloppyDrive drive{device, "/dev/fd0", recordingRefusals(refusals)};
};

TEST_F(FloppyDriveTest, SetUpOpensTheDeviceDropsItsCacheAndSetsTheGeometry) {
  device.insert(DiskKind::AkaiHigh);
  ASSERT_EQ(drive.reset(kAkai), status::kOk);
  EXPECT_EQ(device.openedPath, "/dev/fd0");
  ASSERT_FALSE(device.calls().empty());
  // First the descriptor that holds the drive's lock (opened once, for the drive's lifetime, and
  // before anything touches the disk, so that a run that waits leaves the drive alone); then a
  // plain open, so that the kernel takes note of the disk in the drive, closed at once; then the
  // descriptor the drive works with, whose ioctls answer without a disk too.
  ASSERT_GE(device.calls().size(), 4u);
  EXPECT_EQ(device.calls()[0].kind, DeviceCall::Open);
  EXPECT_EQ(device.calls()[0].flags & O_ACCMODE, O_RDONLY);
  EXPECT_NE(device.calls()[0].flags & O_NDELAY, 0);
  EXPECT_EQ(device.calls()[1].kind, DeviceCall::Open);
  EXPECT_EQ(device.calls()[1].flags & O_NDELAY, 0);
  EXPECT_EQ(device.calls()[2].kind, DeviceCall::Close);
  EXPECT_EQ(device.calls()[3].kind, DeviceCall::Open);
  EXPECT_EQ(device.calls()[3].flags & O_ACCMODE, O_RDWR);
  EXPECT_NE(device.calls()[3].flags & O_NDELAY, 0);
  EXPECT_EQ(device.ioctls(), (std::vector<unsigned long>{BLKFLSBUF, FDSETPRM}));
  ASSERT_TRUE(device.geometry().has_value());
  EXPECT_EQ(device.geometry()->sect, 20u);
}

TEST_F(FloppyDriveTest, HighDensityDiskReadsAtItsPlaces) {
  device.insert(DiskKind::AkaiHigh, patterned(1638400));
  setUpDrive();
  struct Case {
    SectorAddress at;
    int count;
  };
  const Case cases[] = {{{0, 0, 10}, 1}, {{0, 1, 1}, 3}, {{79, 1, 6}, 5}, {{40, 0, 1}, 10}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> data;
    ASSERT_EQ(read(c.at, c.count, data), status::kOk);
    EXPECT_EQ(data, sectors(c.at.cylinder, c.at.head, c.at.sector, c.count));
    const DeviceCall last = device.transfers(DeviceCall::Pread).back();
    EXPECT_EQ(last.offset, ((c.at.cylinder * 2 + c.at.head) * 10 + c.at.sector - 1) * 1024);
  }
  // High density read at the first try: no geometry but the high-density one (set again after
  // the change, which makes the kernel forget it).
  for (const floppy_struct& g : device.geometriesSet()) EXPECT_EQ(g.rate & 3, testing::kRate500k);
  EXPECT_EQ(count(DeviceCall::Pread), std::size(cases));
}

TEST_F(FloppyDriveTest, SectorBeyondTheTrackIsNotFoundWithoutTouchingTheDisk) {
  device.insert(DiskKind::AkaiHigh);
  setUpDrive();
  std::vector<std::uint8_t> data;
  EXPECT_EQ(read({0, 0, 11}, 1, data), status::kSectorNotFound);
  EXPECT_EQ(read({0, 0, 9}, 3, data), status::kSectorNotFound);
  EXPECT_EQ(read({80, 0, 1}, 1, data), status::kSectorNotFound);
  EXPECT_EQ(write({0, 1, 11}, std::vector<std::uint8_t>(1024)), status::kSectorNotFound);
  EXPECT_EQ(count(DeviceCall::Pread) + count(DeviceCall::Pwrite), 0u);
}

TEST_F(FloppyDriveTest, DoubleDensityDiskIsFoundByTheSecondTry) {
  device.insert(DiskKind::AkaiDouble, patterned(819200, 3));
  setUpDrive();
  std::vector<std::uint8_t> data;
  // The density probe: sector 10 fails at high density, and there is none at double density.
  EXPECT_EQ(read({0, 0, 10}, 1, data), status::kSectorNotFound);
  EXPECT_EQ(count(DeviceCall::Pread), 1u);

  ASSERT_EQ(read({0, 0, 5}, 1, data), status::kOk);
  EXPECT_EQ(data, sectors(0, 0, 5, 1));
  const floppy_struct& dd = device.geometriesSet().back();
  EXPECT_EQ(dd.sect, 10u);
  EXPECT_EQ(dd.rate & 3, testing::kRate250k);

  // Double density is kept: the next transfers go straight to it.
  device.clearCalls();
  ASSERT_EQ(read({0, 1, 1}, 5, data), status::kOk);
  EXPECT_EQ(data, sectors(0, 1, 1, 5));
  const auto block7 = patterned(1024, 99);
  ASSERT_EQ(write({79, 1, 5}, block7), status::kOk);
  EXPECT_EQ(device.sector(79, 1, 5), block7);
  EXPECT_EQ(device.ioctls(), (std::vector<unsigned long>{FDPOLLDRVSTAT, FDPOLLDRVSTAT, FDPOLLDRVSTAT}));
  EXPECT_EQ(device.transfers(DeviceCall::Pwrite).at(0).offset, (79 * 2 + 1) * 5 * 1024 + 4 * 1024);
}

TEST_F(FloppyDriveTest, AfterAFailedReadTheNextReadSearchesAgain) {
  device.insert(DiskKind::AkaiDouble, patterned(819200));
  setUpDrive();
  std::vector<std::uint8_t> data;
  ASSERT_EQ(read({0, 0, 5}, 1, data), status::kOk);
  EXPECT_EQ(read({0, 0, 5}, 2, data), status::kSectorNotFound);  // past the end of the track
  device.clearCalls();
  ASSERT_EQ(read({3, 0, 2}, 1, data), status::kOk);
  EXPECT_EQ(data, sectors(3, 0, 2, 1));
  // High density first, then double density again.
  const auto reads = device.transfers(DeviceCall::Pread);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].result, -EIO);
  EXPECT_EQ(reads[1].result, 1024);
  ASSERT_GE(device.geometriesSet().size(), 2u);
  const auto& set = device.geometriesSet();
  EXPECT_EQ(set[set.size() - 2].rate & 3, testing::kRate500k);
  EXPECT_EQ(set[set.size() - 1].rate & 3, testing::kRate250k);
}

TEST_F(FloppyDriveTest, PcDiskReadsAtNeitherDensity) {
  device.insert(DiskKind::PcHigh, patterned(1474560));
  setUpDrive();
  std::vector<std::uint8_t> data;
  EXPECT_EQ(read({0, 0, 10}, 1, data), status::kSectorNotFound);
  EXPECT_EQ(read({0, 0, 5}, 1, data), status::kSectorNotFound);
  EXPECT_EQ(read({0, 0, 5}, 1, data), status::kSectorNotFound);
}

TEST_F(FloppyDriveTest, DiskChangeIsReportedOnceAndDropsTheCache) {
  device.insert(DiskKind::AkaiHigh, patterned(1638400, 1));
  ASSERT_EQ(drive.reset(kAkai), status::kOk);
  device.clearCalls();
  std::vector<std::uint8_t> data;
  EXPECT_EQ(read({0, 0, 10}, 1, data), status::kDiskChanged);
  EXPECT_EQ(device.ioctls(), (std::vector<unsigned long>{FDPOLLDRVSTAT, BLKFLSBUF}));
  EXPECT_EQ(count(DeviceCall::Pread), 0u);
  ASSERT_EQ(read({0, 0, 10}, 1, data), status::kOk);
  EXPECT_EQ(data, sectors(0, 0, 10, 1));
  EXPECT_FALSE(device.changeLineActive());

  // Another disk, a double-density one: changed once, then read at its own density.
  device.insert(DiskKind::AkaiDouble, patterned(819200, 2));
  device.clearCalls();
  EXPECT_EQ(read({0, 0, 1}, 1, data), status::kDiskChanged);
  EXPECT_EQ(device.ioctls(), (std::vector<unsigned long>{FDPOLLDRVSTAT, BLKFLSBUF}));
  ASSERT_EQ(read({0, 0, 1}, 1, data), status::kOk);
  EXPECT_EQ(data, sectors(0, 0, 1, 1));
  EXPECT_EQ(device.geometriesSet().back().rate & 3, testing::kRate250k);
}

TEST_F(FloppyDriveTest, ChangeRightAfterTheFirstReadOfADiskIsReportedToo) {
  device.insert(DiskKind::AkaiHigh, patterned(1638400, 1));
  setUpDrive();
  std::vector<std::uint8_t> data;
  ASSERT_EQ(read({0, 0, 1}, 1, data), status::kOk);
  device.insert(DiskKind::AkaiHigh, patterned(1638400, 2));
  EXPECT_EQ(read({0, 0, 1}, 1, data), status::kDiskChanged);
  ASSERT_EQ(read({0, 0, 1}, 1, data), status::kOk);
  EXPECT_EQ(data, sectors(0, 0, 1, 1));
}

TEST_F(FloppyDriveTest, NoDiskTimesOutAfterTheChangeIsReported) {
  // The kernel answers a transfer without a disk with ENXIO, or with EIO while the change
  // line stays active.
  for (const int error : {ENXIO, EIO}) {
    SimulatedFloppy empty;
    empty.setNoDiskError(error);
    FloppyDrive noDisk(empty, "/dev/fd0", recordingRefusals(refusals));
    SCOPED_TRACE(std::strerror(error));
    ASSERT_EQ(noDisk.reset(kAkai), status::kOk);
    std::vector<std::uint8_t> data(1024);
    EXPECT_EQ(noDisk.read({0, 0, 10}, 1, kAkai, data), status::kDiskChanged);
    EXPECT_EQ(noDisk.read({0, 0, 10}, 1, kAkai, data), status::kTimeOut);
    EXPECT_EQ(noDisk.read({0, 0, 5}, 1, kAkai, data), status::kTimeOut);
    EXPECT_EQ(noDisk.write({0, 0, 1}, 1, kAkai, data), status::kTimeOut);
    EXPECT_EQ(noDisk.formatTrack(0, 0, kAkai), status::kTimeOut);
  }
  EXPECT_TRUE(refusals.empty());
}

TEST_F(FloppyDriveTest, MissingDeviceAnswersNoDiskAndResetsQuietly) {
  for (const int error : {ENOENT, ENXIO, ENODEV}) {
    SimulatedFloppy missing(DiskKind::AkaiHigh);
    missing.refuseOpen(error);
    FloppyDrive absent(missing, "/dev/fd1", recordingRefusals(refusals));
    SCOPED_TRACE(std::strerror(error));
    EXPECT_EQ(absent.reset(kAkai), status::kOk);
    std::vector<std::uint8_t> data(1024);
    EXPECT_EQ(absent.read({0, 0, 10}, 1, kAkai, data), status::kTimeOut);
    EXPECT_EQ(absent.write({0, 0, 1}, 1, kAkai, data), status::kTimeOut);
    EXPECT_EQ(absent.formatTrack(0, 0, kAkai), status::kTimeOut);
    EXPECT_EQ(absent.flush(), status::kOk);
    EXPECT_EQ(absent.reset(kPc), status::kOk);
  }
  EXPECT_TRUE(refusals.empty());
}

TEST_F(FloppyDriveTest, RefusedAccessIsNotReadyAndNamedOnce) {
  device.insert(DiskKind::AkaiHigh);
  device.refuseOpen(EACCES);
  EXPECT_EQ(drive.reset(kAkai), status::kNotReady);
  std::vector<std::uint8_t> data;
  EXPECT_EQ(read({0, 0, 10}, 1, data), status::kNotReady);
  EXPECT_EQ(write({0, 0, 1}, std::vector<std::uint8_t>(1024)), status::kNotReady);
  EXPECT_EQ(format(0, 0), status::kNotReady);
  EXPECT_EQ(drive.reset(kPc), status::kNotReady);
  EXPECT_EQ(refusals, (std::vector<Refusal>{{"/dev/fd0", EACCES}}));
}

TEST_F(FloppyDriveTest, WriteProtectedDiskReadsButTakesNoWriteNorFormat) {
  const auto contents = patterned(1638400);
  device.insert(DiskKind::AkaiHigh, contents, true);
  setUpDrive();
  std::vector<std::uint8_t> data;
  ASSERT_EQ(read({0, 0, 1}, 3, data), status::kOk);
  EXPECT_EQ(write({0, 0, 1}, std::vector<std::uint8_t>(1024)), status::kWriteProtected);
  EXPECT_EQ(format(0, 0), status::kWriteProtected);
  EXPECT_EQ(format(40, 1), status::kWriteProtected);
  EXPECT_EQ(device.contents(), contents);
}

TEST_F(FloppyDriveTest, WriteProtectedDiskJustPutInTakesNoFormat) {
  // The first format of a run meets the change first, as the format job's test track does.
  device.insert(DiskKind::BlankHigh, true);
  ASSERT_EQ(drive.reset(kAkai), status::kOk);
  EXPECT_EQ(format(0, 0), status::kDiskChanged);
  EXPECT_EQ(format(0, 0), status::kWriteProtected);
  EXPECT_EQ(format(0, 1), status::kWriteProtected);
  EXPECT_EQ(device.sectorsOn(0, 0), 0);
}

TEST_F(FloppyDriveTest, DeviceOpenedForReadingOnlyTakesNoWrite) {
  for (const int error : {EACCES, EROFS}) {
    SimulatedFloppy readOnly(DiskKind::AkaiHigh);
    readOnly.refuseOpen(error, true);
    FloppyDrive drv(readOnly, "/dev/fd0", recordingRefusals(refusals));
    SCOPED_TRACE(std::strerror(error));
    drv.reset(kAkai);
    std::vector<std::uint8_t> data(1024);
    drv.read({0, 0, 1}, 1, kAkai, data);  // the change
    EXPECT_EQ(drv.write({0, 0, 1}, 1, kAkai, data), status::kWriteProtected);
    EXPECT_EQ(drv.formatTrack(0, 0, kAkai), status::kWriteProtected);
    EXPECT_TRUE(readOnly.transfers(DeviceCall::Pwrite).empty());
  }
}

TEST_F(FloppyDriveTest, WritesLandOnTheirSectorsAndReachTheDiskByTheFlush) {
  device.insert(DiskKind::AkaiHigh);
  setUpDrive();
  const auto data = patterned(3 * 1024, 5);
  ASSERT_EQ(write({3, 1, 4}, data), status::kOk);
  EXPECT_EQ(sectors(3, 1, 4, 3), data);
  EXPECT_EQ(device.transfers(DeviceCall::Pwrite).at(0).offset, ((3 * 2 + 1) * 10 + 3) * 1024);
  std::vector<std::uint8_t> back;
  ASSERT_EQ(read({3, 1, 4}, 3, back), status::kOk);
  EXPECT_EQ(back, data);

  device.clearCalls();
  EXPECT_EQ(drive.flush(), status::kOk);
  ASSERT_EQ(device.calls().size(), 2u);
  EXPECT_EQ(device.calls()[0].kind, DeviceCall::Fsync);
  EXPECT_EQ(device.ioctls(), (std::vector<unsigned long>{FDFLUSH}));

  device.failIoctl(FDFLUSH, EIO);
  EXPECT_EQ(drive.flush(), status::kWriteFault);
}

TEST_F(FloppyDriveTest, FormatLaysDownTenSectorsOfTheFillByte) {
  device.insert(DiskKind::BlankHigh);
  setUpDrive();
  ASSERT_EQ(format(5, 1), status::kOk);
  // The geometry goes to the kernel again after the change, which made it forget it.
  EXPECT_EQ(device.ioctls(),
            (std::vector<unsigned long>{FDPOLLDRVSTAT, FDPOLLDRVSTAT, FDSETPRM, FDFMTBEG, FDFMTTRK, FDFMTEND}));
  const DeviceCall track = device.calls().at(device.calls().size() - 3);
  EXPECT_EQ(track.at.cylinder, 5);
  EXPECT_EQ(track.at.head, 1);
  EXPECT_EQ(device.sectorsOn(5, 1), 10);
  EXPECT_EQ(device.sectorBytesOn(5, 1), 1024);
  // The kernel's own fill byte is gone: the zeros of the parameters stand in every sector.
  EXPECT_EQ(sectors(5, 1, 1, 10), std::vector<std::uint8_t>(10 * 1024, 0));
  EXPECT_EQ(device.sectorsOn(5, 0), 0);

  DiskParams otherFill = kAkai;
  otherFill.fillByte = 0x5A;
  ASSERT_EQ(format(79, 0, otherFill), status::kOk);
  EXPECT_EQ(sectors(79, 0, 1, 10), std::vector<std::uint8_t>(10 * 1024, 0x5A));

  // The formatted sides read back at high density.
  std::vector<std::uint8_t> data;
  ASSERT_EQ(read({5, 1, 10}, 1, data), status::kOk);
  EXPECT_EQ(data, std::vector<std::uint8_t>(1024, 0));
}

// The sectors of a format say its density: ten a side at 500 kbit/s, five at 250 kbit/s, as
// the kernel is told with FDSETPRM before the track goes down. A PC disk takes the new sectors;
// a disk cannot take the other density's, and after such a format the drive writes nothing at
// the density it read the disk at before.
TEST(FloppyDriveFormat, LaysDownTheDensityItsSectorsSay) {
  DiskParams dd = kAkai;
  dd.sectorsPerTrack = 5;
  struct Case {
    const char* what;
    DiskKind disk;
    DiskParams params;
    Status expected;
    int sectors;         // on the side formatted, afterwards
    unsigned sect;       // of the geometry given, in 512-byte units
    unsigned rate;
  };
  const Case cases[] = {
      {"high density on a PC disk", DiskKind::PcHigh, kAkai, status::kOk, 10, 20, testing::kRate500k},
      {"high density on a blank disk", DiskKind::BlankHigh, kAkai, status::kOk, 10, 20, testing::kRate500k},
      {"double density on an Akai disk", DiskKind::AkaiDouble, dd, status::kOk, 5, 10, testing::kRate250k},
      {"double density on a blank disk", DiskKind::BlankDouble, dd, status::kOk, 5, 10, testing::kRate250k},
      {"double density on a PC disk", DiskKind::PcDouble, dd, status::kOk, 5, 10, testing::kRate250k},
      {"high density on a double-density disk", DiskKind::AkaiDouble, kAkai, status::kWriteFault, 5, 20,
       testing::kRate500k},
      {"double density on a high-density disk", DiskKind::BlankHigh, dd, status::kWriteFault, 0, 10,
       testing::kRate250k},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimulatedFloppy device(c.disk);
    FloppyDrive drive(device, "/dev/fd0");
    ASSERT_EQ(drive.reset(kAkai), status::kOk);
    std::vector<std::uint8_t> data(1024, 0xEE);
    EXPECT_EQ(drive.read({0, 0, 1}, 1, kAkai, data), status::kDiskChanged);
    drive.read({0, 0, 1}, 1, kAkai, data);  // finds the density of an Akai disk
    EXPECT_EQ(drive.formatTrack(3, 1, c.params), c.expected);
    const floppy_struct& g = device.geometriesSet().back();
    EXPECT_EQ(g.sect, c.sect);
    EXPECT_EQ(g.rate & 3u, c.rate);
    EXPECT_EQ(FD_SECTSIZE(&g), 1024);
    EXPECT_EQ(device.sectorsOn(3, 1), c.sectors);
    if (c.expected != status::kOk) {
      const std::vector<std::uint8_t> before = device.contents();
      const std::vector<std::uint8_t> pattern(1024, 0x5A);
      EXPECT_EQ(drive.write({0, 0, 1}, 1, kAkai, pattern), status::kWriteFault);
      EXPECT_EQ(device.contents(), before);
      continue;
    }
    EXPECT_EQ(device.sectorBytesOn(3, 1), 1024);
    // The table's fill byte in every new sector, and the side read back at its density.
    for (int sector = 1; sector <= c.sectors; ++sector) {
      EXPECT_EQ(device.sector(3, 1, sector), std::vector<std::uint8_t>(1024, 0));
    }
    EXPECT_EQ(drive.read({3, 1, c.sectors}, 1, kAkai, data), status::kOk);
    EXPECT_EQ(data, std::vector<std::uint8_t>(1024, 0));
  }
}

TEST_F(FloppyDriveTest, RestorePutsTheDeviceBackOnItsOwnGeometry) {
  device.insert(DiskKind::AkaiHigh);
  setUpDrive();
  ASSERT_EQ(drive.reset(kPc), status::kOk);
  EXPECT_EQ(device.ioctls(), (std::vector<unsigned long>{BLKFLSBUF, FDCLRPRM}));
  EXPECT_FALSE(device.geometry().has_value());
  // A later set-up gives the geometry again.
  ASSERT_EQ(drive.reset(kAkai), status::kOk);
  EXPECT_TRUE(device.geometry().has_value());
}

// A simulated drive that keeps the locks asked of it and the descriptors closed; the first
// `busy` locks asked without waiting find the drive held by another run.
class LockedFloppy : public SimulatedFloppy {
 public:
  using SimulatedFloppy::SimulatedFloppy;
  struct Lock {
    int fd;
    int operation;
    bool operator==(const Lock&) const = default;
  };
  int flock(int fd, int operation) override {
    locks.push_back({fd, operation});
    if ((operation & LOCK_NB) != 0 && busy > 0) {
      --busy;
      return -EWOULDBLOCK;
    }
    return 0;
  }
  int close(int fd) override {
    closed.push_back(fd);
    return SimulatedFloppy::close(fd);
  }
  std::vector<Lock> locks;
  std::vector<int> closed;
  int busy = 0;
};

std::ostream& operator<<(std::ostream& out, const LockedFloppy::Lock& l) {
  return out << "fd " << l.fd << " operation " << l.operation;
}

// The drive is held through a descriptor of its own, opened once for the drive's lifetime and
// kept across disk changes, exclusive also for a run that only reads: the geometry the kernel
// keeps is the drive's, and a second reader would change it under the first.
TEST(FloppyDriveLock, HeldFromTheFirstOpenUntilTheDriveGoesAway) {
  {
    LockedFloppy device(DiskKind::AkaiHigh);
    int lockFd = -1;
    {
      FloppyDrive drive(device, "/dev/fd0");
      ASSERT_EQ(drive.reset(kAkai), status::kOk);
      std::vector<std::uint8_t> data(1024);
      ASSERT_EQ(drive.read({0, 0, 1}, 1, kAkai, data), status::kDiskChanged);
      ASSERT_EQ(drive.read({0, 0, 1}, 1, kAkai, data), status::kOk);
      device.insert(DiskKind::AkaiDouble);
      ASSERT_EQ(drive.read({0, 0, 1}, 1, kAkai, data), status::kDiskChanged);
      ASSERT_EQ(drive.read({0, 0, 1}, 1, kAkai, data), status::kOk);

      ASSERT_EQ(device.locks.size(), 1u);
      lockFd = device.locks[0].fd;
      EXPECT_EQ(device.locks[0].operation, LOCK_EX | LOCK_NB);
      int lockOpens = 0;
      for (const DeviceCall& call : device.calls()) {
        if (call.kind == DeviceCall::Open && call.result == lockFd) {
          ++lockOpens;
          EXPECT_EQ(call.flags & O_ACCMODE, O_RDONLY);
          EXPECT_NE(call.flags & O_NDELAY, 0);
        }
      }
      EXPECT_EQ(lockOpens, 1);
      EXPECT_EQ(std::count(device.closed.begin(), device.closed.end(), lockFd), 0);
    }
    EXPECT_EQ(std::count(device.closed.begin(), device.closed.end(), lockFd), 1) << "closed with the drive";
  }
}

// Another run holds the drive: the run says so once, names the drive, and waits for it.
TEST(FloppyDriveLock, ARunThatFindsTheDriveHeldSaysSoOnceAndWaits) {
  LockedFloppy device(DiskKind::AkaiHigh);
  device.busy = 1;
  std::vector<std::string> told;
  FloppyDrive::Notices notices;
  notices.waiting = [&told](const std::string& path) { told.push_back(path); };
  FloppyDrive drive(device, "/dev/fd1", notices);
  ASSERT_EQ(drive.reset(kAkai), status::kOk);
  std::vector<std::uint8_t> data(1024);
  ASSERT_EQ(drive.read({0, 0, 1}, 1, kAkai, data), status::kDiskChanged);
  ASSERT_EQ(drive.read({0, 0, 1}, 1, kAkai, data), status::kOk);
  EXPECT_EQ(told, std::vector<std::string>{"/dev/fd1"});
  ASSERT_EQ(device.locks.size(), 2u);
  EXPECT_EQ(device.locks[0].operation, LOCK_EX | LOCK_NB);
  EXPECT_EQ(device.locks[1], (LockedFloppy::Lock{device.locks[0].fd, LOCK_EX}));
}

}  // namespace
}  // namespace tovix
