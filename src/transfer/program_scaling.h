// The laws between a program's values and the units of SFZ and Decent Sampler, both ways. Each
// law says how sure it is: the tunings and ranges follow from how the bytes are kept; loudness,
// filter and envelope have no source at hand for the sampler's curves, so the laws here are
// chosen to be plain, monotonic and invertible, and docs/programs.md says so.
#pragma once

namespace tovix {

// --- Tunings (sure) -------------------------------------------------------------------------
// Every tuning is added up in 1/256 semitone ("tune units"), the S1000's and S3000's signed
// 8.8 fixed point: a signed semitone byte and an unsigned fraction byte. -0.05 semitone is
// -13 units, kept as -1 and 243.
constexpr int kTuneUnitsPerSemitone = 256;

struct SplitTune {
  int semitones = 0;  // signed byte
  int fraction = 0;   // 0-255, in 1/256 semitone, always upwards
};

int tuneUnits(int semitones, int fraction);
SplitTune splitTune(int units);  // the semitone below (or at) the tuning and the fraction above it

// The S900 tunes in 1/16 semitone: 16 tune units each. Back the nearest sixteenth.
int s900TuneUnits(int sixteenths);
int s900Sixteenths(int units);

double tuneCents(int units);
int tuneUnitsOfCents(double cents);  // the nearest unit; whole cents come back as they were

// SFZ keeps whole semitones in `transpose` and cents in `tune`: the nearest semitone (a half
// away from zero) and the cents left, -50..+50, exact (a 1/256 semitone is 0.390625 cent).
struct SfzTune {
  int transpose = 0;
  double cents = 0;
};
SfzTune sfzTune(int units);
int tuneUnitsOfSfz(int transpose, double cents);

// Decent Sampler's `tuning` is in semitones.
double tuneSemitones(int units);
int tuneUnitsOfSemitones(double semitones);

// --- Loudness (guessed) ---------------------------------------------------------------------
// A loudness 0-99 (program loudness plus a zone's offset, kept within 0-99) at 0.5 dB a step,
// 99 at 0 dB. The S900's signed loudness is an offset at the same 0.5 dB a step from 0 dB.
constexpr double kDecibelsPerLoudnessStep = 0.5;
constexpr int kLoudest = 99;

double loudnessDecibels(int loudness);
int loudnessOfDecibels(double decibels);  // the nearest step within 0-99
double loudnessOffsetDecibels(int offset);
int loudnessOffsetOfDecibels(double decibels);  // the nearest step within -50..+50

// --- Pan (measured at the ends, linear between: guessed) -------------------------------------
// A pan -50..+50 (program pan plus a zone's offset, within -50..+50) is SFZ's and Decent
// Sampler's -100..+100 at 2 a step.
int modernPan(int pan);
int panOfModern(double pan);  // the nearest step within -50..+50

// --- Filter (guessed) -----------------------------------------------------------------------
// A filter 0-99 (keygroup filter plus a zone's offset, within 0-99) as a low-pass cutoff on a
// logarithmic scale: 0 is 20 Hz, 99 is 20 kHz, three decades over 99 steps. 99 is the filter
// open: a program with every filter at 99 does not filter.
constexpr int kFilterOpen = 99;

double filterHertz(int filter);
int filterOfHertz(double hertz);  // the nearest step within 0-99

// --- Amplitude envelope (guessed) ------------------------------------------------------------
// Attack, decay and release 0-99 as times on a logarithmic scale: 0 is 2 ms, 99 is 20 s, four
// decades over 99 steps. Sustain 0-99 is a level: 99 is full, linear in amplitude.
double envelopeSeconds(int rate);
int envelopeRateOfSeconds(double seconds);  // the nearest step within 0-99
double sustainFraction(int level);           // 0-1
int sustainLevelOfFraction(double fraction);  // the nearest step within 0-99

// --- Keys and velocities (sure) -------------------------------------------------------------
// MIDI key and velocity numbers are the same in every form; a value from outside is kept
// within 0-127.
int midiValue(double value);

}  // namespace tovix
