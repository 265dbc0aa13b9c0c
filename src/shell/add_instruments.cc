#include "shell/add_instruments.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "shell/instrument_files.h"
#include "shell/jobs.h"
#include "shell/sample_options.h"
#include "transfer/dspreset_reader.h"
#include "transfer/program_build.h"
#include "transfer/program_scaling.h"
#include "transfer/sfz_reader.h"
#include "volume/find_file.h"

namespace tovix {
namespace {

// An instrument's text, or a raw file, past this is no file of one program.
constexpr std::uint64_t kLongestInput = 16 * 1024 * 1024;

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string extensionOf(const std::string& file) {
  const std::string name = file.substr(file.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

Outcome refused(const std::string& file, const std::string& why) {
  return {OutcomeCode::ProgramRefused, status::kOk, file, 0, why};
}

// The stored name of a file, without the blanks that fill it out.
std::string storedName(const std::string& name, VolumeKind kind) {
  std::string stored = storedSampleNames(name, 1, kind).front();
  stored.erase(stored.find_last_not_of(' ') + 1);
  return stored;
}

ProgramKind programKindOf(VolumeKind kind) {
  if (kind == VolumeKind::S900) return ProgramKind::S900;
  return kind == VolumeKind::S3000 ? ProgramKind::S3000 : ProgramKind::S1000;
}

const char* kindText(ProgramKind kind) {
  switch (kind) {
    case ProgramKind::S900: return "S900";
    case ProgramKind::S3000: return "S3000";
    default: return "S1000";
  }
}

// The kinds of program the bytes can be: those whose header counts keygroups that make exactly
// the file's length (and, of an S1000 or S3000 one, whose first block is the common block).
std::vector<ProgramKind> programKindsOf(const std::vector<std::uint8_t>& bytes) {
  std::vector<ProgramKind> kinds;
  for (const ProgramKind kind : {ProgramKind::S1000, ProgramKind::S3000, ProgramKind::S900}) {
    const ProgramDecoded d = decodeProgram(bytes, kind);
    if (d.fault != ProgramFault::None || d.needed != d.length) continue;
    if (kind != ProgramKind::S900 && d.program.blockId != 1) continue;
    kinds.push_back(kind);
  }
  return kinds;
}

// The type byte of a file of type letter `letter` on a volume of this kind.
std::uint8_t typeByteOf(std::uint8_t letter, VolumeKind kind) {
  switch (kind) {
    case VolumeKind::S1000: return static_cast<std::uint8_t>(letter + 0x20);
    case VolumeKind::S3000: return static_cast<std::uint8_t>(letter + 0xA0);
    default: return letter;
  }
}

// The velocity marks of file names, softest first.
int layerOf(const std::string& token) {
  static const std::map<std::string, int> kMarks = {{"v1", 1}, {"v2", 2}, {"v3", 3}, {"v4", 4}, {"ppp", 1}, {"pp", 2},
                                                    {"p", 3}, {"mp", 4}, {"mf", 5}, {"f", 6}, {"ff", 7}, {"fff", 8}};
  const auto at = kMarks.find(lowered(token));
  return at == kMarks.end() ? 0 : at->second;
}

// Whether the first loop of the sound file that lies within its frames runs from `start` to
// `end` (one past its last frame): the loop an extract writes into the instrument beside it.
bool firstLoopOfFile(const SoundInput& input, long start, long end) {
  if (!input.sound.instrument) return false;
  const long frames = input.sound.len / 2;
  for (const Loop& loop : input.sound.instrument->loops) {
    if (loop.start < loop.end && loop.end <= static_cast<unsigned long>(std::max(frames, 0L))) {
      return static_cast<long>(loop.start) == start && static_cast<long>(loop.end) == end;
    }
  }
  return false;
}

// The number NNN of a file named midi_program_NNN, as an extract names the instrument of the
// programs that share MIDI program NNN; none for any other name.
std::optional<int> sharedProgramNumber(const std::string& stem) {
  const std::string prefix = "midi_program_";
  if (stem.size() != prefix.size() + 3 || stem.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::string digits = stem.substr(prefix.size());
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
    return std::nullopt;
  }
  const int number = std::stoi(digits);
  return number <= 127 ? std::optional(number) : std::nullopt;
}

// A sample's tuning as the header of this kind will hold it: an S900 keeps 1/16 semitones, the
// S1000 and S3000 -50 to +50 semitones.
int headerTune(int units, VolumeKind kind) {
  if (kind == VolumeKind::S900) return s900TuneUnits(s900Sixteenths(units));
  return std::clamp(units, -50 * kTuneUnitsPerSemitone, 50 * kTuneUnitsPerSemitone + kTuneUnitsPerSemitone - 1);
}

}  // namespace

AddedKind addedKindOf(const std::string& file) {
  const std::string extension = lowered(extensionOf(file));
  if (extension == "sfz" || extension == "dspreset") return AddedKind::Instrument;
  if (extension.size() == 1 && std::isalpha(static_cast<unsigned char>(extension[0])) != 0) return AddedKind::Raw;
  return AddedKind::Sound;
}

NameNote noteInName(const std::string& file) {
  std::string stem = file.substr(file.rfind('/') + 1);
  if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
  // A note's letter, with its sharp or flat: a minus after it and before a digit is the sign of
  // its octave (C-1, Db-2), not a separator.
  const auto noteHead = [](const std::string& t) {
    const char letter = t.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    return letter >= 'A' && letter <= 'G' && (t.size() == 1 || (t.size() == 2 && (t[1] == '#' || t[1] == 'b')));
  };
  std::vector<std::string> tokens;
  std::string token;
  const std::string text = stem + " ";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '-' && noteHead(token) && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0) {
      token.push_back(c);
    } else if (c == ' ' || c == '_' || c == '-' || c == '.') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token.push_back(c);
    }
  }
  NameNote note;
  for (auto t = tokens.rbegin(); t != tokens.rend(); ++t) {
    if (note.layer == 0 && layerOf(*t) != 0) {
      note.layer = layerOf(*t);
      continue;
    }
    if (note.key) continue;
    const bool digits = std::all_of(t->begin(), t->end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    const bool named = t->size() >= 2 && std::isalpha(static_cast<unsigned char>((*t)[0])) != 0 &&
                       std::isdigit(static_cast<unsigned char>(t->back())) != 0;
    if ((digits && t->size() <= 3) || named) note.key = parseNote(*t);
  }
  return note;
}

std::optional<Outcome> readInstrument(const std::string& file, AddInputs& inputs) {
  std::string why;
  const std::optional<std::vector<std::uint8_t>> bytes = readRegularFile(file, kLongestInput, why);
  if (!bytes) return refused(file, why);
  const std::string text(bytes->begin(), bytes->end());
  const std::string folder = folderOf(file);
  InstrumentText read;
  if (lowered(extensionOf(file)) == "sfz") {
    const IncludeReader include = [&folder](const std::string& path, std::string& whyNot) -> std::optional<std::string> {
      const std::optional<std::string> within = pathWithin(folder, path, whyNot);
      if (!within) return std::nullopt;
      const std::optional<std::vector<std::uint8_t>> included = readRegularFile(*within, kLongestInput, whyNot);
      if (!included) return std::nullopt;
      return std::string(included->begin(), included->end());
    };
    read = readSfz(file, text, include);
  } else {
    read = readDspreset(file, text);
  }
  if (!read.error.empty()) return refused(file, read.error);
  if (read.regions.empty()) return refused(file, file + ": holds no region that plays a sample");

  // One program, named after the file; or, of the programs of one MIDI program number an
  // extract writes together, one for each group's name, each on that number.
  std::vector<ProgramInput> programs;
  std::map<std::string, std::size_t> byLabel;
  const std::optional<int> shared = sharedProgramNumber(sampleNameOf(file));
  const auto programFor = [&](const InstrumentZone& region) -> ProgramInput& {
    const std::string name = shared && !region.label.empty() ? region.label : sampleNameOf(file);
    const auto [at, added] = byLabel.emplace(name, programs.size());
    if (added) {
      ProgramInput& program = programs.emplace_back();
      program.file = file;
      program.name = name;
      program.wholeTunings = true;
      if (shared) program.midiProgram = *shared;
    }
    return programs[at->second];
  };
  std::map<std::string, std::size_t> byPath;
  for (const InstrumentZone& region : read.regions) {
    const std::optional<std::string> path = pathWithin(folder, region.sample, why);
    if (!path) return refused(file, region.where + ": sample " + why);
    auto [at, added] = byPath.emplace(*path, inputs.files.size());
    if (added) {
      SoundInput input = readAddedSound(*path, inputs.longSamples);
      if (!input.read.read()) return refused(file, region.where + ": sample " + *path + ": " + input.read.reason);
      // The region that first plays a sample gives its header the key of its own pitch and the
      // loop, which stands for the file's loops unless it is the first of them that plays.
      input.root = region.keycenter;
      if (region.loopStart && !firstLoopOfFile(input, *region.loopStart, *region.loopEnd + 1)) {
        input.loop = FrameRange{*region.loopStart, *region.loopEnd + 1};
      }
      inputs.hold(std::move(input));
    }
    ProgramInput& program = programFor(region);
    program.regions.push_back(region);
    program.sampleOf.push_back(at->second);
  }
  programs.front().ignored = read.ignored;  // said once for the file
  for (ProgramInput& program : programs) inputs.programs.push_back(std::move(program));
  return std::nullopt;
}

std::optional<Outcome> readRaw(const std::string& file, AddInputs& inputs) {
  std::string why;
  std::optional<std::vector<std::uint8_t>> bytes = readRegularFile(file, kLongestInput, why);
  if (!bytes) return refused(file, why);
  RawInput raw;
  raw.file = file;
  raw.name = sampleNameOf(file);
  raw.letter = static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(extensionOf(file)[0])));
  if (raw.letter == kSampleLetter) {
    return refused(file, file + ": a raw sample goes back as the sound file --extract writes of it");
  }
  raw.bytes = std::move(*bytes);
  inputs.raws.push_back(std::move(raw));
  return std::nullopt;
}

