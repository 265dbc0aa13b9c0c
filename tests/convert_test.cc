// --convert: the disk of an image or a floppy written to another image in the format its name
// asks for, beside the job; what it refuses (and that nothing is lost then); sectors that do not
// read; new images made by their name; and every fixture through HFE and back byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "floppy/hfe_image.h"
#include "floppy/image_format.h"
#include "floppy/memory_drive.h"
#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/fake_drive.h"
#include "support/folder_contents.h"
#include "support/simulated_floppy.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::CapturedRun;
using testing::DiskKind;
using testing::folderContents;
using testing::readFile;
using testing::RunSetting;
using testing::sameBytes;
using testing::SimulatedFloppy;
using testing::TempDir;
using testing::writeFile;

std::string fixture(const std::string& name) { return std::string(TOVIX_TEST_IMAGES) + "/" + name; }

MediumShape shapeOf(const std::vector<std::uint8_t>& raw) { return {raw.size() == 819200 ? 5 : 10, kBlockSize}; }

// What an HFE file holds: its sectors, or nothing when it is not one whose every sector reads.
std::vector<std::uint8_t> hfeSectors(const std::vector<std::uint8_t>& file, int perTrack) {
  MediumShape shape{};
  std::vector<std::uint8_t> sectors;
  std::vector<Status> statuses;
  if (!decodeHfe(file, shape, sectors, statuses) || shape.sectorsPerTrack != perTrack || !statuses.empty()) return {};
  return sectors;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Convert, EverySourceToEveryKind) {
  enum class From { Image, Floppy };
  struct Source {
    const char* what;
    From from;
    const char* volume;  // the fixture: its raw image holds the sectors
    const char* file;    // the image copied in: the raw one or its HFE twin; none for the floppy
    DiskKind disk;
    const char* name;    // a file of the volume that the listing shows
  };
  const Source sources[] = {
      {".img high density", From::Image, "s1000_hd_3samples", ".img", DiskKind::AkaiHigh, "NOISE"},
      {".img double density", From::Image, "s3000_dd_70samples", ".img", DiskKind::AkaiDouble, "W65"},
      {".hfe high density", From::Image, "s1000_hd_3samples", ".hfe", DiskKind::AkaiHigh, "NOISE"},
      {".hfe double density", From::Image, "s3000_dd_70samples", ".hfe", DiskKind::AkaiDouble, "W65"},
      {"floppy high density", From::Floppy, "s3000_hd_3samples", "", DiskKind::AkaiHigh, "SQ8BIT"},
      {"floppy double density", From::Floppy, "s900_dd_compressed", "", DiskKind::AkaiDouble, "SINE2KC"},
  };
  const char* const targets[] = {"out.img", "out.hfe", "OUT.HFE", "out.IMG"};
  for (const Source& s : sources) {
    for (const char* target : targets) {
      SCOPED_TRACE(std::string(s.what) + " to " + target);
      TempDir dir;
      const std::vector<std::uint8_t> sectors = readFile(fixture(std::string(s.volume) + ".img"));
      const MediumShape shape = shapeOf(sectors);
      const std::string out = dir.file(target);
      SimulatedFloppy floppy;
      std::vector<std::string> args{"--convert", out};
      std::vector<std::uint8_t> before;
      const std::string source = dir.file(std::string("source") + s.file);
      if (s.from == From::Image) {
        before = readFile(fixture(s.volume + std::string(s.file)));
        writeFile(source, before);
        args.insert(args.begin(), {"-i", source});
      } else {
        before = sectors;
        floppy.insert(s.disk, sectors);
      }

      const CapturedRun run = testing::runTool(args, {dir.path().string(), nullptr, "", &floppy});
      ASSERT_EQ(run.exit, 0) << run.out << run.err;
      EXPECT_TRUE(contains(run.out, std::string(s.name))) << run.out;  // the listing, then the copy
      EXPECT_TRUE(run.out.ends_with("bytes free\n\nFinished! Disk written to " + out + "\n")) << run.out;
      EXPECT_EQ(run.err, "");

      const std::vector<std::uint8_t> written = readFile(out);
      if (imageKindNamed(target) == ImageKind::Raw) {
        EXPECT_TRUE(sameBytes(written, sectors));
      } else {
        // In the layout the codec writes, so that it reads back sector for sector.
        EXPECT_TRUE(written == encodeHfe(sectors, shape));
        EXPECT_TRUE(hfeSectors(written, shape.sectorsPerTrack) == sectors);
      }
      if (s.from == From::Image) {
        EXPECT_TRUE(readFile(source) == before);
      } else {
        EXPECT_TRUE(floppy.contents() == before);
        EXPECT_TRUE(floppy.transfers(testing::DeviceCall::Pwrite).empty());
      }
    }
  }
}

