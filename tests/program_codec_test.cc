// Program files decoded: the three hand-made programs (an S1000, its S3000 twin and an S900
// one, whose every field another tool printed back as written) field by field, the tunings in
// signed 8.8 and 1/16 semitone, and files that are too short or count what they do not hold.
#include "transfer/program_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tovix {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const std::string& name) { return testing::readFile(std::string(TOVIX_TEST_DATA) + "/programs/" + name); }

// TWOKEYS.P1 and TWOKEYS.P3 hold the same program in blocks of 150 and 192 bytes.
TEST(ProgramCodec, TheS1000AndS3000FixturesDecodeFieldByField) {
  for (const auto& [file, kind] : {std::pair{"TWOKEYS.P1", ProgramKind::S1000}, std::pair{"TWOKEYS.P3", ProgramKind::S3000}}) {
    SCOPED_TRACE(file);
    const ProgramDecoded d = decodeProgram(fixture(file), kind);
    ASSERT_EQ(d.fault, ProgramFault::None);
    const Program& p = d.program;
    EXPECT_EQ(p.blockId, 1);
    EXPECT_EQ(p.name, "TWOKEYS     ");
    EXPECT_EQ(p.midiProgram, 0);
    EXPECT_EQ(p.midiChannel, 2);  // shown as channel 3
    EXPECT_EQ(p.polyphony, 16);
    EXPECT_EQ(p.priority, 1);
    EXPECT_EQ(p.playLow, 21);
    EXPECT_EQ(p.playHigh, 108);
    EXPECT_EQ(p.octave, 1);
    EXPECT_EQ(p.output, 0xFF);
    EXPECT_EQ(p.stereoLevel, 99);
    EXPECT_EQ(p.pan, 0);
    EXPECT_EQ(p.loudness, 80);
    EXPECT_EQ(p.velocityToLoudness, 20);
    EXPECT_FALSE(p.keygroupCrossfade);
    EXPECT_EQ(p.keygroupCount, 2);
    EXPECT_EQ(p.tune.units(), 0);
    ASSERT_EQ(p.keygroups.size(), 2u);

    struct Group {
      int keyLow, keyHigh, semitones, fraction, filter;
      double cents;
    };
    // The second keygroup's fine byte is FB: +251/256 semitone over +12, not 12 less 5 cents.
    const Group groups[] = {{21, 59, 0, 0, 99, 0.0}, {60, 108, 12, 251, 80, 1298.046875}};
    for (std::size_t g = 0; g < 2; ++g) {
      SCOPED_TRACE(g);
      const Keygroup& k = p.keygroups[g];
      EXPECT_EQ(k.blockId, 2);
      EXPECT_EQ(k.keyLow, groups[g].keyLow);
      EXPECT_EQ(k.keyHigh, groups[g].keyHigh);
      EXPECT_EQ(k.tune.semitones, groups[g].semitones);
      EXPECT_EQ(k.tune.fraction, groups[g].fraction);
      EXPECT_DOUBLE_EQ(k.tune.cents(), groups[g].cents);
      EXPECT_EQ(k.filter, groups[g].filter);
      EXPECT_EQ(k.amp.attack, 25);
      EXPECT_EQ(k.amp.decay, 50);
      EXPECT_EQ(k.amp.sustain, 99);
      EXPECT_EQ(k.amp.release, 45);
      EXPECT_FALSE(k.velocityCrossfade);
      ASSERT_EQ(k.zones.size(), 4u);
      for (std::size_t z = 1; z < 4; ++z) {
        EXPECT_TRUE(k.zones[z].blank);
        EXPECT_FALSE(k.zones[z].sounds);
        EXPECT_EQ(k.zones[z].headerAddress, 0xFFFF);
      }
    }
    const VelocityZone& sine = p.keygroups[0].zones[0];
    EXPECT_EQ(sine.sample, "SINE        ");
    EXPECT_TRUE(sine.sounds);
    EXPECT_EQ(sine.velocityLow, 0);
    EXPECT_EQ(sine.velocityHigh, 127);
    EXPECT_EQ(sine.tune.units(), 0);
    EXPECT_FALSE(sine.constantPitch);
    EXPECT_EQ(sine.playback, 0);

    const VelocityZone& ramp = p.keygroups[1].zones[0];
    EXPECT_EQ(ramp.sample, "RAMP        ");
    EXPECT_TRUE(ramp.sounds);
    EXPECT_EQ(ramp.velocityLow, 10);
    EXPECT_EQ(ramp.velocityHigh, 120);
    EXPECT_EQ(ramp.tune.semitones, -2);
    EXPECT_EQ(ramp.tune.fraction, 3);
    EXPECT_DOUBLE_EQ(ramp.tune.cents(), -198.828125);
    EXPECT_EQ(ramp.loudness, -10);
    EXPECT_EQ(ramp.filter, 5);
    EXPECT_EQ(ramp.pan, 25);
    EXPECT_EQ(ramp.playback, 3);
    EXPECT_TRUE(ramp.constantPitch);
    EXPECT_EQ(ramp.outputOffset, 2);
    EXPECT_EQ(ramp.headerAddress, 0xFFFF);
  }
}

