// The root note and velocity mark that a sound file's name tells a program of sound files: a
// note name with its octave numbered as --root numbers it (C3 is key 60, C-2 key 0), or a MIDI
// number, and a mark of how loud it was played.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/add_instruments.h"

namespace tovix {
namespace {

TEST(NoteInName, KeyAndLayerOfTheNamesOfSampleLibraries) {
  struct Case {
    const char* file;
    std::optional<int> key;
    int layer;
  };
  const Case cases[] = {
      {"PIANO C3.wav", 60, 0},
      {"dir/Piano_060.wav", 60, 0},
      {"pad-f#2.aif", 54, 0},
      {"Bb3 ff.wav", 70, 7},
      // Octaves below 0 carry a minus, which is no separator between the letter and its octave.
      {"Kick C-1.wav", 12, 0},
      {"Sub_C-2.wav", 0, 0},
      {"bass-Db-1_pp.wav", 13, 2},
      {"Pad-A-1.wav", 21, 0},
      {"Low_G#-2 v3.wav", 8, 3},
      {"Deep B-3.wav", std::nullopt, 0},  // below key 0: not a note, and no number either
      // A minus between other words and a number still parts them.
      {"Loop-1.wav", 1, 0},
      {"pad-f#2-3.aif", 3, 0},
      {"drum-kit.wav", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const NameNote note = noteInName(c.file);
    EXPECT_EQ(note.key, c.key);
    EXPECT_EQ(note.layer, c.layer);
  }
}

}  // namespace
}  // namespace tovix
