// HFE images: MFM track sides found sector by sector, also broken ones (built by the tests' own
// writer); the images another tool wrote, read as their raw twins and written again byte for
// byte; every raw image there is through an HFE image and back; files that are not well formed;
// read errors that a memory disk holds; and whole runs of the tool on HFE images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "floppy/hfe_image.h"
#include "floppy/image_drive.h"
#include "floppy/memory_drive.h"
#include "floppy/mfm_track.h"
#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/mfm_writer.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::MfmWriter;
using testing::readFile;
using testing::SectorFields;
using testing::TempDir;
using testing::writeFile;

constexpr std::size_t kSector = 1024;
constexpr std::size_t kHdTrackCells = 200000;  // one turn at 500 kbit/s and 300 rpm
constexpr std::size_t kSectorPitch = 1202;    // MFM bytes from one sector's zeros to the next's
constexpr std::size_t kTrackStart = 146;      // MFM bytes before the first sector

std::string imagePath(const std::string& name) { return std::string(TOVIX_TEST_IMAGES) + "/" + name; }

std::vector<std::uint8_t> dataOf(int cylinder, int head, int sector) {
  std::vector<std::uint8_t> d(kSector);
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 7 + sector * 31 + cylinder + head * 3);
  return d;
}

std::vector<std::uint8_t> sectorOf(std::span<const std::uint8_t> sectors, std::size_t index) {
  return {sectors.begin() + static_cast<std::ptrdiff_t>(index * kSector),
          sectors.begin() + static_cast<std::ptrdiff_t>((index + 1) * kSector)};
}

// A high-density track side of cylinder 5, head 0, sectors 1 to 10 in order, with sector 3 spoilt.
TrackCells trackWith(const std::function<void(SectorFields&)>& spoil, std::size_t rotate = 0) {
  MfmWriter w;
  w.bytes(0x4E, kTrackStart);
  for (int s = 1; s <= 10; ++s) {
    SectorFields fields{5, 0, s, 3, dataOf(5, 0, s)};
    if (s == 3) spoil(fields);
    writeSector(w, fields);
  }
  return w.track(kHdTrackCells, rotate);
}

struct Decoded {
  std::vector<std::uint8_t> sectors = std::vector<std::uint8_t>(10 * kSector);
  std::vector<Status> statuses = std::vector<Status>(10);
};

Decoded decode(const TrackCells& track) {
  Decoded d;
  decodeMfmTrack(track, 5, 0, 3, d.sectors, d.statuses);
  return d;
}

TEST(MfmTrack, BrokenSectorsReadAsAControllerReadsThem) {
  struct Case {
    const char* what;
    std::function<void(SectorFields&)> spoil;
    Status expected;
    bool dataCome;  // the bytes of the data field are read all the same
  };
  const Case cases[] = {
      {"sound", [](SectorFields&) {}, status::kOk, true},
      {"ID CRC fails", [](SectorFields& s) { s.badIdCrc = true; }, status::kUncorrectableRead, false},
      {"data CRC fails", [](SectorFields& s) { s.badDataCrc = true; }, status::kUncorrectableRead, true},
      {"no ID", [](SectorFields& s) { s.noId = true; }, status::kSectorNotFound, false},
      {"no data mark", [](SectorFields& s) { s.noDataField = true; }, status::kSectorNotFound, false},
      {"size code 2 in the ID", [](SectorFields& s) { s.sizeCode = 2; }, status::kSectorNotFound, false},
      {"ID of cylinder 6", [](SectorFields& s) { s.cylinder = 6; }, status::kSectorNotFound, false},
      {"ID of head 1", [](SectorFields& s) { s.head = 1; }, status::kSectorNotFound, false},
      {"ID of sector 11", [](SectorFields& s) { s.sector = 11; }, status::kSectorNotFound, false},
      {"four syncs before each mark", [](SectorFields& s) { s.syncs = 4; }, status::kOk, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = decode(trackWith(c.spoil));
    for (int s = 1; s <= 10; ++s) {
      SCOPED_TRACE("sector " + std::to_string(s));
      const std::size_t i = static_cast<std::size_t>(s - 1);
      EXPECT_EQ(d.statuses[i], s == 3 ? c.expected : status::kOk);
      if (s != 3 || c.dataCome) {
        EXPECT_EQ(sectorOf(d.sectors, i), dataOf(5, 0, s));
      } else {
        EXPECT_EQ(sectorOf(d.sectors, i), std::vector<std::uint8_t>(kSector, 0));
      }
    }
  }
}

// The track is a circle: a sector that runs over the index reads as well as any.
TEST(MfmTrack, SectorsReadWhereverTheIndexIs) {
  const std::size_t third = (kTrackStart + 2 * kSectorPitch) * 16;
  for (const std::size_t rotate : {std::size_t{0}, third + 12 * 16 + 8, third + 60 * 16 + 500 * 16,
                                   third + 60 * 16 + 1025 * 16, kHdTrackCells - 1}) {
    SCOPED_TRACE("index moved by " + std::to_string(rotate) + " cells");
    const Decoded d = decode(trackWith([](SectorFields&) {}, rotate));
    for (int s = 1; s <= 10; ++s) {
      const std::size_t i = static_cast<std::size_t>(s - 1);
      EXPECT_EQ(d.statuses[i], status::kOk) << "sector " << s;
      EXPECT_EQ(sectorOf(d.sectors, i), dataOf(5, 0, s)) << "sector " << s;
    }
  }
}

struct Fixture {
  const char* name;
  MediumShape shape;
};
constexpr Fixture kHfeFixtures[] = {{"s1000_hd_3samples", {10, 1024}}, {"s3000_dd_70samples", {5, 1024}}};

TEST(HfeImage, OtherToolsImagesReadAsTheirRawTwins) {
  for (const Fixture& f : kHfeFixtures) {
    SCOPED_TRACE(f.name);
    MediumShape shape{};
    std::vector<std::uint8_t> sectors;
    std::vector<Status> statuses;
    ASSERT_TRUE(decodeHfe(readFile(imagePath(std::string(f.name) + ".hfe")), shape, sectors, statuses));
    EXPECT_EQ(shape.sectorsPerTrack, f.shape.sectorsPerTrack);
    EXPECT_EQ(shape.sectorBytes, 1024);
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(sectors == readFile(imagePath(std::string(f.name) + ".img")));
  }
}

// Header, table, gaps, skew, track lengths and the filler after each side: all as they wrote it.
TEST(HfeImage, WritesTheOtherToolsImagesByteForByte) {
  for (const Fixture& f : kHfeFixtures) {
    SCOPED_TRACE(f.name);
    const std::vector<std::uint8_t> theirs = readFile(imagePath(std::string(f.name) + ".hfe"));
    const std::vector<std::uint8_t> ours = encodeHfe(readFile(imagePath(std::string(f.name) + ".img")), f.shape);
    ASSERT_EQ(ours.size(), theirs.size());
    const auto differ = std::mismatch(ours.begin(), ours.end(), theirs.begin());
    EXPECT_TRUE(differ.first == ours.end()) << "first difference at byte " << (differ.first - ours.begin());
  }
}

TEST(HfeImage, EveryRawImageRoundTrips) {
  int images = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TOVIX_TEST_IMAGES)) {
    if (entry.path().extension() != ".img") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++images;
    const std::vector<std::uint8_t> raw = readFile(entry.path().string());
    const MediumShape shape{raw.size() == 819200 ? 5 : 10, 1024};
    ASSERT_EQ(raw.size(), shape.bytes());
    MediumShape back{};
    std::vector<std::uint8_t> sectors;
    std::vector<Status> statuses;
    ASSERT_TRUE(decodeHfe(encodeHfe(raw, shape), back, sectors, statuses));
    EXPECT_EQ(back.sectorsPerTrack, shape.sectorsPerTrack);
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(sectors == raw);
  }
  EXPECT_GT(images, 0) << "no raw images in " << TOVIX_TEST_IMAGES;
}

