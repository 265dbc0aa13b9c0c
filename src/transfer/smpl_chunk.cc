#include "transfer/smpl_chunk.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/little_endian.h"

namespace tovix {
namespace {

constexpr int kHeadBytes = 36;  // before the loops
constexpr int kLoopBytes = 24;

std::uint32_t loopType(LoopKind kind) { return kind == LoopKind::Alternating ? 1 : kind == LoopKind::Backward ? 2 : 0; }

// The fields are unsigned 32-bit numbers; putLe stores the low 32 bits of a signed one.
void put32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> smplChunk(const Instrument& instrument, long rate, long frames) {
  std::vector<Loop> loops;
  if (instrument.loopsPlay()) {
    for (const Loop& loop : instrument.loops) {
      if (loop.start < loop.end && loop.end <= static_cast<unsigned long>(std::max(frames, 0L))) loops.push_back(loop);
    }
  }
  if (loops.empty() && instrument.root == kDefaultRoot && instrument.tuneIn256ths == 0) return {};

  const std::size_t body = kHeadBytes + kLoopBytes * loops.size();
  std::vector<std::uint8_t> chunk(8 + body);
  const std::span<std::uint8_t> c(chunk);
  std::copy_n("smpl", 4, chunk.begin());
  put32(c, 4, static_cast<std::uint32_t>(body));
  // Bytes 8-15: manufacturer and product, 0 for none.
  put32(c, 16, rate > 0 ? static_cast<std::uint32_t>(1'000'000'000L / rate) : 0);  // ns a frame
  // A sample raised by t as it plays at key r has its own pitch t below r: the unity note and
  // the fraction of a semitone above it, in 1/2^32, which holds 1/256 semitone exactly.
  const long pitch = std::clamp(256L * instrument.root - instrument.tuneIn256ths, 0L, 127L * 256 + 255);
  put32(c, 20, static_cast<std::uint32_t>(pitch / 256));
  put32(c, 24, static_cast<std::uint32_t>(pitch % 256) << 24);
  // Bytes 28-35: no SMPTE format or offset.
  put32(c, 36, static_cast<std::uint32_t>(loops.size()));
  // Bytes 40-43: no sampler data.
  for (std::size_t i = 0; i < loops.size(); ++i) {
    const Loop& loop = loops[i];
    const std::size_t at = 8 + kHeadBytes + kLoopBytes * i;
    put32(c, at, static_cast<std::uint32_t>(i));  // cue point id
    put32(c, at + 4, loopType(loop.kind));
    put32(c, at + 8, loop.start);
    put32(c, at + 12, loop.end - 1);  // the chunk names the loop's last frame
    put32(c, at + 16, static_cast<std::uint32_t>(loop.fine) << 16);
    put32(c, at + 20, loopRepeats(loop, rate));
  }
  return chunk;
}

}  // namespace tovix