std::optional<Outcome> programOfSounds(const std::string& name, const std::vector<std::size_t>& sounds, AddInputs& inputs) {
  if (sounds.empty()) return refused(name, "--program " + name + ": no sound file given to make it of");
  struct Layer {
    std::size_t input;
    int layer;
  };
  std::map<int, std::vector<Layer>> byRoot;
  for (const std::size_t i : sounds) {
    SoundInput& input = inputs.files[i];
    const NameNote note = noteInName(input.file);
    std::optional<int> root = note.key;
    if (input.read.read() && input.sound.instrument) root = input.sound.instrument->root;  // its smpl chunk
    if (!root) {
      return refused(input.file, input.file + ": tells no root note: no smpl chunk, and no note name (C3 is key 60) "
                                              "or MIDI number in its name");
    }
    input.root = *root;
    byRoot[*root].push_back({i, note.layer});
  }
  ProgramInput program;
  program.file = name;
  program.name = name;
  std::vector<int> roots;
  for (const auto& [root, files] : byRoot) roots.push_back(root);
  for (std::size_t r = 0; r < roots.size(); ++r) {
    std::vector<Layer>& layers = byRoot[roots[r]];
    std::stable_sort(layers.begin(), layers.end(), [](const Layer& a, const Layer& b) { return a.layer < b.layer; });
    for (std::size_t l = 1; l < layers.size(); ++l) {
      if (layers[l].layer == layers[l - 1].layer) {
        return refused(inputs.files[layers[l].input].file,
                       inputs.files[layers[l - 1].input].file + " and " + inputs.files[layers[l].input].file +
                           " have one root note (" + std::to_string(roots[r]) + ") and no velocity marks (_v1 to _v4, pp to ff) "
                           "that tell them apart");
      }
    }
    // Every key plays the sample of the nearest root; the outer ones reach the ends of the keyboard.
    const int low = r == 0 ? 0 : (roots[r - 1] + roots[r]) / 2 + 1;
    const int high = r + 1 == roots.size() ? 127 : (roots[r] + roots[r + 1]) / 2;
    const int count = static_cast<int>(layers.size());
    for (int l = 0; l < count; ++l) {
      InstrumentZone region;
      region.sample = inputs.files[layers[static_cast<std::size_t>(l)].input].file;
      region.where = region.sample;
      region.keyLow = low;
      region.keyHigh = high;
      region.velocityLow = 128 * l / count;
      region.velocityHigh = 128 * (l + 1) / count - 1;
      region.keycenter = roots[r];
      region.decibels = loudnessDecibels(80);  // the loudness of a new program: no offset
      program.regions.push_back(region);
      program.sampleOf.push_back(layers[static_cast<std::size_t>(l)].input);
    }
  }
  inputs.programs.push_back(std::move(program));
  return std::nullopt;
}

