// --copy-to run as a user runs it, between floppy images (raw and HFE) and volumes of hard-disk
// images of every kind: a file goes as it is stored onto its own kind, a sample onto another
// kind comes out of the target playing as it did (its loops, root and tuning read back through
// the JSON listing, its words through an export), the target's other files stay as they were,
// and what cannot be done leaves the target as it was.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/file_size_limit.h"
#include "support/json_value.h"
#include "support/temp_dir.h"
#include "support/time_limit.h"
#include "support/tool_process.h"

namespace tovix {
namespace {

using testing::trimmed;
using testing::CapturedRun;
using testing::JsonValue;
using testing::readFile;
using testing::TempDir;
using testing::AkaiDisk;
using testing::kS1000;

const JsonValue& member(const JsonValue& value, const std::string& key) {
  static const JsonValue kNone;
  const JsonValue* found = value.find(key);
  EXPECT_NE(found, nullptr) << key;
  return found != nullptr ? *found : kNone;
}

// One side of a copy: an image and, on a hard disk, the volume.
struct Side {
  std::string image;   // a fixture: floppies by name and extension, hard disks as "hd/NAME.img"
  std::string volume;  // "" on a floppy
};

class CopyTo : public ::testing::Test {
 protected:
  CapturedRun run(const std::vector<std::string>& args) { return testing::runTool(args, {dir.path().string(), nullptr, ""}); }

  // A copy of the fixture to work on.
  std::string copied(const std::string& fixture, const std::string& as) {
    const std::string from = fixture.rfind("hd/", 0) == 0 ? std::string(TOVIX_TEST_HARD_DISKS) + "/" + fixture.substr(3)
                             : fixture.rfind("made/", 0) == 0 ? made(fixture.substr(5))
                                                              : std::string(TOVIX_TEST_IMAGES) + "/" + fixture;
    const std::string to = dir.file(as);
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    return to;
  }
  // An S900 volume the tool makes, holding a sample with a loop and a root note of its own.
  std::string made(const std::string& name) {
    const std::string image = dir.file("made-" + name);
    if (std::filesystem::exists(image)) return image;
    EXPECT_EQ(run({"-i", image, "--density", "dd", "--format", "s900", "S9"}).exit, 0);
    testing::writeFile(dir.file("looped.wav"), testing::wav16(32000, testing::testSamples(3000, 11)));
    const CapturedRun w = run({"-i", image, "--root", "64", "--loop", "500-2500", "/W", dir.file("looped.wav"), "LOOPED"});
    EXPECT_EQ(w.exit, 0) << w.err;
    return image;
  }

  std::vector<std::string> on(const std::string& image, const std::string& volume, std::vector<std::string> job) const {
    std::vector<std::string> args{"-i", image};
    if (!volume.empty()) args.insert(args.end(), {"--volume", volume});
    args.insert(args.end(), job.begin(), job.end());
    return args;
  }

  JsonValue listing(const std::string& image, const std::string& volume) {
    const CapturedRun listed = run(on(image, volume, {"--json"}));
    EXPECT_EQ(listed.exit, 0) << listed.err;
    std::string error;
    return testing::parseJson(listed.out, error).value_or(JsonValue{});
  }
  static const JsonValue* fileNamed(const JsonValue& doc, const std::string& name) {
    for (const JsonValue& file : member(member(doc, "volume"), "files").items) {
      if (trimmed(member(file, "name").text) == name) return &file;
    }
    return nullptr;
  }
  std::vector<std::uint8_t> exported(const std::string& image, const std::string& volume, const std::string& name, bool raw) {
    const std::string out = dir.file("out.bin");
    std::filesystem::remove(out);
    const CapturedRun done = run(on(image, volume, raw ? std::vector<std::string>{"/R", name, out} : std::vector<std::string>{name, out}));
    EXPECT_EQ(done.exit, 0) << done.err;
    return raw ? readFile(out) : testing::withoutTrailingChunks(readFile(out));
  }