// A sector that did not read is written so that it does not read again, with the same status.
TEST(HfeImage, SectorsThatDoNotReadStaySo) {
  const std::vector<std::uint8_t> raw = readFile(imagePath("s3000_dd_70samples.img"));
  const MediumShape dd{5, 1024};
  std::vector<Status> given(raw.size() / kSector, status::kOk);
  const struct {
    std::size_t block;
    Status st;
  } bad[] = {{2, status::kUncorrectableRead}, {3 * 10 + 5 + 4, status::kSectorNotFound}, {799, status::kUncorrectableRead},
             {16, status::kSectorNotFound}};
  for (const auto& b : bad) given[b.block] = b.st;

  MediumShape shape{};
  std::vector<std::uint8_t> sectors;
  std::vector<Status> statuses;
  ASSERT_TRUE(decodeHfe(encodeHfe(raw, dd, given), shape, sectors, statuses));
  EXPECT_EQ(statuses, given);
  for (std::size_t i = 0; i < given.size(); ++i) {
    const bool missing = given[i] == status::kSectorNotFound;
    EXPECT_EQ(sectorOf(sectors, i), missing ? std::vector<std::uint8_t>(kSector, 0) : sectorOf(raw, i)) << "block " << i;
  }
}

void putLe16(std::vector<std::uint8_t>& file, std::size_t at, unsigned value) {
  file[at] = static_cast<std::uint8_t>(value);
  file[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// An HFE image's side bytes hold the first cell in the low bit.
std::uint8_t turned(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

TEST(HfeImage, FilesNotWellFormedAreRefused) {
  const std::vector<std::uint8_t> good = encodeHfe(readFile(imagePath("s3000_dd_70samples.img")), {5, 1024});
  ASSERT_EQ(good.size(), 2008064u);
  const std::size_t lastTrack = 512 + 4 * 79;  // its table entry
  const std::size_t track0Side0End = 1024 + 48 * 512 + 211;  // the last byte of cylinder 0 side 0
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  };
  const Case cases[] = {
      {"shorter than its header", [](auto& f) { f.resize(300); }},
      {"another signature", [](auto& f) { f[3] = 'X'; }},
      {"no tracks", [](auto& f) { f[9] = 0; }},
      {"no sides", [](auto& f) { f[10] = 0; }},
      {"three sides", [](auto& f) { f[10] = 3; }},
      {"its table past its end", [](auto& f) { putLe16(f, 18, 0xFFFF); }},
      {"its table running past its end",
       [](auto& f) {
         putLe16(f, 18, 3921);
         f[9] = 200;
       }},
      {"a track past its end", [=](auto& f) { putLe16(f, lastTrack, 0xFFFF); }},
      {"a track longer than the file holds", [=](auto& f) { putLe16(f, lastTrack + 2, 0xFFFF); }},
      {"cut in its last track", [](auto& f) { f.resize(f.size() - 100); }},
      {"an opcode unknown to version 3",
       [](auto& f) {
         std::copy(kHfe3Signature.begin(), kHfe3Signature.end(), f.begin());
         f[1024 + 10] = turned(0xF5);
       }},
      {"a version 3 skip of bits with no byte after it",
       [=](auto& f) {
         std::copy(kHfe3Signature.begin(), kHfe3Signature.end(), f.begin());
         f[track0Side0End - 1] = turned(0xF3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> file = good;
    c.spoil(file);
    MediumShape shape{};
    std::vector<std::uint8_t> sectors;
    std::vector<Status> statuses;
    EXPECT_FALSE(decodeHfe(file, shape, sectors, statuses));
  }
  // Through an image drive: a disk with no sectors at all.
  TempDir dir;
  std::vector<std::uint8_t> cut = good;
  cut.resize(cut.size() - 100);
  writeFile(dir.file("cut.hfe"), cut);
  ImageDrive drive(dir.file("cut.hfe"), DriveAccess::Read);
  std::vector<std::uint8_t> block(kSector);
  EXPECT_EQ(drive.read({0, 0, 1}, 1, DiskParams::akai(), block), status::kAddressMarkNotFound);
}

// Fewer tracks or sides than a disk has: the sectors they lack are not found.
TEST(HfeImage, TracksTheFileLacksAreNotFound) {
  std::vector<std::uint8_t> file = encodeHfe(readFile(imagePath("s1000_hd_3samples.img")), {10, 1024});
  file[9] = 40;
  file[10] = 1;
  MediumShape shape{};
  std::vector<std::uint8_t> sectors;
  std::vector<Status> statuses;
  ASSERT_TRUE(decodeHfe(file, shape, sectors, statuses));
  ASSERT_EQ(statuses.size(), 1600u);
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    const std::size_t side = i / 10;
    EXPECT_EQ(statuses[i], side < 80 && side % 2 == 0 ? status::kOk : status::kSectorNotFound) << "block " << i;
  }
}

// The same disk as a version 3 image: an index mark first, then the cells of version 1 with a
// bit rate, no-ops, a byte given in two halves of skipped bits, and in the last gap a byte cut
// short and weak cells.
std::vector<std::uint8_t> asVersion3(const std::vector<std::uint8_t>& v1) {
  const std::size_t tracks = v1[9];
  std::vector<std::vector<std::uint8_t>> sides[2];
  for (std::size_t t = 0; t < tracks; ++t) {
    const std::size_t offset = (v1[512 + 4 * t] | v1[513 + 4 * t] << 8) * 512u;
    const std::size_t length = v1[514 + 4 * t] | v1[515 + 4 * t] << 8;
    for (std::size_t head = 0; head < 2; ++head) {
      std::vector<std::uint8_t> in;
      for (std::size_t i = 0; i < length / 2; ++i) in.push_back(turned(v1[offset + i / 256 * 512 + head * 256 + i % 256]));
      std::vector<std::uint8_t> out{0xF1};
      for (std::size_t i = 0; i < in.size(); ++i) {
        if (i == 100) out.insert(out.end(), {0xF2, 0x48});
        if (i == 200 + head) out.push_back(0xF0);
        if (i == 300) {
          out.insert(out.end(), {0xF3, 4, static_cast<std::uint8_t>(in[i] >> 4), 0xF3, 4,
                                 static_cast<std::uint8_t>(in[i] & 0x0F)});
        } else if (i == in.size() - 20) {
          out.insert(out.end(), {0xF3, 5, in[i]});  // the turn is no longer whole bytes
        } else if (i == in.size() - 10) {
          out.push_back(0xF4);
        } else {
          out.push_back(in[i]);
        }
      }
      sides[head].push_back(out);
    }
  }
  std::vector<std::uint8_t> v3(1024, 0xFF);
  std::copy(v1.begin(), v1.begin() + 512, v3.begin());
  std::copy(kHfe3Signature.begin(), kHfe3Signature.end(), v3.begin());
  for (std::size_t t = 0; t < tracks; ++t) {
    const std::size_t side = std::max(sides[0][t].size(), sides[1][t].size());
    putLe16(v3, 512 + 4 * t, static_cast<unsigned>(v3.size() / 512));
    putLe16(v3, 514 + 4 * t, static_cast<unsigned>(2 * side));
    const std::size_t at = v3.size();
    v3.resize(at + (2 * side + 511) / 512 * 512, turned(0xF0));
    for (std::size_t head = 0; head < 2; ++head) {
      for (std::size_t i = 0; i < sides[head][t].size(); ++i) {
        v3[at + i / 256 * 512 + head * 256 + i % 256] = turned(sides[head][t][i]);
      }
    }
  }
  return v3;
}

TEST(HfeImage, Version3ReadsAndIsWrittenBackAsVersion1) {
  const std::vector<std::uint8_t> raw = readFile(imagePath("s1000_hd_3samples.img"));
  const std::vector<std::uint8_t> v3 = asVersion3(encodeHfe(raw, {10, 1024}));
  MediumShape shape{};
  std::vector<std::uint8_t> sectors;
  std::vector<Status> statuses;
  ASSERT_TRUE(decodeHfe(v3, shape, sectors, statuses));
  EXPECT_TRUE(statuses.empty());
  EXPECT_TRUE(sectors == raw);

  TempDir dir;
  const std::string path = dir.file("disk.hfe");
  writeFile(path, v3);
  const std::vector<std::uint8_t> block(kSector, 0x5A);
  {
    ImageDrive drive(path, DriveAccess::Write);
    ASSERT_EQ(drive.write({12, 1, 4}, 1, DiskParams::akai(), block), status::kOk);
    ASSERT_EQ(drive.flush(), status::kOk);
  }
  std::vector<std::uint8_t> changed = raw;
  std::copy(block.begin(), block.end(), changed.begin() + (12 * 20 + 10 + 3) * kSector);
  EXPECT_TRUE(readFile(path) == encodeHfe(changed, {10, 1024}));
}

// Which bytes of an HFE file hold the cells of side (cylinder, head).
std::vector<bool> bytesOfSide(const std::vector<std::uint8_t>& hfe, std::size_t cylinder, std::size_t head,
                              std::vector<bool> marked) {
  const std::size_t offset = (hfe[512 + 4 * cylinder] | hfe[513 + 4 * cylinder] << 8) * 512u;
  const std::size_t length = hfe[514 + 4 * cylinder] | hfe[515 + 4 * cylinder] << 8;
  for (std::size_t i = 0; i < length / 2; ++i) marked[offset + i / 256 * 512 + head * 256 + i % 256] = true;
  return marked;
}

// A write lays down only the track sides it changed: the header's other fields, the table's
// slack and the filler after each side stay as another tool left them, a header's bit rate
// that is not the density's becomes the density's, and few sides written or many (more than
// are held in memory before the publication) give the same.
TEST(HfeImage, AWriteChangesOnlyTheTrackSidesWritten) {
  struct Case {
    const char* what;
    const char* image;
    MediumShape shape;
    unsigned rate;  // in the header before
    std::vector<SectorAddress> written;
  };
  std::vector<SectorAddress> many;
  for (int cylinder = 0; cylinder < 30; ++cylinder) many.push_back({cylinder, cylinder % 2, 2});
  for (int cylinder = 0; cylinder < 30; ++cylinder) many.push_back({cylinder, cylinder % 2, 5});
  const Case cases[] = {
      {"one sector", "s1000_hd_3samples", {10, 1024}, 500, {{12, 1, 4}}},
      {"both sides of a cylinder, at double density", "s3000_dd_70samples", {5, 1024}, 250, {{40, 0, 1}, {40, 1, 5}}},
      {"a bit rate of 0", "s1000_hd_3samples", {10, 1024}, 0, {{0, 0, 1}}},
      {"sides written twice, more of them than are held", "s1000_hd_3samples", {10, 1024}, 500, many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> before = readFile(imagePath(std::string(c.image) + ".hfe"));
    // Bytes no reader looks at, unlike the ones this tool writes.
    putLe16(before, 12, c.rate);
    before[30] = 0x12;
    before[1000] = 0x34;
    for (std::size_t cylinder = 0; cylinder < 80; ++cylinder) {
      const std::size_t offset = (before[512 + 4 * cylinder] | before[513 + 4 * cylinder] << 8) * 512u;
      const std::size_t length = before[514 + 4 * cylinder] | before[515 + 4 * cylinder] << 8;
      const std::size_t end = offset + (length + 511) / 512 * 512;
      std::fill(before.begin() + static_cast<std::ptrdiff_t>(end - 8), before.begin() + static_cast<std::ptrdiff_t>(end),
                std::uint8_t{0x5A});
    }
    TempDir dir;
    const std::string path = dir.file("disk.hfe");
    writeFile(path, before);
    std::vector<std::uint8_t> expected = readFile(imagePath(std::string(c.image) + ".img"));
    std::vector<bool> sides(before.size(), false);
    {
      ImageDrive drive(path, DriveAccess::Write);
      DiskParams params = DiskParams::akai();
      params.sectorsPerTrack = c.shape.sectorsPerTrack;
      for (std::size_t k = 0; k < c.written.size(); ++k) {
        const SectorAddress at = c.written[k];
        const std::vector<std::uint8_t> block(kSector, static_cast<std::uint8_t>(0x40 + k));
        ASSERT_EQ(drive.write(at, 1, params, block), status::kOk);
        const std::size_t index = (static_cast<std::size_t>(at.cylinder) * 2 + static_cast<std::size_t>(at.head)) *
                                      static_cast<std::size_t>(c.shape.sectorsPerTrack) +
                                  static_cast<std::size_t>(at.sector - 1);
        std::copy(block.begin(), block.end(), expected.begin() + static_cast<std::ptrdiff_t>(index * kSector));
        sides = bytesOfSide(before, static_cast<std::size_t>(at.cylinder), static_cast<std::size_t>(at.head), sides);
      }
      ASSERT_EQ(drive.flush(), status::kOk);
    }
    const std::vector<std::uint8_t> after = readFile(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[12] | after[13] << 8, c.shape.sectorsPerTrack == 10 ? 500 : 250);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (i == 12 || i == 13 || sides[i]) continue;
      if (after[i] != before[i] && differing++ == 0) ADD_FAILURE() << "byte " << i << " changed";
    }
    EXPECT_EQ(differing, 0u);
    MediumShape shape{};
    std::vector<std::uint8_t> sectors;
    std::vector<Status> statuses;
    ASSERT_TRUE(decodeHfe(after, shape, sectors, statuses));
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(sectors == expected);
  }
}

TEST(MemoryDriveErrors, AReadStopsAtASectorThatDoesNotReadUntilItIsWritten) {
  const MediumShape hd{10, 1024};
  std::vector<std::uint8_t> bytes(hd.bytes());
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i / kSector);
  std::vector<Status> statuses(1600, status::kOk);
  statuses[2] = status::kUncorrectableRead;       // cylinder 0 head 0 sector 3
  statuses[10 + 6] = status::kSectorNotFound;     // cylinder 0 head 1 sector 7
  MemoryDrive disk(hd, bytes, statuses);
  const DiskParams akai = DiskParams::akai();

  std::vector<std::uint8_t> into(5 * kSector, 0xEE);
  EXPECT_EQ(disk.read({0, 0, 1}, 5, akai, into), status::kUncorrectableRead);
  EXPECT_TRUE(std::equal(into.begin(), into.begin() + 2 * kSector, bytes.begin()));  // the two before it
  EXPECT_TRUE(std::all_of(into.begin() + 2 * kSector, into.end(), [](std::uint8_t b) { return b == 0xEE; }));
  EXPECT_EQ(disk.read({0, 0, 1}, 2, akai, into), status::kOk);
  EXPECT_EQ(disk.read({0, 1, 5}, 5, akai, into), status::kSectorNotFound);

  const std::vector<std::uint8_t> fresh(kSector, 0x77);
  ASSERT_EQ(disk.write({0, 0, 3}, 1, akai, fresh), status::kOk);
  EXPECT_EQ(disk.read({0, 0, 1}, 5, akai, into), status::kOk);
  EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), into.begin() + 2 * kSector));
  EXPECT_EQ(disk.statuses()[2], status::kOk);

  ASSERT_EQ(disk.formatTrack(0, 1, akai), status::kOk);
  std::vector<std::uint8_t> track(10 * kSector);
  EXPECT_EQ(disk.read({0, 1, 1}, 10, akai, track), status::kOk);
}

