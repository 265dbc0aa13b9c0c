/*
 * Measures a volume's samples against their headers and looks up the sample names its programs
 * use. Both volume-wide passes walk the slots in order and pass over a slot that has an entry in
 * the chain check's problems, so that check has to run first. The sample pass hands each remaining
 * sample to the single-slot check, which compares lengths and decodes only compressed S900 data.
 */
#include "shell/check_samples.h"

#include <algorithm>
#include <optional>

#include "transfer/sample_data.h"
#include "transfer/program_file.h"
#include "transfer/sample_info.h"
#include "volume/find_file.h"

namespace tovix {
namespace {

// Turns only a failed read into a problem. Any other chain fault gives nothing, since the volume
// check reports those, so an empty result here does not mean the sample was measured.
std::optional<SampleProblem> unreadable(ChainFault fault, Status status, int slot) {
  if (fault != ChainFault::ReadFailed) return std::nullopt;
  return SampleProblem{SampleProblem::Kind::Unreadable, slot, 0, 0, 0, status};
}

}  // namespace

std::optional<SampleProblem> checkSample(const Volume& volume, int slot) {
  using Kind = SampleProblem::Kind;
  // A slot out of range gives the same empty result as a sample with nothing wrong.
  if (slot < 0 || slot >= static_cast<int>(volume.entries().size())) return std::nullopt;
  const FileEntry& entry = volume.entry(slot);
  const SampleInfoRead read = readSampleInfo(volume, entry);
  const SampleInfo& info = read.info;
  if (!info.layout.wholeHeader) return SampleProblem{Kind::ShorterThanHeader, slot, 0, 0, info.layout.header};
  if (read.fault != ChainFault::None) return unreadable(read.fault, read.status, slot);
  // A count past what the file can hold is found without decoding a word of it.
  if (info.promisesMore()) return SampleProblem{Kind::FewerWords, slot, info.counted, info.layout.held};
  // For the other codings the count was already settled from the layout. How many words a
  // compressed stream holds shows only once it is decoded.
  if (info.layout.coding != SampleCoding::S900Compressed) return std::nullopt;
  ByteOut counted;  // the words are only counted
  const WordsRead words = readSampleWords(volume, entry, info, counted);
  if (words.fault != ChainFault::None) return unreadable(words.fault, words.status, slot);
  if (promisesMoreThanHeld(info.counted, words.words, info.layout.coding)) {
    return SampleProblem{Kind::FewerWords, slot, info.counted, words.words};
  }
  return std::nullopt;
}

bool holdsSample(const Volume& volume, const std::string& name) { return findSampleByName(volume, name).has_value(); }

std::vector<ProgramProblem> checkPrograms(const Volume& volume, const VolumeCheck& chains) {
  std::vector<ProgramProblem> problems;
  // Built at most once, at the first program with an unbroken chain, then shared by all later
  // ones.
  std::optional<SampleNames> names;  // the volume's samples by name, once there is a program
  const int slots = static_cast<int>(volume.entries().size());
  for (int slot = 0; slot < slots; ++slot) {
    if (volume.entry(slot).fileKind() != FileKind::Program) continue;
    const bool broken = std::any_of(chains.problems.begin(), chains.problems.end(),
                                    [slot](const ChainProblem& p) { return p.slot == slot; });
    if (broken) continue;
    // A file of a program's type that does not decode as one is left to the listing, which
    // says why: other tools keep any bytes under that type.
    const ProgramRead read = readProgram(volume, volume.entry(slot));
    const std::vector<Keygroup>& keygroups = read.decoded.program.keygroups;
    // Reused for every zone of this program: the slot stays, the other fields are overwritten
    // before each push_back copies it.
    ProgramProblem problem;
    problem.slot = slot;
    if (!names) names.emplace(volume.entries());
    for (std::size_t k = 0; k < keygroups.size(); ++k) {
      for (std::size_t z = 0; z < keygroups[k].zones.size(); ++z) {
        const VelocityZone& zone = keygroups[k].zones[z];
        // Blank zones name no sample to look for. A missing name used by two zones is reported
        // twice, so each zone can be found; the second zone of the first keygroup is keygroup 0,
        // zone 1.
        if (zone.blank || names->find(zone.sample)) continue;
        problem.keygroup = static_cast<int>(k);
        problem.zone = static_cast<int>(z);
        problem.sample = zone.sample;
        problems.push_back(problem);
      }
    }
  }
  return problems;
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