  TempDir dir;
};

struct Case {
  Side from;
  Side to;
  const char* name;
  const char* nameThere;  // as the target stores it
  bool sameKind;          // the file goes as it is stored
  bool toS900;            // the words keep their top 12 bits
  int tuneWithin;         // cents: an S900 keeps a tuning in steps of 1/16 semitone
};

TEST_F(CopyTo, ASampleArrivesPlayingAsItDidAndTheOtherFilesStay) {
  const Case cases[] = {
      {{"s1000_hd_loops.img", ""}, {"s3000_dd_empty.img", ""}, "LOOPA", "LOOPA", false, false, 0},
      {{"s3000_hd_loops.img", ""}, {"s1000_dd_empty.img", ""}, "LOOPB", "LOOPB", false, false, 0},
      {{"s3000_hd_loops.img", ""}, {"s900_dd_empty.img", ""}, "LOOPA", "LOOPA", false, true, 4},
      {{"made/s9.img", ""}, {"s3000_dd_empty.img", ""}, "LOOPED", "LOOPED", false, false, 0},
      {{"made/s9.img", ""}, {"hd/s1000_hd_2parts.img", "A/S1 VOL TWO"}, "LOOPED", "LOOPED", false, false, 0},
      {{"s1000_hd_loops.img", ""}, {"hd/s1000_hd_2parts.img", "B/S1 PART B"}, "LOOPB", "LOOPB", true, false, 0},
      {{"hd/s1000_hd_2parts.img", "A/S1 VOL ONE"}, {"s1000_dd_empty.img", ""}, "LONGFRAG", "LONGFRAG", true, false, 0},
      {{"hd/s3000_hd_dd.img", "S3 BEFORE DD"}, {"s1000_hd_3samples.hfe", ""}, "SQUARE", "SQUARE", false, false, 0},
      {{"s3000_dd_70samples.hfe", ""}, {"hd/s3000_hd_dd.img", "A/S3 BEFORE DD"}, "W65", "W65", true, false, 0},
      {{"s1000_hd_stereo.img", ""}, {"s900_dd_empty.img", ""}, "STEREO    -L", "STEREO  -L", false, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.image + " " + c.name + " -> " + c.to.image);
    const std::string from = copied(c.from.image, "from" + std::filesystem::path(c.from.image).extension().string());
    const std::string to = copied(c.to.image, "to" + std::filesystem::path(c.to.image).extension().string());
    const JsonValue before = listing(to, c.to.volume);

    std::vector<std::string> job;
    if (!c.to.volume.empty()) job = {"--to-volume", c.to.volume};
    job.insert(job.end(), {"--copy-to", to, c.name});
    const CapturedRun copied = run(on(from, c.from.volume, job));
    ASSERT_EQ(copied.exit, 0) << copied.out << copied.err;
    EXPECT_NE(copied.out.find("1 file(s) copied"), std::string::npos) << copied.out;

    const JsonValue after = listing(to, c.to.volume);
    const JsonValue sourceListing = listing(from, c.from.volume);
    const JsonValue* source = fileNamed(sourceListing, c.name);
    const JsonValue* arrived = fileNamed(after, c.nameThere);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(arrived, nullptr);
    const JsonValue& was = member(*source, "sample");
    const JsonValue& now = member(*arrived, "sample");
    for (const char* field : {"rate", "frames", "play_start"}) {
      EXPECT_EQ(member(now, field).number, member(was, field).number) << field;
    }
    // The pitch the sample has as recorded, in cents: its root less the tuning it is raised by
    // (an S900 keeps that pitch alone, and gives it back as the nearest root and the rest).
    const auto pitch = [](const JsonValue& sample) {
      return member(sample, "root_note").number * 100 - member(sample, "tune_cents").number;
    };
    EXPECT_LE(std::abs(pitch(now) - pitch(was)), c.tuneWithin);
    if (c.tuneWithin == 0) {
      EXPECT_EQ(member(now, "root_note").number, member(was, "root_note").number);
    }
    // An S900 sample without a loop plays to its end, whatever mode the other kind's header held.
    if (!c.toS900 || !member(was, "loops").items.empty()) {
      EXPECT_EQ(member(now, "playback").text, member(was, "playback").text);
    }
    const auto& loopsWas = member(was, "loops").items;
    const auto& loopsNow = member(now, "loops").items;
    ASSERT_EQ(loopsNow.size(), loopsWas.size());
    for (std::size_t k = 0; k < loopsWas.size(); ++k) {
      for (const char* field : {"start", "end", "time"}) {
        EXPECT_EQ(member(loopsNow[k], field).number, member(loopsWas[k], field).number) << field;
      }
    }

    if (c.sameKind) {
      EXPECT_TRUE(exported(to, c.to.volume, c.nameThere, true) == exported(from, c.from.volume, c.name, true));
    } else {
      std::vector<std::int16_t> words = testing::samplesOf(exported(from, c.from.volume, c.name, false), 44);
      if (c.toS900) {
        for (std::int16_t& w : words) w = static_cast<std::int16_t>(static_cast<std::uint16_t>(w) & 0xFFF0u);
      }
      EXPECT_TRUE(testing::samplesOf(exported(to, c.to.volume, c.nameThere, false), 44) == words);
    }

    // Every file the target held is where it was, as it was.
    const auto& filesBefore = member(member(before, "volume"), "files").items;
    for (const JsonValue& file : filesBefore) {
      const JsonValue* still = fileNamed(after, trimmed(member(file, "name").text));
      ASSERT_NE(still, nullptr);
      for (const char* field : {"slot", "start", "length", "type_byte"}) {
        EXPECT_EQ(member(*still, field).number, member(file, field).number) << field;
      }
    }
    EXPECT_EQ(member(member(after, "volume"), "files").items.size(), filesBefore.size() + 1);
    EXPECT_EQ(run(on(to, c.to.volume, {"--check"})).exit, 0);
  }
}

// A pair goes by its base name with --stereo, both halves; --force replaces a name taken.
TEST_F(CopyTo, APairGoesWholeAndForceReplacesANameTaken) {
  const std::string from = copied("s3000_hd_stereo.img", "from.img");
  const std::string to = copied("s1000_hd_stereo.img", "to.img");
  const CapturedRun taken = run({"-i", from, "--stereo", "--copy-to", to, "STEREO"});
  EXPECT_EQ(taken.exit, 1);
  EXPECT_NE(taken.err.find("--force replaces it"), std::string::npos) << taken.err;
  EXPECT_TRUE(readFile(to) == readFile(std::string(TOVIX_TEST_IMAGES) + "/s1000_hd_stereo.img"));

  const CapturedRun replaced = run({"-i", from, "--stereo", "--force", "--copy-to", to, "STEREO"});
  ASSERT_EQ(replaced.exit, 0) << replaced.err;
  EXPECT_NE(replaced.out.find("2 file(s) copied"), std::string::npos) << replaced.out;
  const JsonValue after = listing(to, "");
  EXPECT_EQ(member(member(after, "volume"), "files").items.size(), 2u);
  for (const char* half : {"STEREO    -L", "STEREO    -R"}) {
    EXPECT_TRUE(testing::samplesOf(exported(to, "", half, false), 44) == testing::samplesOf(exported(from, "", half, false), 44));
  }
  EXPECT_EQ(run({"-i", to, "--check"}).exit, 0);
}

// The room --force counts holds the blocks of the files it replaces: a partition of 10 free
// blocks and one file of a block takes 11 files of a block each when that file is among them,
// and no 12.
TEST_F(CopyTo, ForceCountsTheRoomOfTheFilesItReplaces) {
  const std::string from = copied("s3000_hd_70samples.img", "from.img");
  const std::string to = copied("hd/s1000_hd_2parts.img", "to.img");
  const std::vector<std::string> into{"--to-volume", "B/S1 PART B", "--copy-to", to};
  std::vector<std::string> job{"-i", from, "--force"};
  job.insert(job.end(), into.begin(), into.end());
  std::vector<std::string> first = job;
  first.push_back("W01");
  ASSERT_EQ(run(first).exit, 0);
  for (int k = 1; k <= 11; ++k) job.push_back((k < 10 ? "W0" : "W") + std::to_string(k));
  const CapturedRun fits = run(job);
  EXPECT_EQ(fits.exit, 0) << fits.out << fits.err;
  EXPECT_NE(fits.out.find("11 file(s) copied"), std::string::npos) << fits.out;
  const std::vector<std::uint8_t> full = readFile(to);
  job.push_back("W12");
  const CapturedRun over = run(job);
  EXPECT_EQ(over.exit, 1);
  EXPECT_NE(over.out.find("8192 bytes more needed"), std::string::npos) << over.out;
  EXPECT_TRUE(readFile(to) == full);
  EXPECT_EQ(run(on(to, "B/S1 PART B", {"--check"})).exit, 0);
}

// A sample takes a name that a program holds beside it, as the samplers keep them: the program
// stays, and --force replaces the sample of that name alone.
TEST_F(CopyTo, AFileOfAnotherTypeKeepsItsName) {
  const char* const sources[] = {"s1000_hd_loops.img", "s3000_hd_loops.img"};  // as stored, and laid out again
  for (const char* fixture : sources) {
    SCOPED_TRACE(fixture);
    const std::string from = copied(fixture, "from.img");
    ASSERT_EQ(run({"-i", from, "--rename", "LOOPA", "TWOKEYS"}).exit, 0);
    const std::string to = copied("s1000_floppy_program.img", "to.img");
    const auto program = [&] {
      const std::string out = dir.file("program.bin");
      std::filesystem::remove(out);
      EXPECT_EQ(run({"-i", to, "/RP", "TWOKEYS", out}).exit, 0);
      return readFile(out);
    };
    const std::vector<std::uint8_t> was = program();
    ASSERT_FALSE(was.empty());
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"--force"}}) {
      std::vector<std::string> job{"-i", from};
      job.insert(job.end(), options.begin(), options.end());
      job.insert(job.end(), {"--copy-to", to, "TWOKEYS"});
      const CapturedRun copy = run(job);
      ASSERT_EQ(copy.exit, 0) << copy.out << copy.err;
      EXPECT_TRUE(program() == was);
      const JsonValue after = listing(to, "");
      int named = 0;
      for (const JsonValue& file : member(member(after, "volume"), "files").items) named += trimmed(member(file, "name").text) == "TWOKEYS";
      EXPECT_EQ(named, 2);
      EXPECT_EQ(run({"-i", to, "--check"}).exit, 0);
    }
  }
}

