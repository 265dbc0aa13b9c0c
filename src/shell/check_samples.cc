#include "shell/check_samples.h"

#include <algorithm>
#include <array>

#include "transfer/s900_compressed.h"
#include "transfer/sample_header.h"
#include "transfer/sample_layout.h"

namespace tovix {
namespace {

using Block = std::array<std::uint8_t, kBlockSize>;

std::optional<SampleProblem> unreadable(const FileReader& reader, int slot) {
  if (reader.fault() != ChainFault::ReadFailed) return std::nullopt;
  return SampleProblem{SampleProblem::Kind::Unreadable, slot, 0, 0, 0, reader.readStatus()};
}

// The samples the stream completes, up to `counted`; nullopt when a block cannot be read.
std::optional<long> streamWords(const FileEntry& entry, long counted, FileReader& reader) {
  if (!reader.open(entry.start, kS900HeaderBytes)) return std::nullopt;
  long left = entry.length - kS900HeaderBytes;
  S900Expander expander([&](std::uint8_t& byte) { return left-- > 0 && reader.next(byte); });
  long held = 0;
  for (; held < counted; ++held) {
    expander.next();
    if (expander.ranOut()) break;
  }
  if (reader.fault() != ChainFault::None) return std::nullopt;
  return held;
}

}  // namespace

std::optional<SampleProblem> checkSample(const Volume& volume, int slot) {
  using Kind = SampleProblem::Kind;
  if (slot < 0 || slot >= static_cast<int>(volume.entries().size())) return std::nullopt;
  const FileEntry& entry = volume.entry(slot);
  const SampleLayout layout = sampleLayout(entry, volume.kind(), volume.blocks());
  if (!layout.wholeHeader) return SampleProblem{Kind::ShorterThanHeader, slot, 0, 0, layout.header};
  Block block{};
  FileReader reader = volume.reader(block);
  if (!reader.open(entry.start, 0)) return unreadable(reader, slot);
  const long counted = decodeSampleWords(reader.block(), volume.kind());
  // A count past what the file can hold is found without decoding a word of it.
  if (promisesMoreThanHeld(counted, layout.held, layout.coding)) {
    return SampleProblem{Kind::FewerWords, slot, counted, layout.held};
  }
  long held = layout.held;
  if (layout.coding == SampleCoding::S900Compressed) {
    const std::optional<long> decoded = streamWords(entry, counted, reader);
    if (!decoded) return unreadable(reader, slot);
    held = *decoded;
  }
  if (promisesMoreThanHeld(counted, held, layout.coding)) return SampleProblem{Kind::FewerWords, slot, counted, held};
  return std::nullopt;
}

std::vector<SampleProblem> checkSamples(const Volume& volume, const VolumeCheck& chains) {
  std::vector<SampleProblem> problems;
  const int slots = static_cast<int>(volume.entries().size());
  for (int slot = 0; slot < slots; ++slot) {
    if (!volume.entry(slot).isSample()) continue;
    const bool broken = std::any_of(chains.problems.begin(), chains.problems.end(),
                                    [slot](const ChainProblem& p) { return p.slot == slot; });
    if (broken) continue;
    if (const std::optional<SampleProblem> problem = checkSample(volume, slot)) problems.push_back(*problem);
  }
  return problems;
}

}  // namespace tovix