// The volume the job leaves is the one converted; a job that fails leaves no image behind.
TEST(Convert, GoesWithTheJobs) {
  const std::vector<std::uint8_t> hd = readFile(fixture("s1000_hd_3samples.img"));
  struct Case {
    const char* what;
    std::vector<std::string> args;  // after -i disk.img (a copy of an HD volume) --convert OUT
    const char* out;
    int exit;
    std::string screen;  // how standard output ends
    std::string log;     // how the log ends, for /L
    bool sourceChanges;
    bool written;
  };
  const Case cases[] = {
      {"import", {"/W", "in.wav", "ADDED"}, "out.hfe", 0, "\nFinished!\n\nFinished! Disk written to OUT\n", "", true,
       true},
      {"export", {"NOISE", "noise.wav"}, "out.img", 0, "Finished!\n\nFinished! Disk written to OUT\n", "", false, true},
      {"format", {"/F9", "FRESH"}, "out.hfe", 0, "\nFinished!\n\nFinished! Disk written to OUT\n", "", true, true},
      {"log form, listing", {"/L"}, "out.hfe", 0, "", "S    2150 RAMP        \r\n** Image Written **\r\n", false, true},
      {"log form, import", {"/L", "/W", "in.wav", "ADDED"}, "out.img", 0, "",
       "** Sample Copied **\r\n** Image Written **\r\n", true, true},
      {"a job that fails", {"NOSUCH", "x.wav"}, "out.hfe", 1, "File not found!\n", "", false, false},
      {"log form, a job that fails", {"/L", "NOSUCH", "x.wav"}, "out.img", 1, "", "** File Not Found **\r\n", false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string image = dir.file("disk.img");
    const std::string out = dir.file(c.out);
    writeFile(image, hd);
    writeFile(dir.file("in.wav"), testing::wav16(22050, testing::testSamples(3000)));
    std::vector<std::string> args{"-i", image, "--convert", out};
    for (const std::string& a : c.args) args.push_back(a.ends_with(".wav") ? dir.file(a) : a);

    const CapturedRun run = testing::runTool(args, {dir.path().string(), nullptr, ""});
    EXPECT_EQ(run.exit, c.exit) << run.out << run.err;
    std::string screen = c.screen;
    if (const std::size_t at = screen.find("OUT"); at != std::string::npos) screen.replace(at, 3, out);
    EXPECT_TRUE(run.out.ends_with(screen)) << run.out;
    EXPECT_TRUE(run.log.ends_with(c.log)) << run.log;
    const std::vector<std::uint8_t> now = readFile(image);
    EXPECT_EQ(now != hd, c.sourceChanges);
    ASSERT_EQ(std::filesystem::exists(out), c.written);
    if (!c.written) continue;
    const std::vector<std::uint8_t> copy = readFile(out);
    EXPECT_TRUE(imageKindNamed(c.out) == ImageKind::Raw ? copy == now : hfeSectors(copy, 10) == now);
  }
}

// A new volume made where no image was, and its copy beside it in the same run: each run holds
// the folder while it makes an image there.
TEST(Convert, ANewImageAndItsCopyInOneRun) {
  TempDir dir;
  const std::string image = dir.file("new.img");
  const std::string out = dir.file("new.hfe");
  const CapturedRun run = testing::runTool({"-i", image, "--density", "dd", "--convert", out, "/F1", "NEW"},
                                           {dir.path().string(), nullptr, ""});
  ASSERT_EQ(run.exit, 0) << run.out << run.err;
  const std::vector<std::uint8_t> raw = readFile(image);
  ASSERT_EQ(raw.size(), 819200u);
  EXPECT_TRUE(hfeSectors(readFile(out), 5) == raw);
}

TEST(Convert, TheJsonFormHasTheCopyAsAMemberOfItsOwn) {
  TempDir dir;
  const std::string image = dir.file("disk.img");
  writeFile(image, readFile(fixture("s1000_hd_3samples.img")));
  const CapturedRun run =
      testing::runTool({"--json", "-i", image, "--convert", dir.file("out.hfe")}, {dir.path().string(), nullptr, ""});
  ASSERT_EQ(run.exit, 0) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "\"outcome\": {\"code\": \"done\"")) << run.out;
  const std::string converted = "\"convert\": {\"code\": \"converted\", \"success\": true, \"message\": \"Finished! "
                                "Disk written to " + dir.file("out.hfe") + "\"";
  EXPECT_TRUE(contains(run.out, converted)) << run.out;
}