TEST_F(CopyTo, WhatCannotBeDoneLeavesTheTargetAsItWas) {
  struct Refused {
    Side from;
    Side to;
    std::vector<std::string> names;
    std::vector<std::string> options;
    int exit;
    const char* says;
  };
  std::vector<std::string> twelve;
  for (int k = 1; k <= 12; ++k) twelve.push_back((k < 10 ? "W0" : "W") + std::to_string(k));
  const Refused cases[] = {
      {{"s1000_hd_loops.img", ""}, {"s3000_dd_empty.img", ""}, {"LOOPA", "NOSUCH"}, {}, 1, "File not found"},
      {{"s1000_hd_loops.img", ""}, {"s3000_dd_empty.img", ""}, {"LOOP"}, {}, 1, "File not found"},
      {{"s1000_hd_loops.img", ""}, {"s1000_hd_loops.img", ""}, {"LOOPA"}, {}, 1, "LOOPA\" is there already"},
      // A partition of 11 free blocks takes no 12 files of a block each.
      {{"s3000_hd_70samples.img", ""}, {"hd/s1000_hd_2parts.img", "B/S1 PART B"}, twelve, {}, 1, "8192 bytes more needed"},
      {{"s1000_floppy_program.img", ""}, {"s3000_dd_empty.img", ""}, {"TWOKEYS"}, {}, 1, "TWOKEYS is no sample"},
      {{"s1000_hd_loops.img", ""}, {"hd/s1000_hd_2parts.img", ""}, {"LOOPA"}, {}, 1, "with --to-volume"},
      {{"s1000_hd_loops.img", ""}, {"hd/s1000_hd_2parts.img", "A/NOSUCH"}, {"LOOPA"}, {}, 2, "No volume A/NOSUCH"},
      {{"s1000_hd_loops.img", ""}, {"hd/s3000_cd.img", "CD VOLUME"}, {"LOOPA"}, {}, 1, "CD3000 volume, which is only read"},
      {{"s1000_hd_loops.img", ""}, {"s3000_dd_empty.img", "A/X"}, {"LOOPA"}, {}, 1, "takes no --to-volume"},
      {{"s1000_hd_loops.img", ""}, {"s3000_dd_empty.img", ""}, {"LOOPA"}, {"--convert", "x.img"}, 2, "takes no --convert"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.from.image + " -> " + c.to.image + " " + c.names.front());
    const std::string from = copied(c.from.image, "from" + std::filesystem::path(c.from.image).extension().string());
    const std::string to = copied(c.to.image, "to" + std::filesystem::path(c.to.image).extension().string());
    const std::vector<std::uint8_t> target = readFile(to);
    std::vector<std::string> job = c.options;
    if (!c.to.volume.empty()) job.insert(job.end(), {"--to-volume", c.to.volume});
    job.insert(job.end(), {"--copy-to", to});
    job.insert(job.end(), c.names.begin(), c.names.end());
    const CapturedRun refused = run(on(from, c.from.volume, job));
    EXPECT_EQ(refused.exit, c.exit) << refused.out << refused.err;
    EXPECT_NE((refused.out + refused.err).find(c.says), std::string::npos) << refused.out << refused.err;
    EXPECT_TRUE(readFile(to) == target);
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
    }
  }

  // The image the files come from is never their target, by whatever name.
  const std::string image = copied("s1000_hd_loops.img", "self.img");
  std::filesystem::create_symlink(image, dir.file("link.img"));
  std::filesystem::create_hard_link(image, dir.file("hard.img"));
  const int held = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(held);
  for (const std::string& other : {image, dir.file("link.img"), dir.file("hard.img"), byDescriptor}) {
    const CapturedRun refused = run({"-i", image, "--copy-to", other, "LOOPA"});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.out.find("is the image the files come from"), std::string::npos) << refused.out;
    EXPECT_TRUE(readFile(image) == readFile(std::string(TOVIX_TEST_IMAGES) + "/s1000_hd_loops.img"));
  }
  ::close(held);

  // A target that is no image file says why on standard error, never waiting on a pipe.
  ASSERT_EQ(::mkfifo(dir.file("pipe.img").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("folder.img"));
  const std::pair<std::string, const char*> noImages[] = {
      {dir.file("missing.img"), "missing.img: No such file or directory"},
      {dir.file("pipe.img"), "pipe.img: not a regular file"},
      {dir.file("folder.img"), "folder.img: not a regular file"},
      {"/dev/null", "/dev/null: not a regular file"},
  };
  for (const auto& [other, why] : noImages) {
    SCOPED_TRACE(other);
    const CapturedRun refused = run({"-i", image, "--copy-to", other, "LOOPA"});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.out.find("cannot be opened as an image"), std::string::npos) << refused.out;
    EXPECT_NE(refused.err.find(why), std::string::npos) << refused.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing.img")));
}

