// Finding a file by its name: by the first characters for reading, by the whole name for
// replacing, and a name turned into what an S1000 or S3000 volume keeps.
#include "volume/find_file.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "support/akai_disk.h"
#include "volume/file_entry.h"
#include "volume/layout.h"

namespace tovix {
namespace {

using testing::kindOf;
using testing::kS1000;
using testing::kS3000;
using testing::kS900;

// The directory's entries as loading leaves them.
using Entries = std::array<FileEntry, kSlots>;

// A slot as loading fills it: the name padded with blanks to 12 characters, then a NUL.
void putSlot(Entries& entries, int slot, const std::string& name, std::uint8_t typeLetter) {
  FileEntry& entry = entries[static_cast<std::size_t>(slot)];
  entry.name.fill(' ');
  for (std::size_t i = 0; i < name.size(); ++i) entry.name[i] = static_cast<std::uint8_t>(name[i]);
  entry.name[kNameChars] = 0;
  entry.typeLetter = typeLetter;
}

std::string describe(const std::optional<int>& slot) {
  return slot ? "slot " + std::to_string(*slot) : "none";
}

TEST(FindByPrefix, FindsTheFirstFileWhoseNameBeginsWithTheName) {
  Entries entries{};
  putSlot(entries, 1, "PIANO", 'P');  // not a sample
  putSlot(entries, 3, "PIANO 2", 'S');
  putSlot(entries, 5, "PIANO", 'S');
  putSlot(entries, 7, "drum", 'S');  // small letters, as an S900 directory may hold them
  putSlot(entries, 9, "@X^", 'S');

  struct Case {
    const char* name;
    int wanted;
    std::optional<int> slot;
  };
  const Case cases[] = {
      {"PIANO", 'S', 3},
      {"piano", 'S', 3},
      {"PIA", 'S', 3},
      {"PIANO 2", 'S', 3},
      {"PIANO  ", 'S', 5},
      {"PIANO       ", 'S', 5},
      {"PIANO 2     and more", 'S', 3},  // only the first 12 characters are looked at
      {"PIANO1", 'S', std::nullopt},
      {"PIANO", 'P', 1},
      {"", 'S', std::nullopt},
      {"drum", 'S', 7},
      {"DRUM", 'S', std::nullopt},  // a small letter in the directory matches only itself
      {"@x~", 'S', 9},              // '^' is among the letters that match 0x20 above them
      {"`x^", 'S', std::nullopt},   // '@' is not
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findByPrefix(entries, c.name, c.wanted), c.slot)
        << "\"" << c.name << "\" type " << char(c.wanted) << " gave "
        << describe(findByPrefix(entries, c.name, c.wanted));
  }
}

TEST(FindByPrefix, EmptyNameFindsOnlyAnEmptySlotName) {
  Entries entries{};
  putSlot(entries, 2, "KICK", 'S');
  EXPECT_EQ(findByPrefix(entries, "", 'S'), std::nullopt);

  entries[4].name.fill(0);
  entries[4].typeLetter = 'S';
  EXPECT_EQ(findByPrefix(entries, "", 'S'), 4);
}

TEST(FindSampleByName, MatchesTheWholeNameOnly) {
  Entries entries{};
  putSlot(entries, 1, "KICK", 'P');
  putSlot(entries, 2, "PIANO LOW", 'S');
  putSlot(entries, 5, "PIANO", 'S');
  putSlot(entries, 6, "snare", 'S');
  FileEntry& hat = entries[8];  // a name filled out with NULs rather than blanks
  hat.name = {'H', 'A', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  hat.typeLetter = 'S';

  struct Case {
    std::string name;
    std::optional<int> slot;
  };
  const Case cases[] = {
      {"PIANO", 5},
      {"piano", 5},
      {"PIANO   ", 5},
      {std::string("PIANO\0\0", 7), 5},
      {"PIANO LOW", 2},
      {"piano low  ", 2},
      {"PIA", std::nullopt},
      {"PIANO LOWER", std::nullopt},
      {"PIANO  LOW", std::nullopt},
      {"KICK", std::nullopt},  // only samples are replaced
      {"snare", 6},
      {"SNARE", std::nullopt},
      {"HAT", 8},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findSampleByName(entries, c.name), c.slot)
        << "\"" << c.name << "\" gave " << describe(findSampleByName(entries, c.name));
  }
}

// The index of a directory's samples answers every name as the pass over the directory does:
// the first slot of the whole name, either case where the directory holds a capital, the
// blanks and NULs behind it ignored; names of one key that do not match each other kept apart.
TEST(SampleNames, AnswersAsFindSampleByName) {
  Entries entries{};
  putSlot(entries, 1, "KICK", 'P');
  putSlot(entries, 2, "PIANO LOW", 'S');
  putSlot(entries, 5, "PIANO", 'S');
  putSlot(entries, 6, "snare", 'S');
  putSlot(entries, 7, "SNARE", 'S');  // after its small-letter twin
  putSlot(entries, 9, "PIANO", 'S');  // the name twice: the first slot is taken
  putSlot(entries, 10, "KICK", 'S');
  putSlot(entries, 12, "hat{1}", 'S');  // '{' is 20h above '[' as 'h' is above 'H'
  putSlot(entries, 13, "HAT[1]", 'S');
  FileEntry& ride = entries[15];  // a name filled out with NULs rather than blanks
  ride.name = {'R', 'I', 'D', 'E', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ride.typeLetter = 'S';

  struct Case {
    std::string name;
    std::optional<int> slot;
  };
  const Case cases[] = {
      {"PIANO", 5},       {"piano  ", 5},      {std::string("PIANO\0", 6), 5}, {"Piano Low", 2},
      {"PIANO  LOW", std::nullopt},            {"snare", 6},         {"SNARE", 7},
      {"Snare", 7},       {"KICK", 10},        {"kick", 10},         {"HAT[1]", 13},
      {"hat{1}", 12},     {"HAT{1}", 13},      {"hat[1]", 13},
      {"RIDE", 15},       {"ride ", 15},       {"RID", std::nullopt}, {"", std::nullopt},
  };
  const SampleNames names(entries);
  for (const Case& c : cases) {
    EXPECT_EQ(names.find(c.name), c.slot) << "\"" << c.name << "\" gave " << describe(names.find(c.name));
    EXPECT_EQ(findSampleByName(entries, c.name), c.slot) << "\"" << c.name << "\"";
  }
}

// Reading: a whole name first, in the characters the volume stores or as given, and only then a
// name that begins with it. A name another tool wrote in small letters is a whole name as given.
TEST(FindToRead, WholeNameBeforeANameThatBeginsWithIt) {
  Entries entries{};
  putSlot(entries, 1, "PIANO LOW", 'S');
  putSlot(entries, 2, "piano", 'S');  // small letters another tool wrote
  putSlot(entries, 4, "PIANO", 'P');
  putSlot(entries, 6, "PIANO", 'S');
  putSlot(entries, 8, "KICK_1", 'S');

  struct Case {
    VolumeKind kind;
    std::string name;
    int wanted;
    std::optional<int> slot;
  };
  const Case cases[] = {
      {VolumeKind::S1000, "PIANO", 'S', 6},
      {VolumeKind::S1000, "piano", 'S', 6},  // stored as "PIANO": the whole name
      {VolumeKind::S900, "piano", 'S', 2},   // as given on S900: "piano" itself
      {VolumeKind::S900, "PIANO", 'S', 6},
      {VolumeKind::S1000, "PIANO", 'P', 4},
      {VolumeKind::S1000, "PIANO LOW", 'S', 1},
      {VolumeKind::S1000, "PIANO L", 'S', 1},
      {VolumeKind::S1000, "PIAN", 'S', 1},
      {VolumeKind::S1000, "pia", 'S', 1},  // stored "PIA" begins slot 1 before "pia" begins slot 2
      {VolumeKind::S1000, "KICK_1", 'S', 8},  // stored "KICK 1" is no name; as given it is
      {VolumeKind::S1000, "ORGAN", 'S', std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findToRead(entries, c.kind, c.name, c.wanted), c.slot)
        << "\"" << c.name << "\" on " << kindName(c.kind) << " gave "
        << describe(findToRead(entries, c.kind, c.name, c.wanted));
  }
}

TEST(StoredCharacters, TurnsNamesIntoWhatTheVolumeKeeps) {
  struct Case {
    const char* name;
    int kind;
    const char* stored;
  };
  const Case cases[] = {
      {"kick_1", kS1000, "KICK 1"},
      {"kick_1", kS3000, "KICK 1"},
      {"kick_1", kS900, "kick_1"},
      {"a#+-.z!*09", kS3000, "A#+-.Z  09"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storedCharacters(c.name, kindOf(c.kind)), c.stored) << c.name << " kind " << c.kind;
  }
}

// A sample imported as kick_1 on an S1000 volume loads back as "KICK 1"; the same name given
// again finds it, for replacing and for reading.
TEST(StoredCharacters, NameWithCharactersOutsideTheSetFindsItsOwnSample) {
  Entries entries{};
  putSlot(entries, 0, "KICK", 'S');
  putSlot(entries, 4, "KICK 1", 'S');
  const std::string asked = storedCharacters("kick_1", VolumeKind::S1000);
  EXPECT_EQ(findSampleByName(entries, asked), 4);
  EXPECT_EQ(findByPrefix(entries, asked, 'S'), 4);
}

}  // namespace
}  // namespace tovix
