#include "transfer/slot_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "volume/layout.h"
#include "volume/volume.h"

namespace tovix {
namespace {

// A slot as loading fills it: the name padded with blanks to 12 characters, then a NUL.
void putSlot(Volume& volume, int slot, const std::string& name, std::uint8_t typeLetter) {
  DirTable& entry = volume.entry[static_cast<std::size_t>(slot)];
  entry.name.fill(' ');
  for (std::size_t i = 0; i < name.size(); ++i) entry.name[i] = static_cast<std::uint8_t>(name[i]);
  entry.name[kNameChars] = 0;
  entry.type = typeLetter;
}

std::string describe(const std::optional<int>& slot) {
  return slot ? "slot " + std::to_string(*slot) : "none";
}

TEST(FindByPrefix, FindsTheFirstFileWhoseNameBeginsWithTheName) {
  Volume volume;
  putSlot(volume, 1, "PIANO", 'P');  // not a sample
  putSlot(volume, 3, "PIANO 2", 'S');
  putSlot(volume, 5, "PIANO", 'S');
  putSlot(volume, 7, "drum", 'S');  // small letters, as an S900 directory may hold them
  putSlot(volume, 9, "@X^", 'S');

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
    EXPECT_EQ(findByPrefix(volume, c.name, c.wanted), c.slot)
        << "\"" << c.name << "\" type " << char(c.wanted) << " gave "
        << describe(findByPrefix(volume, c.name, c.wanted));
  }
}

TEST(FindByPrefix, EmptyNameFindsOnlyAnEmptySlotName) {
  Volume volume;
  putSlot(volume, 2, "KICK", 'S');
  EXPECT_EQ(findByPrefix(volume, "", 'S'), std::nullopt);

  volume.entry[4].name.fill(0);
  volume.entry[4].type = 'S';
  EXPECT_EQ(findByPrefix(volume, "", 'S'), 4);
}

TEST(FindSampleByName, MatchesTheWholeNameOnly) {
  Volume volume;
  putSlot(volume, 1, "KICK", 'P');
  putSlot(volume, 2, "PIANO LOW", 'S');
  putSlot(volume, 5, "PIANO", 'S');
  putSlot(volume, 6, "snare", 'S');
  DirTable& hat = volume.entry[8];  // a name filled out with NULs rather than blanks
  hat.name = {'H', 'A', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  hat.type = 'S';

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
    EXPECT_EQ(findSampleByName(volume, c.name), c.slot)
        << "\"" << c.name << "\" gave " << describe(findSampleByName(volume, c.name));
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
    EXPECT_EQ(storedCharacters(c.name, c.kind), c.stored) << c.name << " kind " << c.kind;
  }
}

// A sample imported as kick_1 on an S1000 volume loads back as "KICK 1"; the same name given
// again finds it, for replacing and for reading.
TEST(StoredCharacters, NameWithCharactersOutsideTheSetFindsItsOwnSample) {
  Volume volume;
  volume.type = kS1000;
  putSlot(volume, 0, "KICK", 'S');
  putSlot(volume, 4, "KICK 1", 'S');
  const std::string asked = storedCharacters("kick_1", kS1000);
  EXPECT_EQ(findSampleByName(volume, asked), 4);
  EXPECT_EQ(findByPrefix(volume, asked, 'S'), 4);
}

}  // namespace
}  // namespace tovix