// What a run does on a disk with a sector that does not read: as on a disk in memory with it.
// A file that only begins like an HFE image, far larger than one can be, is refused before it
// is read into memory (a sparse file: it takes no room on the disk of the test).
TEST(HfeRun, AFileFarTooLargeIsRefusedUnread) {
  TempDir dir;
  const std::string huge = dir.file("huge.hfe");
  writeFile(huge, std::vector<std::uint8_t>{'H', 'X', 'C', 'P', 'I', 'C', 'F', 'E'});
  std::filesystem::resize_file(huge, std::uintmax_t{200} << 30);
  const testing::CapturedRun run = testing::runTool({"-i", huge}, {dir.path().string(), nullptr, ""});
  EXPECT_EQ(run.exit, 1);
  EXPECT_EQ(run.out, "Disk in drive A: is not Akai format!\n");
  EXPECT_EQ(run.err, "tovix: " + huge + ": not a whole HFE image\n");
}

TEST(HfeRun, ABadSectorGivesWhatTheDriveGives) {
  const std::vector<std::uint8_t> raw = readFile(imagePath("s1000_hd_3samples.img"));
  for (const std::size_t block : {std::size_t{0}, std::size_t{3}, std::size_t{10}}) {
    SCOPED_TRACE("block " + std::to_string(block));
    std::vector<Status> statuses(1600, status::kOk);
    statuses[block] = status::kUncorrectableRead;
    TempDir dir;
    writeFile(dir.file("disk.hfe"), encodeHfe(raw, {10, 1024}, statuses));
    const testing::CapturedRun onImage = testing::runTool({"-i", dir.file("disk.hfe"), "NOISE", dir.file("a.wav")},
                                                          {dir.path().string(), nullptr, {}});
    MemoryDrive disk({10, 1024}, raw, statuses);
    const testing::CapturedRun onDrive =
        testing::runTool({"NOISE", dir.file("b.wav")}, {dir.path().string(), &disk, {}});
    EXPECT_EQ(onImage.exit, onDrive.exit);
    std::string expected = onDrive.out;
    for (std::size_t at = 0; (at = expected.find("b.wav", at)) != std::string::npos;) expected.replace(at, 5, "a.wav");
    EXPECT_EQ(onImage.out, expected);
    EXPECT_EQ(std::filesystem::exists(dir.file("a.wav")), std::filesystem::exists(dir.file("b.wav")));
  }
}

