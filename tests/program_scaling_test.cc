// The laws between program values and the units of SFZ and Decent Sampler: tunings split and
// summed in 1/256 semitone (negative ones too), and every law coming back to the value it
// started from, so that a program written out and read in again keeps its values.
#include "transfer/program_scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovix {
namespace {

TEST(ProgramScaling, TuningsSplitIntoASemitoneBelowAndAFractionAbove) {
  struct Case {
    int units, semitones, fraction;
  };
  const Case cases[] = {
      {0, 0, 0},          {-13, -1, 243},       // -0.05 semitone
      {12 * 256 + 251, 12, 251}, {-256, -1, 0}, {-257, -2, 255}, {255, 0, 255}, {-1, -1, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    const SplitTune split = splitTune(c.units);
    EXPECT_EQ(split.semitones, c.semitones);
    EXPECT_EQ(split.fraction, c.fraction);
    EXPECT_EQ(tuneUnits(split.semitones, split.fraction), c.units);
  }
}

// SFZ's transpose is the nearest semitone and its tune the cents left; a fraction read as
// signed cents would put -1, 243 nearly a semitone flat.
TEST(ProgramScaling, SfzTuningsAreTheNearestSemitoneAndTheCentsLeft) {
  struct Case {
    int units, transpose;
    double cents;
  };
  const Case cases[] = {
      {tuneUnits(-1, 243), 0, -5.078125},   {tuneUnits(12, 251), 13, -1.953125}, {tuneUnits(-2, 3), -2, 1.171875},
      {tuneUnits(0, 128), 1, -50},          {tuneUnits(-1, 128), -1, 50},        {s900TuneUnits(-16), -1, 0},
      {s900TuneUnits(-25), -2, 43.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    const SfzTune t = sfzTune(c.units);
    EXPECT_EQ(t.transpose, c.transpose);
    EXPECT_DOUBLE_EQ(t.cents, c.cents);
    EXPECT_EQ(tuneUnitsOfSfz(t.transpose, t.cents), c.units);
  }
}

TEST(ProgramScaling, WholeCentsAndSemitonesComeBackAsTheyWere) {
  for (int cents = -5000; cents <= 5000; ++cents) {
    ASSERT_EQ(std::lround(tuneCents(tuneUnitsOfCents(cents))), cents);
  }
  for (int units = -4096; units <= 4096; ++units) {
    ASSERT_EQ(tuneUnitsOfSemitones(tuneSemitones(units)), units);
    ASSERT_EQ(s900TuneUnits(s900Sixteenths(s900TuneUnits(units / 16))), s900TuneUnits(units / 16));
  }
}

// Each law and its inverse, over every stored value: the way back gives the value again.
TEST(ProgramScaling, EveryStoredValueComesBackThroughItsLaw) {
  struct Law {
    const char* name;
    double (*out)(int);
    int (*in)(double);
    int lo, hi;
  };
  const Law laws[] = {
      {"loudness", loudnessDecibels, loudnessOfDecibels, 0, 99},
      {"loudness offset", loudnessOffsetDecibels, loudnessOffsetOfDecibels, -50, 50},
      {"pan", [](int p) { return static_cast<double>(modernPan(p)); }, panOfModern, -50, 50},
      {"filter", filterHertz, filterOfHertz, 0, 99},
      {"envelope", envelopeSeconds, envelopeRateOfSeconds, 0, 99},
      {"sustain", sustainFraction, sustainLevelOfFraction, 0, 99},
  };
  for (const Law& law : laws) {
    SCOPED_TRACE(law.name);
    double last = -std::numeric_limits<double>::infinity();
    for (int v = law.lo; v <= law.hi; ++v) {
      const double modern = law.out(v);
      EXPECT_GT(modern, last) << v;  // each step a different, larger value
      last = modern;
      EXPECT_EQ(law.in(modern), v);
    }
  }
}

// The ends of the laws, and values from outside a file beyond them or no number at all.
TEST(ProgramScaling, ValuesFromOutsideStayWithinTheStoredRange) {
  EXPECT_DOUBLE_EQ(loudnessDecibels(99), 0.0);
  EXPECT_NEAR(filterHertz(99), 20000.0, 1e-6);
  EXPECT_NEAR(filterHertz(0), 20.0, 1e-12);
  EXPECT_NEAR(envelopeSeconds(0), 0.002, 1e-12);
  EXPECT_NEAR(envelopeSeconds(99), 20.0, 1e-9);
  EXPECT_EQ(modernPan(50), 100);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double huge = 1e300;
  struct Case {
    const char* name;
    int (*in)(double);
    int lo, hi;
  };
  const Case cases[] = {
      {"loudness", loudnessOfDecibels, 0, 99},     {"pan", panOfModern, -50, 50},
      {"filter", filterOfHertz, 0, 99},           {"envelope", envelopeRateOfSeconds, 0, 99},
      {"sustain", sustainLevelOfFraction, 0, 99}, {"key", midiValue, 0, 127},
      {"offset", loudnessOffsetOfDecibels, -50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.in(huge), c.hi);
    EXPECT_EQ(c.in(-huge), c.lo);
    const int none = c.in(nan);
    EXPECT_TRUE(none >= c.lo && none <= c.hi);
  }
  EXPECT_EQ(std::abs(tuneUnitsOfCents(huge)), 127 * 256 + 255);
}

}  // namespace
}  // namespace tovix
