#include "shell/check_samples.h"

#include <algorithm>

#include "transfer/sample_data.h"
#include "transfer/sample_info.h"

namespace tovix {
namespace {

std::optional<SampleProblem> unreadable(ChainFault fault, Status status, int slot) {
  if (fault != ChainFault::ReadFailed) return std::nullopt;
  return SampleProblem{SampleProblem::Kind::Unreadable, slot, 0, 0, 0, status};
}

}  // namespace

std::optional<SampleProblem> checkSample(const Volume& volume, int slot) {
  using Kind = SampleProblem::Kind;
  if (slot < 0 || slot >= static_cast<int>(volume.entries().size())) return std::nullopt;
  const FileEntry& entry = volume.entry(slot);
  const SampleInfoRead read = readSampleInfo(volume, entry);
  const SampleInfo& info = read.info;
  if (!info.layout.wholeHeader) return SampleProblem{Kind::ShorterThanHeader, slot, 0, 0, info.layout.header};
  if (read.fault != ChainFault::None) return unreadable(read.fault, read.status, slot);
  // A count past what the file can hold is found without decoding a word of it.
  if (info.promisesMore()) return SampleProblem{Kind::FewerWords, slot, info.counted, info.layout.held};
  if (info.layout.coding != SampleCoding::S900Compressed) return std::nullopt;
  ByteOut counted;  // the words are only counted
  const WordsRead words = readSampleWords(volume, entry, info, counted);
  if (words.fault != ChainFault::None) return unreadable(words.fault, words.status, slot);
  if (promisesMoreThanHeld(info.counted, words.words, info.layout.coding)) {
    return SampleProblem{Kind::FewerWords, slot, info.counted, words.words};
  }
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