// A sample whose header counts more words than its file holds is damaged, as its export says:
// onto another kind, where its header is made anew from its words, it would arrive as a shorter
// sample that looks whole. It is left out by name and the other files go; alone, nothing is
// written. Onto its own kind it goes as it is stored, header and all.
TEST_F(CopyTo, ASampleWhoseHeaderCountsMoreIsLeftOutAsDamaged) {
  // A sample of `header` bytes that counts `counted` words, over these bytes of data.
  const auto counting = [](int kind, long counted, std::vector<std::uint8_t> data) {
    const bool s900 = kind == testing::kS900;
    std::vector<std::uint8_t> file = testing::sampleFile(s900 ? 60 : 150, s900 ? 20 : 138, 22050, data);
    for (int i = 0; i < 4; ++i) file[(s900 ? 16 : 26) + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(counted >> 8 * i);
    return file;
  };
  const std::vector<std::uint8_t> sound(2000, 0x35);
  // S1000: SHORT counts 1002 words of the 1000 it holds (one over is a writer's habit, two are not).
  AkaiDisk s1000(kS1000);
  s1000.addFile(1, "GOOD", 0x73, counting(kS1000, 1000, sound), {20, 21, 22});
  s1000.addFile(2, "SHORT", 0x73, counting(kS1000, 1002, sound), {23, 24, 25});
  testing::writeFile(dir.file("s1000.img"), s1000.image());
  // S900: SHORT is compressed, a group of code 0 and then one of code 15 whose sign bits its
  // second byte does not hold: 10 of the 12 words it counts, found only by decoding it.
  AkaiDisk s900(testing::kS900);
  s900.addFile(1, "GOOD", 0x53, counting(testing::kS900, 1000, std::vector<std::uint8_t>(1500, 0x35)), {20, 21});
  s900.addFile(2, "SHORT", 0x53, counting(testing::kS900, 12, {0x0F, 0x00}), {22});
  s900.record(2)[22] = 1;  // the mark: the one block of its plain packed form
  testing::writeFile(dir.file("s900.img"), s900.image());

  struct Copied {
    const char* from;
    const char* to;
    std::vector<std::string> names;
    int exit;
    const char* says;                // on standard output
    const char* why;                 // on standard error, of SHORT
    std::vector<std::string> there;  // the files the target holds after
  };
  const char* const counts1002 = "SHORT: sample header counts 1002 words, the file holds 1000";
  const Copied cases[] = {
      {"s1000.img", "s3000_dd_empty.img", {"GOOD", "SHORT"}, 1, "1 file(s) written, 1 failed", counts1002, {"GOOD"}},
      {"s1000.img", "s3000_dd_empty.img", {"SHORT"}, 1, "File is damaged!", counts1002, {}},
      {"s900.img", "s1000_dd_empty.img", {"SHORT", "GOOD"}, 1, "1 file(s) written, 1 failed",
       "SHORT: sample header counts 12 words, the file holds 10", {"GOOD"}},
      {"s1000.img", "s1000_dd_empty.img", {"GOOD", "SHORT"}, 0, "2 file(s) copied", nullptr, {"GOOD", "SHORT"}},
  };
  for (const Copied& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to + ", " + std::to_string(c.names.size()) + " file(s)");
    for (const bool json : {false, true}) {
      const std::string to = copied(c.to, "to.img");
      std::vector<std::string> job{"-i", dir.file(c.from), "--copy-to", to};
      if (json) job.insert(job.begin(), "--json");
      job.insert(job.end(), c.names.begin(), c.names.end());
      const CapturedRun done = run(job);
      EXPECT_EQ(done.exit, c.exit) << done.out << done.err;
      if (c.why != nullptr) {
        EXPECT_NE(done.err.find(c.why), std::string::npos) << done.err;
      }
      if (!json) {
        EXPECT_NE(done.out.find(c.says), std::string::npos) << done.out;
      } else {
        std::string error;
        const JsonValue doc = testing::parseJson(done.out, error).value_or(JsonValue{});
        const JsonValue& outcome = member(doc, "outcome");
        std::vector<std::string> written;
        for (const JsonValue& file : member(outcome, "files").items) written.push_back(file.text);
        std::vector<std::string> failed;
        for (const JsonValue& failure : member(outcome, "failures").items) {
          failed.push_back(member(failure, "file").text + " " + member(failure, "code").text);
        }
        if (c.why == nullptr) {
          EXPECT_EQ(member(outcome, "code").text, "files_copied");
          EXPECT_TRUE(failed.empty());
        } else if (c.there.empty()) {
          EXPECT_EQ(member(outcome, "code").text, "file_damaged");
        } else {
          EXPECT_EQ(member(outcome, "code").text, "extract_incomplete");
          EXPECT_EQ(failed, std::vector<std::string>{"SHORT file_damaged"});
        }
        EXPECT_EQ(written, c.there);
      }
      std::vector<std::string> there;
      const JsonValue after = listing(to, "");
      for (const JsonValue& file : member(member(after, "volume"), "files").items) {
        there.push_back(trimmed(member(file, "name").text));
      }
      EXPECT_EQ(there, c.there);
    }
  }
}

