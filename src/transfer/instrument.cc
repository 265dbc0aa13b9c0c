/*
 * Compares two playback descriptions, checks loops against a sample's length, and converts a
 * loop's repeat count to milliseconds and back.
 */
#include "transfer/instrument.h"

#include <algorithm>
#include <cmath>

#include "base/plain_math.h"

namespace tovix {

bool playsAlike(const Instrument& a, const Instrument& b) {
  return a.root == b.root && a.tuneIn256ths == b.tuneIn256ths && a.playback == b.playback && a.loops == b.loops &&
         a.playStart == b.playStart && a.holdTune == b.holdTune;
}

std::string loopOutside(const Instrument& instrument, long frames) {
  for (const Loop& loop : instrument.loops) {
    // An end equal to `frames` passes, since it is one past the last frame; an empty or reversed
    // loop is reported too.
    if (loop.start >= loop.end || loop.end > static_cast<unsigned long>(std::max(frames, 0L))) {
      return std::to_string(loop.start) + "-" + std::to_string(loop.end);
    }
  }
  return {};
}

std::uint16_t loopTime(std::uint32_t repeats, const Loop& loop, long rate) {
  if (repeats == 0 || rate <= 0) return kHoldLoop;
  const double ms = 1000.0 * repeats * (loop.end - loop.start) / static_cast<double>(rate);
  // Clamped before rounding: a long loop repeated often is past what a long can hold.
  return static_cast<std::uint16_t>(nearestWhole(std::clamp(ms, 1.0, static_cast<double>(kLongestLoopTime))));
}

std::uint32_t loopRepeats(const Loop& loop, long rate) {
  if (loop.time == kHoldLoop || loop.end <= loop.start || rate <= 0) return 0;
  // The inverse of loopTime: 1000 ms over 11025 frames at 44100 gives 4 repeats. Results below one
  // become 1, because 0 would mean forever.
  const double repeats = loop.time * static_cast<double>(rate) / 1000.0 / (loop.end - loop.start);
  return static_cast<std::uint32_t>(nearestWhole(std::clamp(repeats, 1.0, 4294967295.0)));
}

}  // namespace tovix
