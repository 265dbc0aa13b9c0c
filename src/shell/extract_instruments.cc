// The programs of an extract as instruments of modern samplers: each program as NAME.sfz and
// NAME.dspreset beside its raw file NAME.P, and the programs that share a MIDI program number,
// which the sampler sounds together, together as one more instrument with a group for each.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "shell/batch_jobs.h"
#include "transfer/program_file.h"
#include "transfer/program_text.h"
#include "transfer/sample_info.h"
#include "volume/find_file.h"

namespace tovix {
namespace {

std::string folded(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::string stemOf(const std::string& file) { return file.substr(0, file.rfind('.')); }

struct ExtractedSound {
  std::string file;
  StereoHalf half = StereoHalf::None;
};

// The sound file each sample of the volume went out as: a stereo pair's halves both as their
// joined file, the left one first.
std::map<int, ExtractedSound> soundFiles(const std::vector<ExtractItem>& plan) {
  std::map<int, ExtractedSound> files;
  for (const ExtractItem& item : plan) {
    files[item.slot] = {item.file, item.partner >= 0 ? StereoHalf::Left : StereoHalf::None};
    if (item.partner >= 0) files[item.partner] = {item.file, StereoHalf::Right};
  }
  return files;
}

}  // namespace

std::vector<InstrumentItem> instrumentPlan(const Volume& volume, const std::vector<ExtractItem>& plan) {
  std::vector<InstrumentItem> instruments;
  std::set<std::string> taken;
  std::map<int, std::vector<int>> byNumber;  // MIDI program number: the programs' slots
  for (const ExtractItem& item : plan) {
    const FileEntry& entry = volume.entry(item.slot);
    if (entry.fileKind() != FileKind::Program) continue;
    instruments.push_back({stemOf(item.file), {item.slot}});
    taken.insert(folded(instruments.back().stem));
    if (volume.kind() == VolumeKind::S900) continue;  // an S900 program has no number
    const ProgramRead read = readProgram(volume, entry);
    if (read.fault == ChainFault::None && read.decoded.fault == ProgramFault::None) {
      byNumber[read.decoded.program.midiProgram].push_back(item.slot);
    }
  }
  for (const auto& [number, slots] : byNumber) {
    if (slots.size() < 2) continue;
    // No name of the disk holds a small letter or '_' (the S900's, whose programs have no number,
    // aside), so this one is no program's.
    char base[32];
    std::snprintf(base, sizeof base, "midi_program_%03d", number);
    std::string stem = base;
    for (int k = 2; taken.count(folded(stem)) != 0; ++k) stem = std::string(base) + "~" + std::to_string(k);
    taken.insert(folded(stem));
    instruments.push_back({stem, slots});
  }
  return instruments;
}

void extractInstruments(const Volume& volume, const std::vector<ExtractItem>& plan, const ExtractFolder& folder,
                        const ExtractRequest& request, Outcome& result) {
  const std::map<int, ExtractedSound> files = soundFiles(plan);
  const SampleNames names(volume.entries());
  const ZoneSampleLookup lookup = [&](const std::string& name) -> std::optional<ZoneSample> {
    const std::optional<int> slot = names.find(name);
    if (!slot) return std::nullopt;
    const auto file = files.find(*slot);
    if (file == files.end()) return std::nullopt;
    const SampleInfoRead read = readSampleInfo(volume, volume.entry(*slot));
    if (read.fault != ChainFault::None || !read.info.layout.wholeHeader) return std::nullopt;
    return ZoneSample{file->second.file, read.info.instrument, read.info.layout.held, file->second.half};
  };
  std::map<int, RegionGroup> groups;  // of each program that decodes
  for (const InstrumentItem& instrument : instrumentPlan(volume, plan)) {
    std::vector<RegionGroup> parts;
    for (const int slot : instrument.programs) {
      if (groups.count(slot) == 0) {
        const ProgramRead read = readProgram(volume, volume.entry(slot));
        // A program that does not read is still written raw; --check and the listing say why.
        if (read.fault != ChainFault::None || read.decoded.fault != ProgramFault::None) continue;
        groups[slot] = programRegions(read.decoded.program, lookup);
      }
      parts.push_back(groups[slot]);
    }
    if (parts.empty()) continue;
    for (const auto& [extension, text] : {std::pair{".sfz", sfzText(parts)}, std::pair{".dspreset", decentSamplerText(parts)}}) {
      const Outcome written = writeExtractText(folder, instrument.stem + extension, text, request);
      result.written.insert(result.written.end(), written.written.begin(), written.written.end());
      result.failures.insert(result.failures.end(), written.failures.begin(), written.failures.end());
    }
  }
}

}  // namespace tovix
