// Bad input, whole runs: PC files that are missing, unreadable, not sound or too big, WAV
// headers that lie, names of every length, images of no disk's size, volumes whose chains are
// broken, a write-protected image and a log that cannot be created. Each run ends with its
// message and exit status, and leaves the image and the PC files as they were whenever it had
// nothing to write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "floppy/hfe_image.h"
#include "shell/console.h"
#include "shell/run.h"
#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/temp_dir.h"
#include "volume/layout.h"

namespace tovix {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using testing::AkaiDisk;
using testing::CapturedRun;
using testing::kS1000;
using testing::kS3000;
using testing::kS900;
using testing::readFile;
using testing::runTool;
using testing::sameBytes;
using testing::TempDir;
using testing::writeFile;

void putLe(std::vector<std::uint8_t>& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void putText(std::vector<std::uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// A PCM .WAV file with every field of its header chosen; `dataSize` and `chunkBeforeData`
// make it lie.
struct WavLayout {
  int channels = 1;
  int rate = 22050;
  int bits = 16;
  std::vector<std::uint8_t> data = testing::le16(testing::testSamples(1000));
  std::optional<std::uint32_t> dataSize;  // as the data chunk declares it
  std::optional<std::uint32_t> fmtSize;
  std::vector<std::uint8_t> chunkBeforeData;
};

// The canonical layout with one thing changed.
WavLayout layout(const std::function<void(WavLayout&)>& change) {
  WavLayout w;
  change(w);
  return w;
}

std::vector<std::uint8_t> wavFile(const WavLayout& w) {
  const int frame = std::max(w.channels, 1) * w.bits / 8;
  std::vector<std::uint8_t> body;
  putText(body, "WAVEfmt ");
  putLe(body, w.fmtSize.value_or(16), 4);
  putLe(body, 1, 2);
  putLe(body, static_cast<std::uint32_t>(w.channels), 2);
  putLe(body, static_cast<std::uint32_t>(w.rate), 4);
  putLe(body, static_cast<std::uint32_t>(w.rate * frame), 4);
  putLe(body, static_cast<std::uint32_t>(frame), 2);
  putLe(body, static_cast<std::uint32_t>(w.bits), 2);
  body.insert(body.end(), w.chunkBeforeData.begin(), w.chunkBeforeData.end());
  putText(body, "data");
  putLe(body, w.dataSize.value_or(static_cast<std::uint32_t>(w.data.size())), 4);
  body.insert(body.end(), w.data.begin(), w.data.end());
  std::vector<std::uint8_t> file;
  putText(file, "RIFF");
  putLe(file, static_cast<std::uint32_t>(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// An S3000 volume with one sample, KICK, in slot 0 (blocks 17 and 18).
AkaiDisk oneSample(int kind = kS3000, int dens = 10) {
  AkaiDisk disk(kind, dens, "BAD INPUT");
  const int header = kind == kS900 ? 60 : kind == kS1000 ? 150 : 192;
  const int rateAt = kind == kS900 ? 20 : 138;
  const std::uint8_t type = kind == kS900 ? 0x53 : kind == kS1000 ? 0x73 : 0xF3;
  const int first = kind == kS900 ? 5 : 17;
  disk.addFile(0, "KICK", type, testing::sampleFile(header, rateAt, 22050, testing::le16(testing::testSamples(600))),
               {first, first + 1});
  return disk;
}

// A folder with an image and whatever PC files a case needs; the image is checked to be as it
// was after each run.
class Folder {
 public:
  explicit Folder(const std::vector<std::uint8_t>& image) : image_(image) { writeFile(imagePath(), image_); }
  std::string imagePath() const { return dir_.file("disk.img"); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string path() const { return dir_.path().string(); }

  CapturedRun run(std::vector<std::string> args, bool logForm = false, const std::string& logPath = {}) const {
    if (logForm) args.insert(args.begin(), "/L");
    args.insert(args.begin(), {"-i", imagePath()});
    return runTool(args, {path(), nullptr, logPath});
  }
  ::testing::AssertionResult imageUntouched() const { return sameBytes(readFile(imagePath()), image_); }
  // Nothing but the image and the files the test made: no temporary image was left behind.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_.path())) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  TempDir dir_;
  std::vector<std::uint8_t> image_;
};

// What the import prints before it opens the PC file: slot 1 is free, with the name an empty
// S3000 record loads as.
std::string opening(bool logForm) {
  return logForm ? "\nSample number=1\n" : "\n Overwriting: \"000000000000\"\nSample number=1\n";
}
// And once the file is read.
std::string fileLines(bool logForm, const std::string& file, const std::string& slotName, int fs, long bytes) {
  return (logForm ? "" : "\n Copying " + file + " to \"" + slotName + "\"") + "\nFs=" + std::to_string(fs) +
         ", \nbits=16, " + std::to_string(bytes) + " bytes\n";
}

bool runningAsRoot() { return ::geteuid() == 0; }

TEST(BadInput, PcFilesThatCannotBeImported) {
  struct Case {
    std::string what;
    // Makes the PC file at the path given (or not).
    std::function<void(const std::string&)> make;
    bool needsNonRoot;
    // The rest of the screen form after the opening lines, given the file's path, and the
    // standard output of the log form after them.
    std::function<std::string(const std::string&, bool)> rest;
    std::string logLine;
    std::string why;  // on standard error after the file's name, in both forms
  };
  const auto errorReading = [](const std::string& f, bool logForm) { return logForm ? "" : "\nError reading " + f + "!\n"; };
  const auto notMono = [](const std::string&, bool logForm) { return logForm ? "" : std::string("\n.WAV file must be mono!\n"); };
  const auto wav = [](WavLayout w) { return [w](const std::string& f) { writeFile(f, wavFile(w)); }; };
  const std::vector<std::uint8_t> good = wavFile({});

  const std::string readError = "** Error Reading File **\r\n";
  const Case cases[] = {
      {"missing", [](const std::string&) {}, false, errorReading, readError, "No such file or directory"},
      {"a folder", [](const std::string& f) { fs::create_directory(f); }, false, errorReading, readError,
       "Is a directory"},
      {"unreadable",
       [&](const std::string& f) {
         writeFile(f, good);
         fs::permissions(f, fs::perms::none);
       },
       true, errorReading, readError, "Permission denied"},
      // What libsndfile cannot open is no sound file at all: unreadable, with its reason.
      {"empty", [](const std::string& f) { writeFile(f, {}); }, false, errorReading, readError, "Format not recognised."},
      {"text", [](const std::string& f) { writeFile(f, {'h', 'e', 'l', 'l', 'o', '\n'}); }, false, errorReading,
       readError, "Format not recognised."},
      {"header cut short",
       [&](const std::string& f) { writeFile(f, std::vector<std::uint8_t>(good.begin(), good.begin() + 30)); }, false,
       errorReading, readError, "Error in WAV file. No 'data' chunk marker."},
      {"zero channels", wav(layout([](WavLayout& w) { w.channels = 0; })), false, errorReading, readError,
       "Channel count is zero."},
      // Two channels make a stereo pair (stereo_pairs_test); more are refused.
      {"three channels", wav(layout([](WavLayout& w) { w.channels = 3; })), false, notMono, "** Not Mono .WAV **\r\n",
       "3 channels; a sample is made of a mono or stereo file only"},
      {"a rate of 0", wav(layout([](WavLayout& w) { w.rate = 0; })), false, errorReading, readError,
       "Internal error : SF_INFO struct incomplete."},
      // Chunks that claim more than the file are refused before libsndfile reads them.
      {"format chunk past the end", wav(layout([](WavLayout& w) { w.fmtSize = 0x7FFFFFF0; })), false, errorReading,
       readError, "the 'fmt ' chunk at byte 12 claims 2147483632 bytes, more than the 2044 of the whole file"},
      {"chunk before the data past the end",
       wav(layout([](WavLayout& w) { w.chunkBeforeData = {'L', 'I', 'S', 'T', 0xF0, 0xFF, 0xFF, 0x7F, 'I', 'N', 'F', 'O'}; })), false,
       errorReading, readError, "the 'LIST' chunk at byte 36 claims 2147483632 bytes, more than the 2056 of the whole file"},
      {"a rate above 65535", wav(layout([](WavLayout& w) { w.rate = 70000; })), false,
       [](const std::string& f, bool logForm) {
         return fileLines(logForm, f, "NEW         ", 70000, 2000) +
                (logForm ? "" : "\nSample rate 70000 Hz is too high for the sampler!\n");
       },
       "** Not Mono .WAV **\r\n", "a sample rate of 70000 Hz; a sample holds at most 65535 Hz"},
      // 1.5 million samples take 3 MB; an empty high-density volume has 1583 blocks.
      {"3 MB of samples", wav(layout([](WavLayout& w) { w.data.assign(3'000'000, 0x11); })), false,
       [](const std::string& f, bool logForm) {
         return fileLines(logForm, f, "NEW         ", 22050, 3'000'000) + (logForm ? "" : "\nNot enough room on disk!\n");
       },
       "** Disk Full **\r\n", "the sample takes 3000320 bytes, 1381376 more than are free"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsNonRoot && runningAsRoot()) {
      std::cout << "not run as root, whom permissions do not stop: " << c.what << "\n";
      continue;
    }
    for (const bool logForm : {false, true}) {
      SCOPED_TRACE(logForm ? "log form" : "screen form");
      Folder folder(oneSample().image());
      const std::string pc = folder.file("in.wav");
      c.make(pc);
      const std::vector<std::uint8_t> pcBefore = fs::is_regular_file(pc) ? readFile(pc) : std::vector<std::uint8_t>{};
      const CapturedRun run = folder.run({"/W", pc, "NEW"}, logForm);
      EXPECT_EQ(run.out, opening(logForm) + c.rest(pc, logForm));
      EXPECT_EQ(run.log, logForm ? c.logLine : "");
      EXPECT_EQ(run.err, c.why.empty() ? "" : "tovix: " + pc + ": " + c.why + "\n");
      EXPECT_EQ(run.exit, 1);
      EXPECT_TRUE(folder.imageUntouched());
      if (fs::is_regular_file(pc)) {
        fs::permissions(pc, fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(readFile(pc), pcBefore);
      }
    }
  }
}

// A data size that says more or less than the file holds: the samples actually there, up to
// what the size says, become the sample. A file shorter than its header says so on standard
// error, but for the size a WAV written as a stream leaves, which knows no length.
TEST(BadInput, WavDataSizesThatLie) {
  const std::vector<std::int16_t> samples = testing::testSamples(1000, 5);
  struct Case {
    std::string what;
    std::optional<std::uint32_t> dataSize;
    std::size_t kept;  // samples
    std::string note;  // on standard error after "tovix: FILE: "
  };
  const Case cases[] = {
      {"more than the file holds", 100000, 1000, "its header claims 50000 frames, the file holds 1000"},
      {"4 GB", 0xFFFFFFFF, 1000, ""},
      {"4 GB less 2 bytes", 0xFFFFFFFD, 1000, "its header claims 2147483646 frames, the file holds 1000"},
      {"less than the file holds", 1000, 500, ""},
      {"an odd number of bytes", 1001, 500, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> file = wavFile(layout([&](WavLayout& w) {
      w.data = testing::le16(samples);
      w.dataSize = c.dataSize;
    }));
    const auto said = [&c](const std::string& path) { return c.note.empty() ? "" : "tovix: " + path + ": " + c.note + "\n"; };
    Folder folder(oneSample().image());
    writeFile(folder.file("in.wav"), file);
    const CapturedRun import = folder.run({"/W", folder.file("in.wav"), "NEW"});
    EXPECT_EQ(import.out, opening(false) + fileLines(false, folder.file("in.wav"), "NEW         ", 22050,
                                                     static_cast<long>(2 * c.kept)) + "\nFinished!\n");
    EXPECT_EQ(import.exit, 0);
    EXPECT_EQ(import.err, said(folder.file("in.wav")));

    Folder adding(oneSample().image());
    writeFile(adding.file("in.wav"), file);
    const CapturedRun added = adding.run({"--add", adding.file("in.wav")});
    EXPECT_EQ(added.out, "\n1 sample(s) written\n");
    EXPECT_EQ(added.err, said(adding.file("in.wav")));

    const CapturedRun back = folder.run({"NEW", folder.file("out.wav")});
    EXPECT_EQ(back.exit, 0) << back.out;
    const std::vector<std::int16_t> kept(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(c.kept));
    EXPECT_TRUE(sameBytes(testing::withoutTrailingChunks(readFile(folder.file("out.wav"))), testing::exportedWav(22050, kept)));
    const CapturedRun check = folder.run({"--check"});
    EXPECT_EQ(check.out, "Volume is consistent\n");
  }
}

// Names of every length, and with bytes that no sampler has: what the volume keeps is what the
// listing shows and what finds the sample again.
TEST(BadInput, SampleNames) {
  struct Case {
    std::string what;
    int kind;
    std::string name;
    std::string stored;  // the slot's name as the volume keeps it, 12 characters
  };
  const std::string high = "K\xE9\x80\xFFZ";
  const std::string signs = "K\xD7\x80\xF7Z";
  const Case cases[] = {
      {"blank", kS3000, " ", "            "},
      {"12 characters", kS3000, "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
      {"13 characters", kS3000, "ABCDEFGHIJKLM", "ABCDEFGHIJKL"},
      {"200 characters", kS3000, std::string(200, 'N'), "NNNNNNNNNNNN"},
      // Latin-1 letters (é, ÿ) fold to ASCII ones; a stray byte and the signs × and ÷ stay,
      // which the Akai set has no character for.
      {"bytes of 0x80 and above, S3000", kS3000, high, "KE YZ       "},
      {"bytes of 0x80 and above, S1000", kS1000, high, "KE YZ       "},
      {"signs and stray bytes, S3000", kS3000, signs, "K   Z       "},
      // An S900 name keeps its bytes, 10 of them, but for the letters folded.
      {"bytes of 0x80 and above, S900", kS900, high, "Ke\x80yZ     \0\0"s},
      {"signs and stray bytes, S900", kS900, signs, signs + "     \0\0"s},
      // Typed in UTF-8, letters with accents and ligatures become the nearest Akai characters,
      // and the name is cut after that.
      {"accented letters, S3000", kS3000, "Ärger è", "ARGER E     "},
      {"ligatures, S1000", kS1000, "Æble Œuf ß", "AEBLE OEUF S"},
      {"accented letters, S900", kS900, "Ärger è", "Arger e   \0\0"s},
      {"200 characters, S900", kS900, std::string(200, 'N'), "NNNNNNNNNN\0\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder(oneSample(c.kind).image());
    writeFile(folder.file("in.wav"), wavFile({}));
    // The name the job shows is the one it stores, blanks for what the volume cannot keep.
    const std::string shown = c.kind == kS900 ? c.stored.substr(0, 10) + "  " : c.stored;
    const CapturedRun import = folder.run({"/W", folder.file("in.wav"), c.name});
    // An S900 volume shows the samples each packing pass has left: 964 bytes of the first
    // block hold 482 cells of the 500.
    const std::string progress = c.kind == kS900 ? "\n 1000 \n 36 \n 1000 \n" : "";
    const std::string free = c.kind == kS900 ? std::string(12, '\0') : "000000000000";
    EXPECT_EQ(import.out, cp437ToUtf8("\n Overwriting: \"" + std::string(free.c_str()) + "\"\nSample number=1\n" +
                                      "\n Copying " + folder.file("in.wav") + " to \"" + shown + "\"") +
                              "\nFs=22050, \nbits=16, 2000 bytes\n" + progress + "\nFinished!\n");
    EXPECT_EQ(import.exit, 0);

    // The record holds the name's bytes: Akai codes, or on S900 the bytes themselves.
    const std::vector<std::uint8_t> image = readFile(folder.imagePath());
    const testing::StoredFile file = testing::storedFile(image, c.kind, 1);
    const auto expected = c.kind == kS900 ? [&] {
      std::array<std::uint8_t, 12> bytes{};
      for (int i = 0; i < 10; ++i) bytes[i] = static_cast<std::uint8_t>(c.stored[i]);
      return bytes;
    }()
                                          : AkaiDisk::nameBytes(c.stored, c.kind);
    EXPECT_EQ(std::vector<std::uint8_t>(file.record.begin(), file.record.begin() + 12),
              std::vector<std::uint8_t>(expected.begin(), expected.end()));

    // The same name finds it again: a second import replaces it.
    const CapturedRun again = folder.run({"/W", folder.file("in.wav"), c.name});
    EXPECT_NE(again.out.find("\nSample number=1\n"), std::string::npos) << again.out;
    EXPECT_EQ(again.exit, 0);
    EXPECT_EQ(folder.run({"--check"}).out, "Volume is consistent\n");
  }
}

// Only four sizes are disks; the bytes of any other size are never taken for a volume, even
// when they begin as one.
TEST(BadInput, ImagesOfNoDisksSize) {
  AkaiDisk disk = oneSample();
  const std::size_t sizes[] = {0, 1, 1024, 819199, 819201, 1638399, 1638401, 2097152, 1474560, 737280};
  struct Job {
    std::vector<std::string> args;
  };
  const Job jobs[] = {{{}}, {{"KICK", "out.wav"}}, {{"/W", "in.wav", "NEW"}}};
  for (const std::size_t size : sizes) {
    std::vector<std::uint8_t> image = disk.image();
    image.resize(size, 0);
    for (const Job& job : jobs) {
      for (const bool logForm : {false, true}) {
        SCOPED_TRACE(::testing::Message() << size << " bytes, " << (job.args.empty() ? "listing" : job.args[0])
                                          << (logForm ? ", log form" : ", screen form"));
        Folder folder(image);
        writeFile(folder.file("in.wav"), wavFile({}));
        std::vector<std::string> args = job.args;
        for (std::string& a : args) {
          if (a.find(".wav") != std::string::npos) a = folder.file(a);
        }
        const CapturedRun run = folder.run(args, logForm);
        EXPECT_EQ(run.out, logForm ? "" : "Disk in drive A: is not Akai format!\n");
        EXPECT_EQ(run.log, logForm ? "** Not An Akai Disk **\r\n" : "");
        EXPECT_EQ(run.exit, 1);
        EXPECT_TRUE(folder.imageUntouched());
        EXPECT_FALSE(fs::exists(folder.file("out.wav")));
      }
    }
    Folder folder(image);
    const CapturedRun check = folder.run({"--check"});
    EXPECT_EQ(check.out, "Disk in drive A: is not Akai format!\n");
    EXPECT_EQ(check.exit, 1);
  }
}

// A PC's FAT floppy of an Akai size: its first sector is a PC boot sector. No job takes it for
// an Akai volume, and no format, --add or --convert writes over it. The double-density one is
// the same boot sector on an image of 819200 bytes; either copied sector for sector into the
// Akai tracks of an HFE image is a PC disk too.
TEST(BadInput, PcDiskOfAnAkaiSize) {
  const std::vector<std::uint8_t> high = readFile(testing::testImage("pc_fat_1600k"));
  ASSERT_EQ(high.size(), 1638400u);
  std::vector<std::uint8_t> dd(high.begin(), high.begin() + 819200);
  dd[19] = 1600 & 0xFF;  // its sectors of 512 bytes
  dd[20] = 1600 >> 8;
  const std::string notAkai = "Disk in drive A: is not Akai format!\n";
  struct Job {
    std::vector<std::string> args;
    std::string out;  // the screen form; a load's refusal unless told
    std::string log;
  };
  const std::string formatting = "\nFormatting drive A: as Akai S1000 \"NEW\"\n\nMedia type not found!\n";
  const Job jobs[] = {
      {{}, notAkai, ""},
      {{"/L"}, "", "** Not An Akai Disk **\r\n"},
      {{"--check"}, notAkai, ""},
      {{"KICK", "out.wav"}, notAkai, ""},
      {{"/W", "in.wav", "NEW"}, notAkai, ""},
      {{"/L", "/W", "in.wav", "NEW"}, "", "** Not An Akai Disk **\r\n"},
      {{"--add", "in.wav"}, notAkai, ""},
      {{"/F1", "NEW"}, formatting, ""},
      {{"/L", "/F1", "NEW"}, "", "** Disk Error **\r\n"},
      {{"--format", "s1000", "NEW", "--add", "in.wav"}, formatting, ""},
  };
  const std::vector<std::uint8_t> highHfe = encodeHfe(high, {10, 1024}, {}, 80);
  const std::vector<std::uint8_t> ddHfe = encodeHfe(dd, {5, 1024}, {}, 80);
  const std::vector<std::uint8_t>* const images[] = {&high, &dd, &highHfe, &ddHfe};
  for (const std::vector<std::uint8_t>* image : images) {
    for (const Job& job : jobs) {
      SCOPED_TRACE(::testing::Message() << image->size() << " bytes, " << ::testing::PrintToString(job.args));
      Folder folder(*image);
      writeFile(folder.file("in.wav"), wavFile({}));
      std::vector<std::string> args = job.args;
      for (std::string& a : args) {
        if (a.find(".wav") != std::string::npos) a = folder.file(a);
      }
      const CapturedRun run = folder.run(args);
      EXPECT_TRUE(run.out.ends_with(job.out)) << run.out;
      EXPECT_EQ(run.log, job.log);
      EXPECT_EQ(run.exit, 1);
      EXPECT_EQ(run.err, "tovix: " + folder.imagePath() +
                             ": a PC disk image (its first sector is a PC boot sector), which is no Akai disk\n");
      EXPECT_TRUE(folder.imageUntouched());
      EXPECT_FALSE(fs::exists(folder.file("out.wav")));
    }
    // --convert from an Akai image onto it.
    Folder folder(*image);
    writeFile(folder.file("akai.img"), oneSample().image());
    const CapturedRun run =
        runTool({"--convert", folder.imagePath(), "-i", folder.file("akai.img"), "/L"}, {folder.path(), nullptr, {}});
    EXPECT_EQ(run.exit, 1);
    EXPECT_TRUE(run.log.ends_with("\r\n** Error Creating File **\r\n")) << run.log;
    EXPECT_TRUE(folder.imageUntouched());
  }
}

// A high-density volume as a double-density read sees it: a raw image of 819200 bytes whose
// block b is block b / 5 * 10 + b % 5 of the disk. Its map is the first 800 entries of the
// high-density one, with the system marks of the high density, and its label is map entries:
// the load finds its system area at odds with itself, and no job writes to it.
TEST(BadInput, HighDensityVolumeReadAtDoubleDensity) {
  struct Case {
    const char* image;
    int marks;
    const char* kind;
  };
  const Case cases[] = {
      {"s1000_hd_3samples", 5, "S1000"},
      {"s3000_hd_3samples", 17, "S3000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const std::vector<std::uint8_t> high = readFile(testing::testImage(c.image));
    std::vector<std::uint8_t> seen(819200);
    for (std::size_t b = 0; b < 800; ++b) {
      const auto from = high.begin() + static_cast<std::ptrdiff_t>((b / 5 * 10 + b % 5) * 1024);
      std::copy(from, from + 1024, seen.begin() + static_cast<std::ptrdiff_t>(b * 1024));
    }
    const std::string damaged = "\nDisk is damaged (--check lists how): nothing written!\n";
    for (const std::vector<std::string>& job : {std::vector<std::string>{"/W", "in.wav", "NEW"}, {"--add", "in.wav"},
                                                {"/W", "in.wav", "SINE440"}}) {
      SCOPED_TRACE(::testing::PrintToString(job));
      Folder folder(seen);
      writeFile(folder.file("in.wav"), wavFile({}));
      std::vector<std::string> args = job;
      for (std::string& a : args) {
        if (a == "in.wav") a = folder.file(a);
      }
      const CapturedRun run = folder.run(args);
      EXPECT_TRUE(run.out.ends_with(damaged)) << run.out;
      EXPECT_EQ(run.exit, 1);
      EXPECT_TRUE(folder.imageUntouched());
    }
    Folder folder(seen);
    const CapturedRun check = folder.run({"--check"});
    EXPECT_TRUE(check.out.starts_with("block map marks " + std::to_string(c.marks) +
                                      " blocks from block 0 as system blocks, as no double-density " + c.kind +
                                      " volume does\n"))
        << check.out;
    EXPECT_EQ(check.exit, 1);
  }
}

TEST(BadInput, MissingImage) {
  TempDir dir;
  for (const std::vector<std::string>& job : {std::vector<std::string>{}, {"KICK", "out.wav"}, {"/W", "in.wav", "NEW"},
                                              {"--check"}}) {
    std::vector<std::string> args{"-i", dir.file("none.img")};
    args.insert(args.end(), job.begin(), job.end());
    const CapturedRun run = runTool(args, {dir.path().string(), nullptr, {}});
    EXPECT_EQ(run.out, "\nTime out! No disk?\n");
    EXPECT_EQ(run.exit, 1);
    EXPECT_FALSE(fs::exists(dir.file("none.img")));
  }
}

// Volumes whose block map or directory is damaged: the export refuses the broken file and
// leaves no PC file, the check names the damage, the listing still shows the directory.
TEST(BadInput, DamagedVolumes) {
  const std::vector<std::uint8_t> sample = testing::sampleFile(192, 138, 22050, testing::le16(testing::testSamples(1400)));
  struct Case {
    std::string what;
    std::function<AkaiDisk()> disk;
    std::string exportScreen;  // after the Copying line; empty: the export works
    std::string check;
  };
  const std::string damaged = "\nFs=22050\n\nFile is damaged!\n";
  const Case cases[] = {
      {"map loops back",
       [&] {
         AkaiDisk d(kS3000);
         d.addFile(0, "BROKEN", 0xF3, sample, {17, 18, 19}).setMap(18, 17);
         return d;
       },
       damaged,
       "slot 0 \"BROKEN      \": chain loops back to block 17\n"
       "1 blocks are marked used but belong to no file\n"},
      {"block that links to itself",
       [&] {
         AkaiDisk d(kS3000);
         d.addFile(0, "BROKEN", 0xF3, sample, {17, 18, 19}).setMap(17, 17);
         return d;
       },
       damaged, "slot 0 \"BROKEN      \": chain loops back to block 17\n2 blocks are marked used but belong to no file\n"},
      {"link past every volume",
       [&] {
         AkaiDisk d(kS3000);
         d.addFile(0, "BROKEN", 0xF3, sample, {17, 18, 19}).setMap(18, 1700);
         return d;
       },
       damaged,
       "slot 0 \"BROKEN      \": chain ends at block 18 with 06A4, not the end mark\n"
       "1 blocks are marked used but belong to no file\n"},
      {"link past a double-density volume",
       [&] {
         AkaiDisk d(kS1000, 5);
         d.addFile(0, "BROKEN", 0x73, sample, {17, 18, 19}).setMap(18, 900);
         return d;
       },
       damaged,
       "slot 0 \"BROKEN      \": chain leaves the volume at block 900\n"
       "1 blocks are marked used but belong to no file\n"},
      {"start past the volume",
       [&] {
         AkaiDisk d(kS3000);
         d.addFile(0, "BROKEN", 0xF3, sample, {17, 18, 19});
         d.record(0)[20] = 0x40;
         d.record(0)[21] = 0x06;
         return d;
       },
       "\nFile is damaged!\n",
       "slot 0 \"BROKEN      \": chain leaves the volume at block 1600\n"
       "3 blocks are marked used but belong to no file\n"},
      {"free block in the chain",
       [&] {
         AkaiDisk d(kS3000);
         d.addFile(0, "BROKEN", 0xF3, sample, {17, 18, 19}).setMap(19, 0);
         return d;
       },
       damaged, "slot 0 \"BROKEN      \": block 19 is marked free\n"},
      {"end mark before the length",
       [&] {
         AkaiDisk d(kS3000);
         d.addFile(0, "BROKEN", 0xF3, sample, {17, 18, 19}).setMap(18, 0xC000);
         return d;
       },
       damaged,
       "slot 0 \"BROKEN      \": chain of 2 blocks is too short for 2992 bytes\n"
       "1 blocks are marked used but belong to no file\n"},
      {"64 files over the same blocks",
       [&] {
         AkaiDisk d(kS3000);
         for (int slot = 0; slot < 64; ++slot) d.addFile(slot, "BROKEN" + std::to_string(slot), 0xF3, sample, {17, 18, 19});
         return d;
       },
       "", [] {
         std::string lines;
         for (int slot = 1; slot < 64; ++slot) {
           const std::string name = "BROKEN" + std::to_string(slot);
           lines += "slot " + std::to_string(slot) + " \"" + name + std::string(12 - name.size(), ' ') +
                    "\": block 17 belongs to slot 0 \"BROKEN0     \" as well\n";
         }
         return lines;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AkaiDisk disk = c.disk();
    Folder folder(disk.image());
    const std::string pc = folder.file("out.wav");
    const std::string slotName = c.what[0] == '6' ? "BROKEN0     " : "BROKEN      ";

    const CapturedRun exported = folder.run({"BROKEN", pc});
    const std::string copying = "\n Copying \"" + slotName + "\" to " + pc;
    if (c.exportScreen.empty()) {
      EXPECT_EQ(exported.out, copying + "\nFs=22050\nFinished!\n");
      EXPECT_EQ(exported.exit, 0);
      EXPECT_TRUE(sameBytes(testing::withoutTrailingChunks(readFile(pc)), testing::exportedWav(22050, testing::testSamples(1400))));
    } else {
      EXPECT_EQ(exported.out, copying + c.exportScreen);
      EXPECT_EQ(exported.exit, 1);
      EXPECT_FALSE(fs::exists(pc));
      const CapturedRun logged = folder.run({"BROKEN", pc}, true);
      EXPECT_EQ(logged.out, c.exportScreen.rfind("\nFs=22050\n", 0) == 0 ? "\nFs=22050\n" : "");
      EXPECT_EQ(logged.log, "** Couldn't Read Disk **\r\n");
      EXPECT_EQ(logged.exit, 1);
      EXPECT_FALSE(fs::exists(pc));
    }

    const CapturedRun check = folder.run({"--check"});
    EXPECT_EQ(check.out, c.check);
    EXPECT_EQ(check.exit, 1);

    const CapturedRun listing = folder.run({"/L"}, false);
    EXPECT_EQ(listing.exit, 0);
    EXPECT_NE(listing.log.find("[Contents]\r\nS    2992 " + slotName + "\r\n"), std::string::npos) << listing.log;
    EXPECT_TRUE(folder.imageUntouched());
  }
}

// No write bit on the image stands for the write-protect tab: nothing that writes gets through,
// and what only reads still works.
TEST(BadInput, WriteProtectedImage) {
  for (const bool logForm : {false, true}) {
    SCOPED_TRACE(logForm ? "log form" : "screen form");
    Folder folder(oneSample().image());
    writeFile(folder.file("in.wav"), wavFile({}));
    const fs::perms writeBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(folder.imagePath(), writeBits, fs::perm_options::remove);
    const fs::perms mode = fs::status(folder.imagePath()).permissions();

    const CapturedRun import = folder.run({"/W", folder.file("in.wav"), "NEW"}, logForm);
    EXPECT_EQ(import.out, opening(logForm) + fileLines(logForm, folder.file("in.wav"), "NEW         ", 22050, 2000) +
                              (logForm ? "" : "\nWrite error! ") + "\nDisk write protected!\n");
    EXPECT_EQ(import.log, logForm ? "** Write Error **\r\n" : "");
    EXPECT_EQ(import.exit, 1);

    const CapturedRun format = folder.run({"/F", "NEW DISK"}, logForm);
    EXPECT_EQ(format.out, logForm ? "" : "\nFormatting drive A: as Akai S3000 \"NEW DISK\"\n\nDisk write protected!\n");
    EXPECT_EQ(format.log, logForm ? "** Disk Error **\r\n" : "");
    EXPECT_EQ(format.exit, 1);

    const CapturedRun exported = folder.run({"KICK", folder.file("out.wav")}, logForm);
    EXPECT_EQ(exported.exit, 0);
    EXPECT_EQ(folder.run({"--check"}).exit, 0);

    EXPECT_TRUE(folder.imageUntouched());
    EXPECT_EQ(fs::status(folder.imagePath()).permissions(), mode);
    std::vector<std::string> names{"disk.img", "in.wav", "out.wav"};
    if (logForm) names.push_back("tovixlog.log");
    EXPECT_EQ(folder.names(), names);
  }
}

// An image named through a symbolic link: the job changes the image the link names, and the
// link stays.
TEST(ImageFile, ThroughASymbolicLink) {
  const std::vector<std::vector<std::string>> jobs = {{"/W", "in.wav", "NEW"}, {"/F", "NEW DISK"}};
  for (const auto& job : jobs) {
    SCOPED_TRACE(job[0]);
    Folder folder(oneSample().image());
    writeFile(folder.file("in.wav"), wavFile({}));
    fs::create_directory(folder.file("images"));
    const std::string linked = folder.file("images/linked.img");
    fs::rename(folder.imagePath(), linked);
    fs::create_symlink(linked, folder.imagePath());

    std::vector<std::string> args = job;
    if (args[0] == "/W") args[1] = folder.file("in.wav");
    const CapturedRun run = folder.run(args);
    EXPECT_EQ(run.exit, 0) << run.out;
    EXPECT_TRUE(fs::is_symlink(folder.imagePath()));
    EXPECT_EQ(fs::read_symlink(folder.imagePath()), linked);
    EXPECT_FALSE(sameBytes(readFile(linked), oneSample().image()));
    const CapturedRun listing = folder.run({"/L"});
    EXPECT_NE(listing.log.find(job[0] == "/W" ? "NEW         \r\n" : "label=NEW DISK    \r\n"), std::string::npos)
        << listing.log;
    EXPECT_EQ(fs::directory_iterator(folder.file("images"))->path(), linked);  // no temporary left
  }
}

// A log that cannot be created makes the command line unusable: the run ends before the drive
// is touched.
TEST(BadInput, LogThatCannotBeCreated) {
  struct Case {
    std::string what;
    std::string where;  // within the folder
    std::string reason;
  };
  const Case cases[] = {
      {"missing folder", "none/tovixlog.log", "No such file or directory"},
      {"a folder of that name", "logdir", "Is a directory"},
  };
  const std::vector<std::vector<std::string>> jobs = {
      {}, {"KICK", "out.wav"}, {"/W", "in.wav", "NEW"}, {"/F", "NEW DISK"}};
  for (const Case& c : cases) {
    for (const auto& job : jobs) {
      SCOPED_TRACE(c.what + (job.empty() ? ", listing" : ", " + job[0]));
      Folder folder(oneSample().image());
      writeFile(folder.file("in.wav"), wavFile({}));
      fs::create_directory(folder.file("logdir"));
      std::vector<std::string> args = job;
      for (std::string& a : args) {
        if (a.find(".wav") != std::string::npos) a = folder.file(a);
      }
      const std::string log = folder.file(c.where);
      const CapturedRun run = folder.run(args, true, log);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "tovix: cannot create " + log + ": " + c.reason + "\n");
      EXPECT_EQ(run.exit, kExitUsage);
      EXPECT_TRUE(folder.imageUntouched());
      EXPECT_FALSE(fs::exists(folder.file("out.wav")));
    }
  }
}

// A PC file that cannot be created, or that is the image itself (which creating it would
// empty): said on standard output in both forms, with its status line in the log and the file
// and the reason on standard error.
TEST(BadInput, ExportToAFileThatCannotBeCreated) {
  for (const bool logForm : {false, true}) {
    Folder folder(oneSample().image());
    fs::create_hard_link(folder.imagePath(), folder.file("same.img"));
    const std::pair<std::string, std::string> targets[] = {
        {folder.file("none/out.wav"), "No such file or directory"},
        {folder.imagePath(), "it is the image the file comes from"},
        {folder.file("same.img"), "it is the image the file comes from"},
    };
    for (const auto& [pc, why] : targets) {
      SCOPED_TRACE(pc);
      const CapturedRun run = folder.run({"KICK", pc}, logForm);
      EXPECT_EQ(run.out, "\nError creating " + pc + "\n");
      EXPECT_EQ(run.log, logForm ? "** Error Creating File **\r\n" : "");
      EXPECT_EQ(run.err, "tovix: " + pc + ": " + why + "\n");
      EXPECT_TRUE(run.logExists == logForm);
      EXPECT_EQ(run.exit, 1);
      EXPECT_TRUE(folder.imageUntouched());
    }
  }
}

}  // namespace
}  // namespace tovix
