// --show NAME: one program's keygroups and zones on the screen, from the three program floppies;
// a name that finds no program, a program shorter than it counts, and the command lines that
// --show does not go with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::AkaiDisk;
using testing::CapturedRun;
using testing::runIn;
using testing::TempDir;

// TOVIX_TEST_IMAGES is a string literal set by the build, so it is wrapped in a std::string before
// the pieces are joined. Pass the bare image name: ".img" is added here.
std::string fixture(const std::string& name) { return std::string(TOVIX_TEST_IMAGES) + "/" + name + ".img"; }

TEST(ShowProgram, TheFixtureProgramsShowTheirKeygroups) {
  // The raw string starts with a line break, which gives the blank line between the head and the
  // first keygroup. Both the S1000 and the S3000 case expect this same block.
  const std::string akai = R"(
 Keygroup 1: keys 21-59, tune +0.00 cents, filter 99, envelope 25 50 99 45
   Zone 1 SINE          velocity 0-127, tune +0.00 cents, loudness +0, filter +0, pan +0, as sample

 Keygroup 2: keys 60-108, tune +1298.05 cents, filter 80, envelope 25 50 99 45
   Zone 1 RAMP          velocity 10-120, tune -198.83 cents, loudness -10, filter +5, pan +25, no loops, constant pitch, output +2
)";
  // The "%s" is no printf format: each case copies the head and puts its machine's name over those
  // two characters.
  const std::string head = "\n Program TWOKEYS      (%s), 2 keygroup(s)\n"
                           " MIDI program 0, channel 3, keys 21-108, loudness 80, tune +0.00 cents\n";
  struct Case {
    const char* image;
    // The S3000 case asks in small letters and still expects TWOKEYS on the screen, so the lookup
    // has to ignore case there.
    const char* name;
    std::string screen;
  };
  const Case cases[] = {
      {"s1000_floppy_program", "TWOKEYS", std::string(head).replace(head.find("%s"), 2, "S1000") + akai},
      {"s3000_floppy_program", "twokeys", std::string(head).replace(head.find("%s"), 2, "S3000") + akai},
      {"s900_floppy_program", "TWOKEYS9", R"(
 Program TWOKEYS9   (S900), 2 keygroup(s)

 Keygroup 1: keys 21-59, velocity switch 0, output any
   Soft   SINE        never sounds, tune +0.00 cents, filter 99, loudness +0
   Loud   SINE        velocity 0-127, tune +0.00 cents, filter 99, loudness +0

 Keygroup 2: keys 60-108, velocity switch 128, output left, constant pitch, one-shot
   Soft   RAMP        velocity 0-127, tune -100.00 cents, filter 80, loudness -10
)"},
  };
  for (const Case& c : cases) {
    // The EXPECT checks below let the loop go on after a failure, so the trace tells which image
    // failed.
    SCOPED_TRACE(c.image);
    TempDir dir;
    const CapturedRun shown = runIn(dir, {"-i", fixture(c.image), "--show", c.name});
    EXPECT_EQ(shown.exit, 0) << shown.err;
    EXPECT_EQ(shown.out, c.screen);
    EXPECT_EQ(shown.err, "");
  }
}

// What cannot be shown: the run fails with the text of a read that fails, and says why.
TEST(ShowProgram, WhatCannotBeShownSaysWhy) {
  TempDir dir;
  std::vector<std::uint8_t> p1 = testing::readFile(std::string(TOVIX_TEST_DATA) + "/programs/TWOKEYS.P1");
  // One byte short of the 450 that two keygroups take, the smallest cut that must be refused.
  p1.resize(449);
  AkaiDisk disk(testing::kS1000);
  disk.addFile(0, "SHORT", 0x70, p1, {5});
  // The run opens its image by path, so the disk built in memory has to be on file before the
  // cases run.
  testing::writeFile(dir.file("short.img"), disk.image());
  struct Case {
    const char* what;
    std::string image;
    const char* name;
    const char* screen;
    const char* err;
  };
  // A name not found is reported as typed, while the damaged file appears under its name padded to
  // 12 characters: "SHORT" and seven blanks.
  const Case cases[] = {
      {"no such name", fixture("s1000_floppy_program"), "NONE", "File not found!\n",
       "tovix: NONE: no program of that name on the volume\n"},
      {"a sample's name", fixture("s1000_floppy_program"), "SINE", "File not found!\n",
       "tovix: SINE: no program of that name on the volume\n"},
      {"a program shorter than it counts", dir.file("short.img"), "SHORT", "\nFile is damaged!\n",
       "tovix: SHORT       : the file holds 449 bytes of the 450 its 2 keygroups take\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CapturedRun shown = runIn(dir, {"-i", c.image, "--show", c.name});
    // A failed lookup or read exits with 1; a command line that is refused or lacks a volume exits
    // with 2, as the tests below expect.
    EXPECT_EQ(shown.exit, 1);
    EXPECT_EQ(shown.out, c.screen);
    EXPECT_EQ(shown.err, c.err);
  }
}

// On a hard disk --show works in the volume --volume names, and asks for one without it.
TEST(ShowProgram, OnAHardDiskItLooksInTheVolumeNamed) {
  const std::string disk = std::string(TOVIX_TEST_HARD_DISKS) + "/s1000_hd_2parts.img";
  TempDir dir;
  const CapturedRun without = runIn(dir, {"-i", disk, "--show", "SINE"});
  EXPECT_EQ(without.exit, 2);
  EXPECT_EQ(without.out, "\nThis disk holds A/S1 VOL ONE, A/S1 VOL TWO, B/S1 PART B: choose one with --volume!\n");
  // SINE is no program in this volume either, but the failure changes from exit 2 to exit 1, which
  // shows that the volume was accepted and searched.
  const CapturedRun in = runIn(dir, {"-i", disk, "--volume", "A/S1 VOL ONE", "--show", "SINE"});
  EXPECT_EQ(in.exit, 1);
  EXPECT_EQ(in.out, "File not found!\n");
  EXPECT_EQ(in.err, "tovix: SINE: no program of that name on the volume\n");
}

TEST(ShowProgram, CommandLinesItDoesNotGoWith) {
  // TWOKEYS is a program in the image used, so a refusal comes from the command line and not from
  // the lookup. The rows leave out "-i" and the image, which the loop puts in front.
  const std::vector<std::vector<std::string>> lines = {
      {"--show"},
      {"--show", ""},
      {"--json", "--show", "TWOKEYS"},
      {"--show", "TWOKEYS", "/L"},
      {"--check", "--show", "TWOKEYS"},
      {"--show", "TWOKEYS", "--extract", "out"},
      {"--show", "TWOKEYS", "--label", "NEW"},
      {"--show", "TWOKEYS", "TWOKEYS", "out.p"},
  };
  // Taken by value, because the loop adds to the arguments and the table is const.
  for (std::vector<std::string> args : lines) {
    args.insert(args.begin(), {"-i", fixture("s1000_floppy_program")});
    SCOPED_TRACE(args.back());
    TempDir dir;
    const CapturedRun shown = runIn(dir, args);
    EXPECT_EQ(shown.exit, 2) << shown.out << shown.err;
    // Nothing may reach the standard output, not even part of the program's listing. The error
    // text is not compared, only printed when the exit code is wrong.
    EXPECT_EQ(shown.out, "");
  }
}

}  // namespace
}  // namespace tovix