// The sectors of one track side in an image.
std::vector<std::uint8_t> sideOf(const std::vector<std::uint8_t>& hfe, std::size_t cylinder, std::size_t head) {
  const std::size_t offset = (hfe[512 + 4 * cylinder] | hfe[513 + 4 * cylinder] << 8) * 512u;
  const std::size_t length = hfe[514 + 4 * cylinder] | hfe[515 + 4 * cylinder] << 8;
  std::vector<std::uint8_t> side;
  for (std::size_t i = 0; i < length / 2; ++i) side.push_back(hfe[offset + i / 256 * 512 + head * 256 + i % 256]);
  return side;
}

TEST(HfeRun, ListsImportsAndFormatsHfeImages) {
  struct Case {
    const char* image;
    int perTrack;
    std::vector<std::string> names;
  };
  const Case cases[] = {{"s1000_hd_3samples", 10, {"SINE440", "NOISE", "RAMP"}},
                        {"s3000_dd_70samples", 5, {"W01", "W65", "W70"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    TempDir dir;
    const testing::RunSetting here{dir.path().string(), nullptr, {}};
    const std::string path = dir.file("disk.hfe");
    const std::vector<std::uint8_t> before = readFile(imagePath(std::string(c.image) + ".hfe"));
    writeFile(path, before);

    const testing::CapturedRun listed = testing::runTool({"-i", path}, here);
    ASSERT_EQ(listed.exit, 0) << listed.out << listed.err;
    for (const std::string& name : c.names) EXPECT_NE(listed.out.find(name), std::string::npos) << name;

    writeFile(dir.file("in.wav"), testing::wav16(22050, testing::testSamples(5000)));
    const testing::CapturedRun imported = testing::runTool({"-i", path, "/W", dir.file("in.wav"), "ADDED"}, here);
    ASSERT_EQ(imported.exit, 0) << imported.out << imported.err;
    EXPECT_NE(imported.out.find("Finished!"), std::string::npos) << imported.out;

    // Still an HFE image, in the same layout, in which only the track sides that the import
    // changed differ.
    const std::vector<std::uint8_t> after = readFile(path);
    MediumShape shape{};
    std::vector<std::uint8_t> sectors;
    std::vector<Status> statuses;
    ASSERT_TRUE(decodeHfe(after, shape, sectors, statuses));
    EXPECT_EQ(shape.sectorsPerTrack, c.perTrack);
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(after == encodeHfe(sectors, shape));
    const std::vector<std::uint8_t> raw = readFile(imagePath(std::string(c.image) + ".img"));
    const std::size_t sideBytes = static_cast<std::size_t>(c.perTrack) * kSector;
    int changedSides = 0;
    for (std::size_t side = 0; side < 160; ++side) {
      const bool same = std::equal(raw.begin() + static_cast<std::ptrdiff_t>(side * sideBytes),
                                   raw.begin() + static_cast<std::ptrdiff_t>((side + 1) * sideBytes),
                                   sectors.begin() + static_cast<std::ptrdiff_t>(side * sideBytes));
      changedSides += same ? 0 : 1;
      if (same) {
        EXPECT_TRUE(sideOf(after, side / 2, side % 2) == sideOf(before, side / 2, side % 2)) << "side " << side;
      }
    }
    EXPECT_GT(changedSides, 1);

    const testing::CapturedRun again = testing::runTool({"-i", path}, here);
    ASSERT_EQ(again.exit, 0) << again.out << again.err;
    for (const std::string& name : c.names) EXPECT_NE(again.out.find(name), std::string::npos) << name;
    EXPECT_NE(again.out.find("ADDED"), std::string::npos) << again.out;
  }

  // Formatted again, a high-density HFE image stays one.
  TempDir dir;
  const testing::RunSetting here{dir.path().string(), nullptr, {}};
  const std::string path = dir.file("disk.hfe");
  writeFile(path, readFile(imagePath("s1000_hd_3samples.hfe")));
  const testing::CapturedRun formatted = testing::runTool({"-i", path, "/F", "FRESH"}, here);
  ASSERT_EQ(formatted.exit, 0) << formatted.out << formatted.err;
  MediumShape shape{};
  std::vector<std::uint8_t> sectors;
  std::vector<Status> statuses;
  ASSERT_TRUE(decodeHfe(readFile(path), shape, sectors, statuses));
  EXPECT_EQ(shape.sectorsPerTrack, 10);
  const testing::CapturedRun listed = testing::runTool({"-i", path}, here);
  ASSERT_EQ(listed.exit, 0) << listed.out << listed.err;
  EXPECT_NE(listed.out.find("FRESH"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("SINE440"), std::string::npos) << listed.out;
}

// The header's bit rate is no guide to the density: emulators and imaging tools leave 0, 1 or
// a rate near the real one. The sectors on the tracks say it, and an image written back is of
// the density read, with that density's bit rate.
TEST(HfeRun, TheSectorsFoundSayTheDensityWhateverTheHeaderSays) {
  struct Case {
    const char* image;
    int perTrack;
    unsigned rate;  // in the header, kbit/s
    const char* label;
    const char* name;
  };
  const Case cases[] = {
      {"s1000_hd_3samples", 10, 0, "ORACLE S1000", "NOISE"},   {"s1000_hd_3samples", 10, 1, "ORACLE S1000", "NOISE"},
      {"s1000_hd_3samples", 10, 249, "ORACLE S1000", "NOISE"}, {"s1000_hd_3samples", 10, 251, "ORACLE S1000", "NOISE"},
      {"s1000_hd_3samples", 10, 300, "ORACLE S1000", "NOISE"}, {"s1000_hd_3samples", 10, 500, "ORACLE S1000", "NOISE"},
      {"s1000_hd_3samples", 10, 0xFFFF, "ORACLE S1000", "NOISE"}, {"s3000_dd_70samples", 5, 500, "NOT NAMED", "W65"},
      {"s3000_dd_70samples", 5, 0, "NOT NAMED", "W65"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " at " + std::to_string(c.rate) + " kbit/s");
    TempDir dir;
    const testing::RunSetting here{dir.path().string(), nullptr, {}};
    const std::string path = dir.file("disk.hfe");
    std::vector<std::uint8_t> file = readFile(imagePath(std::string(c.image) + ".hfe"));
    const std::size_t size = file.size();
    putLe16(file, 12, c.rate);
    writeFile(path, file);

    const testing::CapturedRun listed = testing::runTool({"-i", path}, here);
    ASSERT_EQ(listed.exit, 0) << listed.out << listed.err;
    EXPECT_NE(listed.out.find(" Volume in drive A is " + std::string(c.label)), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(c.name), std::string::npos) << listed.out;

    writeFile(dir.file("in.wav"), testing::wav16(22050, testing::testSamples(5000)));
    const testing::CapturedRun imported = testing::runTool({"-i", path, "/W", dir.file("in.wav"), "ADDED"}, here);
    ASSERT_EQ(imported.exit, 0) << imported.out << imported.err;

    const std::vector<std::uint8_t> after = readFile(path);
    EXPECT_EQ(after.size(), size);
    ASSERT_GE(after.size(), 14u);
    EXPECT_EQ(after[12] | after[13] << 8, c.perTrack == 10 ? 500 : 250);
    MediumShape shape{};
    std::vector<std::uint8_t> sectors;
    std::vector<Status> statuses;
    ASSERT_TRUE(decodeHfe(after, shape, sectors, statuses));
    EXPECT_EQ(shape.sectorsPerTrack, c.perTrack);
    EXPECT_TRUE(statuses.empty());
    const testing::CapturedRun again = testing::runTool({"-i", path}, here);
    ASSERT_EQ(again.exit, 0) << again.out << again.err;
    EXPECT_NE(again.out.find(c.name), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("ADDED"), std::string::npos) << again.out;
  }
}

// The first track side with sectors on it says the disk's shape, also when the sides before it
// hold none, and a high-density side whose last five sectors are lost is still one by the
// length of its turn. The drive reads the disk so.
TEST(HfeImage, TheFirstSideWithSectorsSaysTheShape) {
  struct Case {
    const char* what;
    const char* image;
    MediumShape shape;
    std::vector<std::size_t> lost;  // blocks left out of the tracks
  };
  const Case cases[] = {
      {"the first sides blank", "s1000_hd_3samples", {10, 1024},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
      {"the last five of the first side lost", "s1000_hd_3samples", {10, 1024}, {5, 6, 7, 8, 9}},
      {"a double-density disk, its first side blank", "s3000_dd_70samples", {5, 1024}, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> raw = readFile(imagePath(std::string(c.image) + ".img"));
    std::vector<Status> given(raw.size() / kSector, status::kOk);
    for (const std::size_t block : c.lost) given[block] = status::kSectorNotFound;
    const std::vector<std::uint8_t> file = encodeHfe(raw, c.shape, given);
    MediumShape shape{};
    std::vector<std::uint8_t> sectors;
    std::vector<Status> statuses;
    ASSERT_TRUE(decodeHfe(file, shape, sectors, statuses));
    EXPECT_EQ(shape.sectorsPerTrack, c.shape.sectorsPerTrack);
    EXPECT_EQ(statuses, given);

    TempDir dir;
    writeFile(dir.file("disk.hfe"), file);
    ImageDrive drive(dir.file("disk.hfe"), DriveAccess::Read);
    DiskParams params = DiskParams::akai();
    params.sectorsPerTrack = c.shape.sectorsPerTrack;
    const std::size_t last = raw.size() / kSector - 1;  // on the last side, whatever the shape
    std::vector<std::uint8_t> block(kSector);
    const int per = c.shape.sectorsPerTrack;
    const int n = static_cast<int>(last);
    const SectorAddress at{n / (2 * per), n / per % 2, n % per + 1};
    ASSERT_EQ(drive.read(at, 1, params, block), status::kOk);
    EXPECT_EQ(block, sectorOf(raw, last));
  }
}

// A PC disk's tracks hold 18 sectors of 512 bytes a side: no Akai disk, read or written.
TEST(HfeImage, APcDiskHasItsOwnShapeAndNoSectors) {
  MediumShape shape{};
  std::vector<std::uint8_t> sectors(5);
  std::vector<Status> statuses(5);
  ASSERT_TRUE(decodeHfe(readFile(imagePath("pc_fat_1440.hfe")), shape, sectors, statuses));
  EXPECT_EQ(shape.sectorsPerTrack, 18);
  EXPECT_EQ(shape.sectorBytes, 512);
  EXPECT_TRUE(sectors.empty());
  EXPECT_TRUE(statuses.empty());
}

// Each job leaves an HFE image of a PC disk as it was, as it does a raw one, and says why.
TEST(HfeRun, APcDiskIsLeftAsItIs) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // after -i pc.hfe
    std::string screen;             // how standard output ends
  };
  const Case cases[] = {
      {"listing", {}, "Disk in drive A: is not Akai format!\n"},
      {"/F", {"/F", "X"}, "\nMedia type not found!\n"},
      {"/F9 at double density", {"--density", "dd", "/F9", "X"}, "\nMedia type not found!\n"},
      {"--format", {"--format", "s1000", "X"}, "\nMedia type not found!\n"},
      {"import", {"/W", "in.wav", "NEW"}, "Disk in drive A: is not Akai format!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("pc.hfe");
    const std::vector<std::uint8_t> before = readFile(imagePath("pc_fat_1440.hfe"));
    writeFile(path, before);
    writeFile(dir.file("in.wav"), testing::wav16(22050, testing::testSamples(500)));
    std::vector<std::string> args{"-i", path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testing::CapturedRun run = testing::runTool(args, {dir.path().string(), nullptr, {}});
    EXPECT_EQ(run.exit, 1);
    EXPECT_TRUE(run.out.ends_with(c.screen)) << run.out;
    EXPECT_EQ(run.err, "tovix: " + path + ": an HFE image of 18 sectors of 512 bytes a track side, which is no Akai disk\n");
    EXPECT_TRUE(readFile(path) == before);
  }
}

// An HFE image with no sector at all is a blank disk: formatted at the density asked, as a
// blank floppy is, whatever its header's bit rate says.
TEST(HfeRun, ABlankImageIsFormattedAtTheDensityAsked) {
  struct Case {
    int blankPerTrack;                // the shape the blank image was written in
    std::vector<std::string> density;  // the options before -i
    int perTrack;                     // of the volume laid down
  };
  const Case cases[] = {{10, {}, 10}, {5, {}, 10}, {10, {"--density", "dd"}, 5}, {5, {"--density", "hd"}, 10},
                        {5, {"--density", "dd"}, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.blankPerTrack) + " sectors a side to " + std::to_string(c.perTrack));
    TempDir dir;
    const testing::RunSetting here{dir.path().string(), nullptr, {}};
    const std::string path = dir.file("blank.hfe");
    const MediumShape blank{c.blankPerTrack, 1024};
    writeFile(path, encodeHfe(std::vector<std::uint8_t>(blank.bytes()), blank,
                              std::vector<Status>(blank.bytes() / kSector, status::kSectorNotFound)));
    std::vector<std::string> args = c.density;
    args.insert(args.end(), {"-i", path, "/F1", "FRESH"});
    const testing::CapturedRun formatted = testing::runTool(args, here);
    ASSERT_EQ(formatted.exit, 0) << formatted.out << formatted.err;
    MediumShape shape{};
    std::vector<std::uint8_t> sectors;
    std::vector<Status> statuses;
    ASSERT_TRUE(decodeHfe(readFile(path), shape, sectors, statuses));
    EXPECT_EQ(shape.sectorsPerTrack, c.perTrack);
    EXPECT_TRUE(statuses.empty());
    const testing::CapturedRun listed = testing::runTool({"-i", path}, here);
    ASSERT_EQ(listed.exit, 0) << listed.out << listed.err;
    EXPECT_NE(listed.out.find("FRESH"), std::string::npos) << listed.out;
  }
}

// A sector of the image that does not read, where the job needs it: the run says which block
// and why, besides what a floppy's failure shows.
TEST(HfeRun, ASectorThatDoesNotReadIsNamed) {
  const std::vector<std::uint8_t> raw = readFile(imagePath("s1000_hd_3samples.img"));
  struct Case {
    const char* what;
    std::size_t block;
    Status st;
    std::vector<std::string> job;
    std::string why;
    std::string file = {};  // the file the line names, in the run's folder; the image when empty
  };
  const Case cases[] = {
      {"the directory's CRC fails", 0, status::kUncorrectableRead, {}, "block 0 of the disk does not read: its CRC fails"},
      {"the directory's second block is not there", 1, status::kSectorNotFound, {},
       "block 1 of the disk does not read: it is not found"},
      {"a sample's data", 10, status::kUncorrectableRead, {"NOISE", "out.wav"},
       "block 10 of the disk does not read: its CRC fails"},
      // An --extract goes on with the other files; the one that fails names the block.
      {"a sample's data in an --extract", 10, status::kUncorrectableRead, {"--extract", "out"},
       "block 10 of the disk does not read: its CRC fails", "out/NOISE.wav"},
      {"a sample's data not there, in an --extract", 11, status::kSectorNotFound, {"--extract", "out"},
       "block 11 of the disk does not read: it is not found", "out/NOISE.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<Status> statuses(1600, status::kOk);
    statuses[c.block] = c.st;
    const std::string path = dir.file("disk.hfe");
    writeFile(path, encodeHfe(raw, {10, 1024}, statuses));
    std::vector<std::string> args{"-i", path};
    for (const std::string& a : c.job) args.push_back(a == "out" ? dir.file(a) : a);
    const testing::CapturedRun run = testing::runTool(args, {dir.path().string(), nullptr, {}});
    EXPECT_EQ(run.exit, 1) << run.out;
    EXPECT_EQ(run.err, "tovix: " + (c.file.empty() ? path : dir.file(c.file)) + ": " + c.why + "\n") << run.out;
  }
}

}  // namespace
}  // namespace tovix