// Each refusal leaves the folder as it was: the image, and the file that was to be replaced.
TEST(Convert, RefusedWithNothingLost) {
  const std::vector<std::uint8_t> hd = readFile(fixture("s1000_hd_3samples.img"));
  const std::vector<std::uint8_t> dd = readFile(fixture("s3000_dd_empty.img"));
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    std::vector<std::string> args;  // DIR stands for the test's folder
    std::function<void(const std::string& dir)> prepare;
    int exit;
    std::string screen;  // how standard output ends
    std::string err;
    bool asRootToo = true;
  };
  const auto nothing = [](const std::string&) {};
  const std::vector<std::string> import{"/W", "DIR/in.wav", "NEW"};
  auto onto = [](const std::string& out, std::vector<std::string> job = {}) {
    std::vector<std::string> args{"-i", "DIR/disk.img", "--convert", out};
    args.insert(args.end(), job.begin(), job.end());
    return args;
  };
  const Case cases[] = {
      {"an extension that is neither", onto("DIR/out.dsk", import), nothing, 2, "",
       "tovix: the image of --convert must end in .img (raw) or .hfe (HFE), which says the format it is written in: "
       "DIR/out.dsk (tovix /? shows the usage)\n"},
      {"no extension", onto("DIR/out"), nothing, 2, "",
       "tovix: the image of --convert must end in .img (raw) or .hfe (HFE), which says the format it is written in: "
       "DIR/out (tovix /? shows the usage)\n"},
      {"no image at all", {"-i", "DIR/disk.img", "--convert"}, nothing, 2, "",
       "tovix: option --convert needs an image file (tovix /? shows the usage)\n"},
      {"with --check", {"--check", "-i", "DIR/disk.img", "--convert", "DIR/out.img"}, nothing, 2, "",
       "tovix: --check writes nothing: it takes no --convert (tovix /? shows the usage)\n"},
      {"the image itself, before an import", onto("DIR/disk.img", import), nothing, 1,
       "\nError creating DIR/disk.img\n", "tovix: DIR/disk.img: it is the image the volume comes from\n"},
      {"the image through a link", onto("DIR/link.img", import),
       [](const std::string& d) { std::filesystem::create_symlink(d + "/disk.img", d + "/link.img"); }, 1,
       "\nError creating DIR/link.img\n", "tovix: DIR/link.img: it is the image the volume comes from\n"},
      {"a folder that is not there", onto("DIR/none/out.img"), nothing, 1, "\nError creating DIR/none/out.img\n",
       "tovix: cannot create DIR/none/out.img: No such file or directory\n"},
      {"a folder that is a file", onto("DIR/in.wav/out.hfe"), nothing, 1, "\nError creating DIR/in.wav/out.hfe\n",
       "tovix: DIR/in.wav/out.hfe: Not a directory\n"},
      {"a folder that cannot be written", onto("DIR/locked/out.img"),
       [](const std::string& d) {
         std::filesystem::create_directory(d + "/locked");
         using std::filesystem::perms;
         std::filesystem::permissions(d + "/locked", perms::owner_read | perms::owner_exec);
       },
       1, "\nError creating DIR/locked/out.img\n",
       "tovix: cannot create DIR/locked/out.img: its folder is not writable\n", false},
      {"a file that is no Akai image", onto("DIR/pc.img"),
       [](const std::string& d) { writeFile(d + "/pc.img", std::vector<std::uint8_t>(1474560, 0xF6)); }, 1,
       "\nError creating DIR/pc.img\n",
       "tovix: DIR/pc.img: 1474560 bytes is not the size of an Akai disk image (819200 or 1638400)\n"},
      {"an HFE image of a PC disk", onto("DIR/pc.hfe"),
       [](const std::string& d) { writeFile(d + "/pc.hfe", readFile(fixture("pc_fat_1440.hfe"))); }, 1,
       "\nError creating DIR/pc.hfe\n",
       "tovix: DIR/pc.hfe: an HFE image of 18 sectors of 512 bytes a track side, which is no Akai disk\n"},
      {"a write-protected image", onto("DIR/old.img"),
       [&](const std::string& d) {
         writeFile(d + "/old.img", dd);
         std::filesystem::permissions(d + "/old.img", std::filesystem::perms::owner_read);
       },
       1, "\nError creating DIR/old.img\n",
       "tovix: DIR/old.img: its write permission bits are off, which stands for a write-protected disk\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (root && !c.asRootToo) continue;  // the superuser writes into any folder
    TempDir dir;
    const std::string d = dir.path().string();
    auto here = [&](std::string text) {
      for (std::size_t at = 0; (at = text.find("DIR", at)) != std::string::npos; at += d.size()) text.replace(at, 3, d);
      return text;
    };
    writeFile(dir.file("disk.img"), hd);
    writeFile(dir.file("in.wav"), testing::wav16(22050, testing::testSamples(3000)));
    c.prepare(d);
    const testing::FolderContents before = folderContents(d);

    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(here(a));
    const CapturedRun run = testing::runTool(args, {d, nullptr, ""});
    EXPECT_EQ(run.exit, c.exit) << run.out << run.err;
    EXPECT_TRUE(run.out.ends_with(here(c.screen))) << run.out;
    EXPECT_EQ(run.err, here(c.err));
    EXPECT_TRUE(folderContents(d) == before);
  }
}