std::optional<Outcome> otherFiles(const Volume& volume, const AddInputs& inputs, std::vector<OtherFile>& files) {
  const VolumeKind kind = volume.kind();
  const ProgramKind ownKind = programKindOf(kind);
  for (const ProgramInput& input : inputs.programs) {
    std::vector<RegionSample> samples;
    for (const std::size_t i : input.sampleOf) {
      const SoundInput& sound = inputs.files[i];
      RegionSample sample;
      for (std::string half : storedSampleNames(sampleNameOf(sound.file), sound.sound.channels, kind)) {
        half.erase(half.find_last_not_of(' ') + 1);
        sample.names.push_back(half);
      }
      sample.root = sound.root.value_or(sound.sound.instrument ? sound.sound.instrument->root : 60);
      if (input.wholeTunings && sound.sound.instrument) sample.tuneIn256ths = headerTune(sound.sound.instrument->tuneIn256ths, kind);
      samples.push_back(sample);
    }
    const std::string name = storedName(input.name, kind);
    BuiltProgram built = buildProgram(input.regions, samples, ownKind, name);
    if (!built.error.empty()) return refused(input.file, input.file + ": " + built.error);
    if (input.midiProgram && ownKind != ProgramKind::S900) built.program.midiProgram = *input.midiProgram;
    files.push_back({input.file, name, ownKind == ProgramKind::S900 ? kProgramLetter
                                       : ownKind == ProgramKind::S3000 ? kS3000ProgramType : kS1000ProgramType,
                     encodeProgram(built.program)});
  }
  for (const RawInput& raw : inputs.raws) {
    OtherFile file{raw.file, storedName(raw.name, kind), typeByteOf(raw.letter, kind), raw.bytes};
    if (raw.letter == kProgramLetter) {
      const std::vector<ProgramKind> kinds = programKindsOf(raw.bytes);
      if (kinds.empty()) {
        return refused(raw.file, raw.file + ": no program of any kind: its " + std::to_string(raw.bytes.size()) +
                                     " bytes are not what its count of keygroups makes");
      }
      const bool own = std::find(kinds.begin(), kinds.end(), ownKind) != kinds.end();
      const bool s1000OnS3000 = kind == VolumeKind::S3000 &&
                                std::find(kinds.begin(), kinds.end(), ProgramKind::S1000) != kinds.end();
      if (!own && !s1000OnS3000) {
        return refused(raw.file, raw.file + ": an " + kindText(kinds.front()) + " program, and an " + kindName(kind) +
                                     " volume takes " + (kind == VolumeKind::S3000 ? "S1000 and S3000" : kindName(kind)) +
                                     " programs only");
      }
      if (!own) file.typeByte = kS1000ProgramType;
      if (ownKind == ProgramKind::S3000 && own) file.typeByte = kS3000ProgramType;
    }
    files.push_back(std::move(file));
  }
  return std::nullopt;
}

}  // namespace tovix
