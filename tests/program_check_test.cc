// A program that names samples its volume does not hold says so in --check (one line a zone, the
// run inconsistent) and in the JSON listing (`found` of each zone). One that does not decode is
// left to the listing: other tools keep any bytes under a program's type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/json_value.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::AkaiDisk;
using testing::CapturedRun;
using testing::runIn;
using testing::TempDir;

std::vector<std::uint8_t> program(const std::string& name) {
  return testing::readFile(std::string(TOVIX_TEST_DATA) + "/programs/" + name);
}

TEST(ProgramCheck, MissingSamplesAreProblems) {
  std::vector<std::uint8_t> cut = program("TWOKEYS.P1");
  cut.resize(300);
  AkaiDisk s1000(testing::kS1000);
  s1000.addFile(0, "TWOKEYS", 0x70, program("TWOKEYS.P1"), {5});
  s1000.addFile(1, "CUT", 0x70, cut, {6});  // no line: it does not decode
  // SINE is there, as a sample; RAMP only as a program's name, which is no sample.
  s1000.addFile(2, "SINE", 0x73, std::vector<std::uint8_t>(200, 0), {7});
  s1000.addFile(3, "RAMP", 0x70, program("TWOKEYS.P1"), {8});
  AkaiDisk s900(testing::kS900, 5);
  s900.addFile(0, "TWOKEYS9", 'P', program("TWOKEYS9.P9"), {4});
  struct Case {
    const char* what;
    AkaiDisk* disk;
    std::string lines;
  };
  const Case cases[] = {
      {"S1000", &s1000,
       "slot 0 \"TWOKEYS     \": keygroup 2, zone 1 names the sample RAMP, which is not on the volume\n"
       "slot 3 \"RAMP        \": keygroup 2, zone 1 names the sample RAMP, which is not on the volume\n"},
      {"S900", &s900,
       "slot 0 \"TWOKEYS9  \": keygroup 1, soft sample names the sample SINE, which is not on the volume\n"
       "slot 0 \"TWOKEYS9  \": keygroup 1, loud sample names the sample SINE, which is not on the volume\n"
       "slot 0 \"TWOKEYS9  \": keygroup 2, soft sample names the sample RAMP, which is not on the volume\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing::writeFile(dir.file("disk.img"), c.disk->image());
    const CapturedRun checked = runIn(dir, {"--check", "-i", dir.file("disk.img")});
    EXPECT_EQ(checked.exit, 1);
    EXPECT_EQ(checked.out, c.lines);
  }
}

TEST(ProgramCheck, TheJsonListingSaysWhichSamplesAreThere) {
  AkaiDisk disk(testing::kS1000);
  disk.addFile(0, "TWOKEYS", 0x70, program("TWOKEYS.P1"), {5});
  disk.addFile(1, "SINE", 0x73, std::vector<std::uint8_t>(200, 0), {6});
  TempDir dir;
  testing::writeFile(dir.file("disk.img"), disk.image());
  const CapturedRun listed = runIn(dir, {"--json", "-i", dir.file("disk.img")});
  std::string error;
  const std::optional<testing::JsonValue> doc = testing::parseJson(listed.out, error);
  ASSERT_TRUE(doc) << error;
  const testing::JsonValue* groups = doc->find("volume")->find("files")->items.at(0).find("program")->find("keygroups");
  ASSERT_NE(groups, nullptr);
  EXPECT_TRUE(groups->items.at(0).find("zones")->items.at(0).find("found")->boolean);   // SINE
  EXPECT_FALSE(groups->items.at(0).find("zones")->items.at(1).find("found")->boolean);  // blank
  EXPECT_FALSE(groups->items.at(1).find("zones")->items.at(0).find("found")->boolean);  // RAMP
}

}  // namespace
}  // namespace tovix