// A sector that does not read is kept so in an HFE image, which a raw one cannot; a drive that
// fails for another reason ends the copy.
TEST(Convert, SectorsThatDoNotRead) {
  const std::vector<std::uint8_t> hd = readFile(fixture("s1000_hd_3samples.img"));
  constexpr int kBad = 700;  // no file lies there: the listing reads past it
  struct Case {
    const char* what;
    Status fault;
    const char* out;
    int exit;
    std::string screen;
    std::string err;
  };
  const Case cases[] = {
      {"a CRC error into HFE", status::kUncorrectableRead, "out.hfe", 0, "\nFinished! Disk written to OUT\n",
       "tovix: OUT: 1 block(s) of the disk do not read (the first is block 700), nor do they in the image\n"},
      {"a missing sector into HFE", status::kSectorNotFound, "out.hfe", 0, "\nFinished! Disk written to OUT\n",
       "tovix: OUT: 1 block(s) of the disk do not read (the first is block 700), nor do they in the image\n"},
      {"a CRC error into a raw image", status::kUncorrectableRead, "out.img", 1, "\nUncorrectable read error!\n",
       "tovix: OUT: block 700 of the disk does not read, and a raw image has no place for a block that does not read "
       "(an .hfe image keeps it so)\n"},
      {"a time-out into HFE", status::kTimeOut, "out.hfe", 1, "\nTime out! No disk?\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string out = dir.file(c.out);
    auto here = [&](std::string text) {
      if (const std::size_t at = text.find("OUT"); at != std::string::npos) text.replace(at, 3, out);
      return text;
    };
    testing::FakeDrive drive(10);
    drive.bytes() = hd;
    drive.answerBlock(testing::Op::Read, kBad, c.fault);
    const CapturedRun run = testing::runTool({"--convert", out}, {dir.path().string(), &drive, ""});
    EXPECT_EQ(run.exit, c.exit) << run.out << run.err;
    EXPECT_TRUE(run.out.ends_with(here(c.screen))) << run.out;
    EXPECT_EQ(run.err, here(c.err));
    ASSERT_EQ(std::filesystem::exists(out), c.exit == 0);
    if (c.exit != 0) continue;
    MediumShape shape{};
    std::vector<std::uint8_t> sectors;
    std::vector<Status> statuses;
    ASSERT_TRUE(decodeHfe(readFile(out), shape, sectors, statuses));
    std::vector<Status> expected(1600, status::kOk);
    expected[kBad] = c.fault;
    EXPECT_EQ(statuses, expected);
    for (std::size_t b = 0; b < 1600; ++b) {
      if (b == kBad) continue;
      ASSERT_TRUE(std::equal(hd.begin() + b * 1024, hd.begin() + (b + 1) * 1024, sectors.begin() + b * 1024)) << b;
    }
  }
}

// A file that is not there yet is made in the format its name says; one that is there keeps the
// format its bytes say, whatever its name.
TEST(Convert, NewImagesByTheirNameOldOnesByTheirBytes) {
  struct Case {
    const char* what;
    const char* name;
    const char* copied;  // the image that is there, or none
    std::vector<std::string> args;  // IMAGE and WAV stand for the files of the test's folder
    bool hfe;            // the image afterwards
    int perTrack;
  };
  const Case cases[] = {
      {"a new .hfe", "new.hfe", nullptr, {"-i", "IMAGE", "/F1", "NEW"}, true, 10},
      {"a new .HFE of double density", "new.HFE", nullptr, {"--density", "dd", "-i", "IMAGE", "/F9", "NEW"}, true, 5},
      {"a new .img", "new.img", nullptr, {"-i", "IMAGE", "/F", "NEW"}, false, 10},
      {"a raw image named .hfe", "raw.hfe", "s1000_hd_3samples.img", {"-i", "IMAGE", "/W", "WAV", "NEW"}, false, 10},
      {"an HFE image named .img", "hfe.img", "s3000_dd_70samples.hfe", {"-i", "IMAGE", "/W", "WAV", "NEW"}, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string image = dir.file(c.name);
    if (c.copied != nullptr) writeFile(image, readFile(fixture(c.copied)));
    writeFile(dir.file("in.wav"), testing::wav16(22050, testing::testSamples(3000)));
    std::vector<std::string> args = c.args;
    for (std::string& a : args) a = a == "IMAGE" ? image : a == "WAV" ? dir.file("in.wav") : a;
    const CapturedRun run = testing::runTool(args, {dir.path().string(), nullptr, ""});
    ASSERT_EQ(run.exit, 0) << run.out << run.err;
    const std::vector<std::uint8_t> file = readFile(image);
    if (c.hfe) {
      EXPECT_FALSE(hfeSectors(file, c.perTrack).empty());
    } else {
      EXPECT_EQ(file.size(), static_cast<std::size_t>(c.perTrack) * 160 * 1024);
    }
    const CapturedRun listed = testing::runTool({"-i", image}, {dir.path().string(), nullptr, ""});
    EXPECT_TRUE(contains(listed.out, "NEW")) << listed.out;
  }
}

// Through the tool and back: .img to .hfe to .img gives the same bytes, for every fixture; the
// other tool's HFE images come out of a copy as they went in.
TEST(Convert, EveryFixtureRoundTripsThroughHfe) {
  int images = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TOVIX_TEST_IMAGES)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("pc_")) continue;  // a PC's disk, which no job reads
    SCOPED_TRACE(name);
    TempDir dir;
    const RunSetting here{dir.path().string(), nullptr, ""};
    const std::vector<std::uint8_t> original = readFile(entry.path().string());
    if (entry.path().extension() == ".img") {
      ++images;
      ASSERT_EQ(testing::runTool({"-i", entry.path().string(), "--convert", dir.file("a.hfe")}, here).exit, 0);
      ASSERT_EQ(testing::runTool({"-i", dir.file("a.hfe"), "--convert", dir.file("b.img")}, here).exit, 0);
      EXPECT_TRUE(sameBytes(readFile(dir.file("b.img")), original));
      EXPECT_TRUE(readFile(dir.file("a.hfe")) == encodeHfe(original, shapeOf(original)));
    } else if (entry.path().extension() == ".hfe" && !name.starts_with("pc_")) {  // a PC disk is no volume
      ASSERT_EQ(testing::runTool({"-i", entry.path().string(), "--convert", dir.file("a.hfe")}, here).exit, 0);
      EXPECT_TRUE(sameBytes(readFile(dir.file("a.hfe")), original));
    }
  }
  EXPECT_GT(images, 10) << "the fixtures of " << TOVIX_TEST_IMAGES;
}

}  // namespace
}  // namespace tovix