// A write of the target's new version that fails half-way (its disk full) leaves the target as it
// was, also where --force gave back the blocks of the file it replaces, and nothing behind.
TEST_F(CopyTo, AWriteThatFailsHalfWayLeavesTheTargetAsItWas) {
  struct Failing {
    Side from;
    Side to;
    const char* name;
  };
  const Failing cases[] = {
      {{"s1000_hd_loops.img", ""}, {"s3000_dd_empty.img", ""}, "LOOPA"},
      {{"s1000_hd_loops.img", ""}, {"s1000_hd_3samples.hfe", ""}, "LOOPB"},
      {{"s3000_hd_loops.img", ""}, {"s1000_hd_loops.img", ""}, "LOOPA"},
      {{"s1000_hd_loops.img", ""}, {"hd/s1000_hd_2parts.img", "A/S1 VOL TWO"}, "LOOPA"},
  };
  for (const Failing& c : cases) {
    SCOPED_TRACE(c.from.image + " -> " + c.to.image);
    const std::string from = copied(c.from.image, "from" + std::filesystem::path(c.from.image).extension().string());
    const std::string to = copied(c.to.image, "to" + std::filesystem::path(c.to.image).extension().string());
    const std::vector<std::uint8_t> target = readFile(to);
    std::vector<std::string> job{"--force"};
    if (!c.to.volume.empty()) job.insert(job.end(), {"--to-volume", c.to.volume});
    job.insert(job.end(), {"--copy-to", to, c.name});
    CapturedRun failed;
    {
      const testing::FileSizeLimit limit(64 * 1024);
      failed = run(on(from, c.from.volume, job));
    }
    EXPECT_EQ(failed.exit, 1) << failed.out << failed.err;
    EXPECT_NE(failed.out.find("Write"), std::string::npos) << failed.out;
    EXPECT_TRUE(readFile(to) == target);
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
    }
  }
}

