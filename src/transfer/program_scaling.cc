#include "transfer/program_scaling.h"

#include <algorithm>
#include <cmath>

namespace tovix {
namespace {

constexpr double kLowestCutoff = 20.0;     // Hz at filter 0
constexpr double kCutoffDecades = 3.0;     // up to 20 kHz at 99
constexpr double kShortestStage = 0.002;   // seconds at rate 0
constexpr double kStageDecades = 4.0;      // up to 20 s at 99
constexpr int kMostTuneUnits = 127 * 256 + 255;  // beyond any key range a tuning can move

// The nearest whole number of a value from outside, within lo..hi; not-a-number gives `lo`.
int nearestWithin(double value, int lo, int hi) {
  if (std::isnan(value)) return lo;
  return static_cast<int>(std::lround(std::clamp(value, static_cast<double>(lo), static_cast<double>(hi))));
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
  return static_cast<int>(std::lround(static_cast<double>(units) / (kTuneUnitsPerSemitone / 16)));
}

double tuneCents(int units) { return units * 100.0 / kTuneUnitsPerSemitone; }

int tuneUnitsOfCents(double cents) {
  return nearestWithin(cents * kTuneUnitsPerSemitone / 100.0, -kMostTuneUnits, kMostTuneUnits);
}

SfzTune sfzTune(int units) {
  const long cents = std::lround(tuneCents(units));
  // The nearest semitone, halves away from zero, and the cents left.
  const long transpose = cents >= 0 ? (cents + 50) / 100 : -((-cents + 50) / 100);
  return {static_cast<int>(transpose), static_cast<int>(cents - 100 * transpose)};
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

double filterHertz(int filter) {
  return kLowestCutoff * std::pow(10.0, kCutoffDecades * std::clamp(filter, 0, kFilterOpen) / kFilterOpen);
}

int filterOfHertz(double hertz) {
  if (!(hertz > kLowestCutoff)) return 0;  // not-a-number too
  return nearestWithin(std::log10(hertz / kLowestCutoff) * kFilterOpen / kCutoffDecades, 0, kFilterOpen);
}

double envelopeSeconds(int rate) {
  return kShortestStage * std::pow(10.0, kStageDecades * std::clamp(rate, 0, 99) / 99.0);
}

int envelopeRateOfSeconds(double seconds) {
  if (!(seconds > kShortestStage)) return 0;
  return nearestWithin(std::log10(seconds / kShortestStage) * 99.0 / kStageDecades, 0, 99);
}

double sustainFraction(int level) { return std::clamp(level, 0, 99) / 99.0; }

int sustainLevelOfFraction(double fraction) { return nearestWithin(fraction * 99.0, 0, 99); }

int midiValue(double value) { return nearestWithin(value, 0, 127); }

}  // namespace tovix