TEST(ProgramCodec, TheS900FixtureDecodesFieldByField) {
  const ProgramDecoded d = decodeProgram(fixture("TWOKEYS9.P9"), ProgramKind::S900);
  ASSERT_EQ(d.fault, ProgramFault::None);
  const Program& p = d.program;
  EXPECT_EQ(p.name, "TWOKEYS9  ");
  EXPECT_FALSE(p.keygroupCrossfade);
  EXPECT_EQ(p.keygroupCount, 2);
  ASSERT_EQ(p.keygroups.size(), 2u);

  const Keygroup& one = p.keygroups[0];
  EXPECT_EQ(one.keyLow, 21);
  EXPECT_EQ(one.keyHigh, 59);
  EXPECT_EQ(one.velocitySwitch, 0);  // no soft sample
  EXPECT_EQ(one.flags, 0);
  EXPECT_EQ(one.output, 0xFF);
  EXPECT_EQ(one.midiChannelOffset, 0);
  EXPECT_EQ(one.crossfade50, 64);
  ASSERT_EQ(one.zones.size(), 2u);
  EXPECT_EQ(one.zones[0].sample, "SINE      ");
  EXPECT_FALSE(one.zones[0].sounds);
  EXPECT_EQ(one.zones[1].sample, "SINE      ");
  EXPECT_TRUE(one.zones[1].sounds);
  EXPECT_EQ(one.zones[1].velocityLow, 0);
  EXPECT_EQ(one.zones[1].velocityHigh, 127);
  EXPECT_EQ(one.zones[1].filter, 99);
  EXPECT_EQ(one.zones[1].loudness, 0);

  const Keygroup& two = p.keygroups[1];
  EXPECT_EQ(two.keyLow, 60);
  EXPECT_EQ(two.keyHigh, 108);
  EXPECT_EQ(two.velocitySwitch, 128);  // no loud sample
  EXPECT_EQ(two.flags, 0x09);
  EXPECT_TRUE(two.constantPitch);
  EXPECT_TRUE(two.oneShot);
  EXPECT_FALSE(two.velocityCrossfade);
  EXPECT_EQ(two.output, 8);  // left
  EXPECT_EQ(two.midiChannelOffset, 1);
  EXPECT_EQ(two.crossfade50, 64);
  const VelocityZone& soft = two.zones[0];
  EXPECT_EQ(soft.sample, "RAMP      ");
  EXPECT_TRUE(soft.sounds);
  EXPECT_EQ(soft.velocityLow, 0);
  EXPECT_EQ(soft.velocityHigh, 127);
  EXPECT_EQ(soft.tune.sixteenths, -16);
  EXPECT_DOUBLE_EQ(soft.tune.cents(), -100.0);
  EXPECT_EQ(soft.filter, 80);
  EXPECT_EQ(soft.loudness, -10);
  EXPECT_TRUE(soft.constantPitch);
  const VelocityZone& loud = two.zones[1];
  EXPECT_TRUE(loud.blank);
  EXPECT_FALSE(loud.sounds);
  EXPECT_EQ(loud.tune.sixteenths, 32);
  EXPECT_DOUBLE_EQ(loud.tune.cents(), 200.0);
  EXPECT_EQ(loud.filter, 70);
  EXPECT_EQ(loud.loudness, 5);
}