// A copy lets its source go before it waits for the target: a run that writes the source while
// the copy waits goes ahead, so that two copies the opposite ways cannot hold each other up.
TEST_F(CopyTo, TheSourceIsLetGoBeforeTheTargetIsWaitedFor) {
  const std::string from = copied("s1000_hd_loops.img", "from.img");
  const std::string to = copied("s3000_dd_empty.img", "to.img");
  const int held = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);  // the tool is not to inherit the lock
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const std::string err = dir.file("copy.err");
  const pid_t copy = testing::startTool({"-i", from, "--copy-to", to, "LOOPA"}, dir.path().string(), dir.file("copy.out"), err);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (testing::readText(err).find("waiting for another run on") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(testing::readText(err).find("waiting for another run on"), std::string::npos);
  const testing::ProcessRun relabel = testing::runToolProcess({"-i", from, "--label", "WHILE"}, dir.path().string());
  EXPECT_EQ(relabel.exit, 0) << relabel.err;
  ::close(held);
  int status = 0;
  ASSERT_EQ(::waitpid(copy, &status, 0), copy);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::readText(err);
  const JsonValue after = listing(to, "");
  EXPECT_NE(fileNamed(after, "LOOPA"), nullptr);
}

// Two runs that copy at once each the other's way, again and again, both end: neither holds its
// source while it waits for its target. Floppy images raw and HFE, and hard-disk volumes.
TEST_F(CopyTo, TwoCopiesTheOppositeWaysAtOnceBothEnd) {
  struct End {
    Side side;
    const char* file;
  };
  struct Pair {
    End a, b;
  };
  const Pair pairs[] = {
      {{{"s1000_hd_loops.img", ""}, "LOOPA"}, {{"s3000_dd_70samples.hfe", ""}, "W65"}},
      {{{"hd/s1000_hd_2parts.img", "A/S1 VOL ONE"}, "LONGFRAG"}, {{"s1000_hd_3samples.img", ""}, "NOISE"}},
      {{{"hd/s1000_hd_2parts.img", "A/S1 VOL ONE"}, "LONGFRAG"}, {{"hd/s3000_hd_dd.img", "A/S3 BEFORE DD"}, "SQUARE"}},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.a.side.image + " <-> " + pair.b.side.image);
    const std::string a = copied(pair.a.side.image, "a" + std::filesystem::path(pair.a.side.image).extension().string());
    const std::string b = copied(pair.b.side.image, "b" + std::filesystem::path(pair.b.side.image).extension().string());
    const auto copy = [&](const std::string& from, const Side& source, const std::string& to, const Side& target, const char* name) {
      std::vector<std::string> job{"--force"};
      if (!target.volume.empty()) job.insert(job.end(), {"--to-volume", target.volume});
      job.insert(job.end(), {"--copy-to", to, name});
      return on(from, source.volume, job);
    };
    for (int round = 0; round < 4; ++round) {
      const pid_t there = testing::startTool(copy(a, pair.a.side, b, pair.b.side, pair.a.file), dir.path().string(),
                                             dir.file("there.out"), dir.file("there.err"));
      const pid_t back = testing::startTool(copy(b, pair.b.side, a, pair.a.side, pair.b.file), dir.path().string(),
                                            dir.file("back.out"), dir.file("back.err"));
      EXPECT_EQ(testing::exitWithin(30, there), 0) << testing::readText(dir.file("there.err"));
      EXPECT_EQ(testing::exitWithin(30, back), 0) << testing::readText(dir.file("back.err"));
    }
    EXPECT_NE(fileNamed(listing(a, pair.a.side.volume), pair.b.file), nullptr);
    EXPECT_NE(fileNamed(listing(b, pair.b.side.volume), pair.a.file), nullptr);
    EXPECT_EQ(run(on(a, pair.a.side.volume, {"--check"})).exit, 0);
    EXPECT_EQ(run(on(b, pair.b.side.volume, {"--check"})).exit, 0);
  }
}

}  // namespace
}  // namespace tovix
