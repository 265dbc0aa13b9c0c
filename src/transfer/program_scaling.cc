#include "transfer/program_scaling.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/plain_math.h"

namespace tovix {
namespace {

constexpr int kMostTuneUnits = 127 * 256 + 255;  // beyond any key range a tuning can move

// e to the power y, for the tables below, worked out as the program is built: the tool takes
// no logarithm or power from the math library, which it does not link.
constexpr double constantExp(double y) {
  int halvings = 0;
  while (y > 0.5 || y < -0.5) {
    y /= 2;
    ++halvings;
  }
  double term = 1, sum = 1;
  for (int i = 1; i < 30; ++i) {
    term *= y / i;
    sum += term;
  }
  while (halvings-- > 0) sum *= sum;
  return sum;
}

constexpr double kLn10 = 2.302585092994045684;

// A law that is logarithmic over the steps 0-99: the value at every step and half-step, from
// `lowest` at 0 up `decades` powers of ten at 99. A value from outside goes to the step nearest
// it on that scale, where the half-steps are the borders.
struct LogScale {
  std::array<double, 199> at{};
  constexpr LogScale(double lowest, double decades) {
    for (int i = 0; i < 199; ++i) at[static_cast<std::size_t>(i)] = lowest * constantExp(kLn10 * decades * i / 198.0);
  }
  double value(int step) const { return at[static_cast<std::size_t>(2 * std::clamp(step, 0, 99))]; }
  int nearestStep(double v) const {
    if (std::isnan(v)) return 0;
    for (int step = 0; step < 99; ++step) {
      if (v < at[static_cast<std::size_t>(2 * step + 1)]) return step;
    }
    return 99;
  }
};

constexpr LogScale kCutoffs(20.0, 3.0);  // 20 Hz to 20 kHz
constexpr LogScale kStageTimes(0.002, 4.0);  // 2 ms to 20 s

int nearestWithin(double value, int lo, int hi) {
  if (std::isnan(value)) return lo;
  return static_cast<int>(nearestWhole(std::clamp(value, static_cast<double>(lo), static_cast<double>(hi))));
}

int floorDiv(int a, int b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

int tuneUnits(int semitones, int fraction) { return semitones * kTuneUnitsPerSemitone + fraction; }

SplitTune splitTune(int units) {
  const int semitones = floorDiv(units, kTuneUnitsPerSemitone);
  return {semitones, units - semitones * kTuneUnitsPerSemitone};
}

int s900TuneUnits(int sixteenths) { return sixteenths * (kTuneUnitsPerSemitone / 16); }

int s900Sixteenths(int units) {
  return static_cast<int>(nearestWhole(static_cast<double>(units) / (kTuneUnitsPerSemitone / 16)));
}

double tuneCents(int units) { return units * 100.0 / kTuneUnitsPerSemitone; }

int tuneUnitsOfCents(double cents) {
  return nearestWithin(cents * kTuneUnitsPerSemitone / 100.0, -kMostTuneUnits, kMostTuneUnits);
}

SfzTune sfzTune(int units) {
  const int transpose = units >= 0 ? (units + 128) / 256 : -((-units + 128) / 256);
  return {transpose, tuneCents(units - 256 * transpose)};
}

int tuneUnitsOfSfz(int transpose, double cents) { return tuneUnitsOfCents(100.0 * transpose + cents); }

double tuneSemitones(int units) { return static_cast<double>(units) / kTuneUnitsPerSemitone; }

int tuneUnitsOfSemitones(double semitones) { return tuneUnitsOfCents(100.0 * semitones); }

double loudnessDecibels(int loudness) {
  return kDecibelsPerLoudnessStep * (std::clamp(loudness, 0, kLoudest) - kLoudest);
}

int loudnessOfDecibels(double decibels) {
  return nearestWithin(kLoudest + decibels / kDecibelsPerLoudnessStep, 0, kLoudest);
}

double loudnessOffsetDecibels(int offset) { return kDecibelsPerLoudnessStep * offset; }

int loudnessOffsetOfDecibels(double decibels) { return nearestWithin(decibels / kDecibelsPerLoudnessStep, -50, 50); }

int modernPan(int pan) { return 2 * std::clamp(pan, -50, 50); }

int panOfModern(double pan) { return nearestWithin(pan / 2.0, -50, 50); }

double filterHertz(int filter) { return kCutoffs.value(filter); }

int filterOfHertz(double hertz) { return kCutoffs.nearestStep(hertz); }

double envelopeSeconds(int rate) { return kStageTimes.value(rate); }

int envelopeRateOfSeconds(double seconds) { return kStageTimes.nearestStep(seconds); }

double sustainFraction(int level) { return std::clamp(level, 0, 99) / 99.0; }

int sustainLevelOfFraction(double fraction) { return nearestWithin(fraction * 99.0, 0, 99); }

int midiValue(double value) { return nearestWithin(value, 0, 127); }

}  // namespace tovix