// -0.05 semitone is stored as -1 and 243: reading the fraction as signed cents would make it
// -1 semitone and -13 cents.
TEST(ProgramCodec, ANegativeFineTuneIsASemitoneBelowPlusAFraction) {
  Bytes p1 = fixture("TWOKEYS.P1");
  p1[2 * kS1000ProgramBlock + 5] = 243;
  p1[2 * kS1000ProgramBlock + 6] = 0xFF;
  const ProgramTune tune = decodeProgram(p1, ProgramKind::S1000).program.keygroups[1].tune;
  EXPECT_EQ(tune.units(), -13);
  EXPECT_NEAR(tune.cents(), -5.08, 0.01);
}

// What a short or absurd file gives: the fault and the bytes asked for, never a read past the end.
TEST(ProgramCodec, ShortAndAbsurdFilesAreFaults) {
  struct Case {
    const char* what;
    const char* file;
    ProgramKind kind;
    long keep;      // bytes kept of the file (-1: all)
    int countAt;    // where the keygroup count lies, or -1
    int count;      // the count written there
    ProgramFault fault;
    long needed;
    std::size_t keygroups;
  };
  const Case cases[] = {
      {"an empty S1000 file", "TWOKEYS.P1", ProgramKind::S1000, 0, -1, 0, ProgramFault::ShortHeader, 150, 0},
      {"a common block cut short", "TWOKEYS.P1", ProgramKind::S1000, 149, -1, 0, ProgramFault::ShortHeader, 150, 0},
      {"an S3000 program read as an S3000 one cut at 150", "TWOKEYS.P3", ProgramKind::S3000, 150, -1, 0,
       ProgramFault::ShortHeader, 192, 0},
      {"one keygroup byte missing", "TWOKEYS.P1", ProgramKind::S1000, 449, -1, 0, ProgramFault::Truncated, 450, 0},
      {"three counted in a file of two", "TWOKEYS.P1", ProgramKind::S1000, -1, 42, 3, ProgramFault::Truncated, 600, 0},
      {"255 counted", "TWOKEYS.P3", ProgramKind::S3000, -1, 42, 255, ProgramFault::Truncated, 192 * 256, 0},
      {"no keygroups", "TWOKEYS.P1", ProgramKind::S1000, -1, 42, 0, ProgramFault::NoKeygroups, 150, 0},
      {"one counted in a file of two: the first is read", "TWOKEYS.P1", ProgramKind::S1000, -1, 42, 1,
       ProgramFault::None, 300, 1},
      {"an S900 header cut short", "TWOKEYS9.P9", ProgramKind::S900, 37, -1, 0, ProgramFault::ShortHeader, 38, 0},
      {"an S900 keygroup cut short", "TWOKEYS9.P9", ProgramKind::S900, 177, -1, 0, ProgramFault::Truncated, 178, 0},
      {"an S900 program counting 200", "TWOKEYS9.P9", ProgramKind::S900, -1, 23, 200, ProgramFault::Truncated,
       38 + 70 * 200, 0},
      {"an S900 program of none", "TWOKEYS9.P9", ProgramKind::S900, -1, 23, 0, ProgramFault::NoKeygroups, 38, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = fixture(c.file);
    if (c.keep >= 0) bytes.resize(static_cast<std::size_t>(c.keep));
    if (c.countAt >= 0) bytes[static_cast<std::size_t>(c.countAt)] = static_cast<std::uint8_t>(c.count);
    // Kept apart from the vector so that a read past the end is one the sanitizers see.
    const std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    const ProgramDecoded d = decodeProgram(exact, c.kind);
    EXPECT_EQ(d.fault, c.fault);
    EXPECT_EQ(d.needed, c.needed);
    EXPECT_EQ(d.length, static_cast<long>(exact.size()));
    EXPECT_EQ(d.program.keygroups.size(), c.keygroups);
  }
}

// Wrong block ids decode as they are: the samplers' tools do not check them either.
TEST(ProgramCodec, BlockIdsAreKeptNotChecked) {
  Bytes p1 = fixture("TWOKEYS.P1");
  p1[0] = 9;
  p1[kS1000ProgramBlock] = 7;
  const ProgramDecoded d = decodeProgram(p1, ProgramKind::S1000);
  EXPECT_EQ(d.fault, ProgramFault::None);
  EXPECT_EQ(d.program.blockId, 9);
  EXPECT_EQ(d.program.keygroups[0].blockId, 7);
}

TEST(ProgramCodec, TheKindComesFromTheTypeByteAndTheVolume) {
  EXPECT_EQ(programKind('P', VolumeKind::S900), ProgramKind::S900);
  EXPECT_EQ(programKind(kS1000ProgramType, VolumeKind::S1000), ProgramKind::S1000);
  EXPECT_EQ(programKind(kS1000ProgramType, VolumeKind::S3000), ProgramKind::S1000);
  EXPECT_EQ(programKind(kS3000ProgramType, VolumeKind::S3000), ProgramKind::S3000);
}

// The encoder puts every decoded value back where it came from: with no file under it, the
// hand-made programs (whose other bytes are 0) come back byte for byte.
TEST(ProgramCodec, TheFixturesEncodeBackToTheirBytes) {
  for (const auto& [file, kind] : {std::pair{"TWOKEYS.P1", ProgramKind::S1000}, std::pair{"TWOKEYS.P3", ProgramKind::S3000},
                                   std::pair{"TWOKEYS9.P9", ProgramKind::S900}}) {
    SCOPED_TRACE(file);
    const Bytes bytes = fixture(file);
    const ProgramDecoded d = decodeProgram(bytes, kind);
    ASSERT_EQ(d.fault, ProgramFault::None);
    EXPECT_EQ(encodeProgram(d.program), bytes);
  }
}

// Over the file it came from, a changed value changes its own bytes only: the bytes the decoder
// does not read (an LFO's, an internal address) and an odd byte in a name stay.
TEST(ProgramCodec, AnEncodeOverItsFileChangesOnlyWhatChanged) {
  for (const auto& [file, kind] : {std::pair{"TWOKEYS.P1", ProgramKind::S1000}, std::pair{"TWOKEYS9.P9", ProgramKind::S900}}) {
    SCOPED_TRACE(file);
    Bytes bytes = fixture(file);
    const bool s900 = kind == ProgramKind::S900;
    const std::size_t unread = s900 ? 12 : 0x30;  // no field there
    const std::size_t nameByte = s900 ? 9 : 14;
    bytes[unread] = 0x5A;
    bytes[nameByte] = 0x7E;  // no Akai code; a tilde in ASCII
    ProgramDecoded d = decodeProgram(bytes, kind);
    d.program.keygroups[1].keyLow = 61;
    d.program.keygroups[0].zones[0].tune = s900 ? ProgramTune{0, 0, -3, true} : ProgramTune{-1, 243, 0, false};
    const Bytes encoded = encodeProgram(d.program, bytes);
    Bytes expected = bytes;
    if (s900) {
      expected[38 + 70 + 1] = 61;
      expected[38 + 24 + 18] = 0xFD;
      expected[38 + 24 + 19] = 0xFF;
    } else {
      expected[300 + 3] = 61;
      expected[150 + 34 + 14] = 243;
      expected[150 + 34 + 15] = 0xFF;
    }
    EXPECT_EQ(encoded, expected);
  }
}

}  // namespace
}  // namespace tovix
