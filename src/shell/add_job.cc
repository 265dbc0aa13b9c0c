#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <span>

#include "shell/add_instruments.h"
#include "shell/batch_jobs.h"
#include "shell/jobs.h"
#include "transfer/sample_data.h"
#include "transfer/sample_header.h"
#include "transfer/sound_file.h"
#include "volume/check_volume.h"
#include "volume/find_file.h"
#include "volume/partition_header.h"

namespace tovix {
namespace {

// What a folder's sound files are told by; anything else in it (a listing, raw files) is not
// taken.
bool soundFileName(const std::string& name) {
  static const char* const kExtensions[] = {"wav", "wave", "aif", "aiff", "aifc", "flac", "ogg", "oga",
                                            "opus", "caf", "w64", "rf64", "au", "snd", "mp3"};
  const std::size_t dot = name.rfind('.');
  if (name.empty() || name[0] == '.' || dot == std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(std::begin(kExtensions), std::end(kExtensions), extension) != std::end(kExtensions);
}

// The sound files and raw files of `folder` in name order, or the outcome of a folder that
// cannot be read, which names it. An entry that is no regular file (a FIFO, a folder) is left
// out, as are names of other kinds (a listing, and the SFZ files and presets an extract writes
// beside the raw programs they would repeat); none is opened here. A folder without such files
// gives none: the extract of an empty volume makes an empty volume again.
std::optional<Outcome> folderFiles(const std::string& folder, std::vector<std::string>& files) {
  namespace fs = std::filesystem;
  const auto refused = [&folder](const std::string& why) {
    return Outcome{OutcomeCode::SoundUnreadable, status::kOk, folder, 0, why};
  };
  std::error_code error;
  fs::directory_iterator item(folder, error);
  std::vector<std::string> names;
  for (; !error && item != fs::directory_iterator(); item.increment(error)) {
    const std::string name = item->path().filename().string();
    const bool raw = name[0] != '.' && addedKindOf(name) == AddedKind::Raw;
    if (!soundFileName(name) && !raw) continue;
    std::error_code kind;
    if (item->is_regular_file(kind)) {
      names.push_back(name);
    } else if (kind && kind != std::errc::no_such_file_or_directory) {
      return refused(folder + ": " + kind.message());  // the folder's entries cannot be looked at
    }
  }
  if (error) return refused(folder + ": " + error.message());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) files.push_back(folder.back() == '/' ? folder + name : folder + "/" + name);
  return std::nullopt;
}

std::optional<Outcome> refusedSound(const SoundRead& read, const std::string& file, const SoundFile& sound) {
  const std::string why = file + ": " + read.reason;
  switch (read.outcome) {
    case SoundRead::Outcome::Read: return std::nullopt;
    case SoundRead::Outcome::NotMono: return Outcome{OutcomeCode::NotMono, status::kOk, file, 0, why};
    case SoundRead::Outcome::RateTooHigh: return Outcome{OutcomeCode::RateTooHigh, status::kOk, file, sound.fs, why};
    default: return Outcome{OutcomeCode::SoundUnreadable, status::kOk, file, 0, why};
  }
}

// A stored name as find_file compares it: without the blanks that fill it out, either case.
std::string nameKey(const std::string& name, VolumeKind kind) {
  std::string key = storedSampleNames(name, 1, kind).front();
  key.erase(key.find_last_not_of(' ') + 1);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// What the files read may hold in memory before the rest are set aside: little beside the
// libraries that read sound files, on a job of any size.
constexpr long kSamplesInMemory = 512 * 1024;
// The samples the largest volume holds, a whole partition of a hard disk: beyond them an --add
// cannot fit, and the files are only counted.
constexpr long kMostSamplesHeld = long{kPartitionMapEntries} * kHardDiskBlockBytes / 2;

struct Planned {
  const SoundInput* input;
  std::string name;
  long blocks = 0;
};

}  // namespace

std::string sampleNameOf(const std::string& file) {
  std::string name = file.substr(file.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

AddInputs readAddInputs(const std::vector<std::string>& given, const std::string& program) {
  AddInputs inputs;
  std::vector<std::string> files;
  for (const std::string& path : given) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
      files.push_back(path);
    } else if (std::optional<Outcome> refused = folderFiles(path, files)) {
      inputs.refused = std::move(refused);
      return inputs;
    }
  }
  std::vector<std::size_t> sounds;  // the sound files given, which --program makes a program of
  for (const std::string& file : files) {
    std::optional<Outcome> refused;
    switch (addedKindOf(file)) {
      case AddedKind::Instrument: refused = readInstrument(file, inputs); break;
      case AddedKind::Raw: refused = readRaw(file, inputs); break;
      case AddedKind::Sound:
        sounds.push_back(inputs.files.size());
        inputs.hold(readSoundInput(file));
        break;
    }
    if (refused) {
      inputs.refused = std::move(refused);
      return inputs;
    }
  }
  if (!program.empty()) {
    if (std::optional<Outcome> refused = programOfSounds(program, sounds, inputs)) {
      inputs.refused = std::move(refused);
      return inputs;
    }
  }
  return inputs;
}

void AddInputs::hold(SoundInput input) {
  std::vector<std::int16_t>& left = input.sound.samples;
  std::vector<std::int16_t>& right = input.sound.right;
  const auto samples = static_cast<long>(left.size() + right.size());
  const auto release = [&left, &right] {
    std::vector<std::int16_t>().swap(left);
    std::vector<std::int16_t>().swap(right);
  };
  if (held_ + samples > kMostSamplesHeld) {
    release();
    input.kept = false;
  } else if (inMemory_ + samples > kSamplesInMemory) {
    const std::optional<std::uint64_t> at = spool_->put(std::as_bytes(std::span(left)));
    if (at && spool_->put(std::as_bytes(std::span(right)))) {
      input.spooled = SoundInput::Spooled{*at, left.size(), right.size()};
      release();
    }
  }
  if (input.kept && !input.spooled) inMemory_ += samples;
  held_ += samples;
  files.push_back(std::move(input));
}

bool AddInputs::samplesOf(const SoundInput& input, SoundInput& whole, std::string& why) const {
  if (!input.spooled) return true;
  whole = input;
  const SoundInput::Spooled& place = *input.spooled;
  whole.spooled.reset();
  whole.sound.samples.resize(place.samples);
  whole.sound.right.resize(place.right);
  const std::uint64_t right = place.at + place.samples * sizeof(std::int16_t);
  if (spool_->get(place.at, std::as_writable_bytes(std::span(whole.sound.samples))) &&
      spool_->get(right, std::as_writable_bytes(std::span(whole.sound.right)))) {
    return true;
  }
  why = input.file + ": its samples, set aside in a temporary file, cannot be read back";
  return false;
}

Outcome addSamples(Volume& volume, const AddRequest& request, const Progress& progress) {
  if (!volume.readWhole()) return {OutcomeCode::VolumeNotReadWhole};
  if (!checkVolume(volume).consistent()) return {OutcomeCode::VolumeDamaged};
  if (std::optional<Outcome> linked = linkedAcrossVolumes(volume, {}, true)) return *linked;
  AddInputs own;
  if (request.inputs == nullptr) own = readAddInputs(request.files, request.program);
  const AddInputs& inputs = request.inputs != nullptr ? *request.inputs : own;
  if (inputs.refused) return *inputs.refused;

  const VolumeKind kind = volume.kind();
  std::vector<Planned> plan;
  std::map<std::string, std::string> byName;  // name key: the file that takes it
  long blocksNeeded = 0;
  long blocksFreed = 0;
  long newSlots = 0;
  bool replacing = false;
  for (const SoundInput& input : inputs.files) {
    const std::string& file = input.file;
    const SoundFile& sound = input.sound;
    if (std::optional<Outcome> refused = refusedSound(input.read, file, sound)) return *refused;
    const long frames = sound.len / 2;
    if (const std::string outside = sound.instrument ? loopOutside(*sound.instrument, frames) : ""; !outside.empty()) {
      return loopOutsideOutcome(file, outside, frames);
    }
    const std::string name = sampleNameOf(file);
    const std::vector<std::string> names = storedSampleNames(name, sound.channels, kind);
    for (const std::string& one : names) {
      const std::string key = nameKey(one, kind);
      if (const auto [at, added] = byName.emplace(key, file); !added) {
        return {OutcomeCode::NameTwice, status::kOk, key, 0, at->second + " and " + file + " give one sample name"};
      }
      if (const std::optional<int> replaced = findSampleByName(volume, one)) {
        if (std::optional<Outcome> linked = linkedAcrossVolumes(volume, {*replaced}, false)) return *linked;
        blocksFreed += volume.blocksFreedForNewFiles(*replaced);
        replacing = true;
      } else {
        ++newSlots;
      }
    }
    const long blocks = static_cast<long>(names.size()) * volume.blocksFor(headerBytes(kind) + sampleDataBytes(sound, kind));
    plan.push_back({&input, name, blocks});
    blocksNeeded += blocks;
  }
  // The programs made and the raw files, each replacing the file of its name and type.
  std::vector<OtherFile> others;
  if (std::optional<Outcome> refused = otherFiles(volume, inputs, others)) return *refused;
  std::vector<std::optional<int>> replacedOthers;
  std::map<std::pair<std::string, int>, std::string> otherNames;
  for (const OtherFile& other : others) {
    const std::uint8_t letter = typeLetter(other.typeByte, kind);
    const std::string key = nameKey(other.name, kind);
    if (const auto [at, added] = otherNames.emplace(std::pair{key, letter}, other.file); !added) {
      return {OutcomeCode::NameTwice, status::kOk, key, 0, at->second + " and " + other.file + " give one file name"};
    }
    std::optional<int> replaced;
    for (const int slot : findAllByName(volume, other.name)) {
      if (volume.entry(slot).typeLetter == letter) replaced = slot;
    }
    if (replaced) {
      if (std::optional<Outcome> linked = linkedAcrossVolumes(volume, {*replaced}, false)) return *linked;
      blocksFreed += volume.blocksFreedForNewFiles(*replaced);
      replacing = true;
    } else {
      ++newSlots;
    }
    replacedOthers.push_back(replaced);
    blocksNeeded += volume.blocksFor(static_cast<long>(other.bytes.size()));
  }
  const long freeSlots = std::count_if(volume.entries().begin(), volume.entries().end(),
                                       [](const FileEntry& entry) { return !entry.holdsFile(); });
  if (newSlots > freeSlots) return {OutcomeCode::BatchNoSlots, status::kOk, {}, newSlots - freeSlots};
  const long blockBytes = volume.layout().blockBytes;
  const long freeBlocks = volume.usableBytes() / blockBytes + blocksFreed;
  if (blocksNeeded > freeBlocks) {
    Outcome full{OutcomeCode::BatchNoRoom, status::kOk, {}, (blocksNeeded - freeBlocks) * blockBytes};
    if (replacing && volume.keepsFreedBlocks()) {
      full.reason = "written in place, the disk keeps the files they replace whole until the new ones are in";
    }
    return full;
  }

  // Nothing reaches the directory until the one commit: a file that fails now leaves the
  // volume as it was.
  const Progress quiet = [](const ProgressNote&) {};
  Outcome result{OutcomeCode::SamplesAdded};
  long done = 0;
  long programs = 0;
  long otherKinds = 0;
  for (const Planned& item : plan) {
    progress({Step::BlocksDone, done, blocksNeeded});
    ImportRequest one;
    one.file = item.input->file;
    one.name = item.name;
    one.commit = false;
    // Samples only counted are read again: the room counted above never lets it come to that.
    SoundInput restored;
    std::string why;
    if (!inputs.samplesOf(*item.input, restored, why)) return {OutcomeCode::SoundUnreadable, status::kOk, item.input->file, 0, why};
    const SoundInput* input = item.input->spooled ? &restored : item.input;
    one.input = input->kept ? input : nullptr;
    one.root = item.input->root;
    one.loop = item.input->loop;
    const Outcome imported = importSample(volume, one, quiet);
    if (imported.code != OutcomeCode::SampleCopied) return imported;
    result.written.insert(result.written.end(), imported.written.begin(), imported.written.end());
    result.notes.insert(result.notes.end(), imported.notes.begin(), imported.notes.end());
    done += item.blocks;
  }
  for (std::size_t i = 0; i < others.size(); ++i) {
    progress({Step::BlocksDone, done, blocksNeeded});
    const OtherFile& other = others[i];
    int slot = -1;
    if (replacedOthers[i]) {
      slot = *replacedOthers[i];
      volume.releaseChain(slot);
    } else if (const std::optional<int> free = volume.firstFreeSlot()) {
      slot = *free;
    } else {
      return {OutcomeCode::DirectoryFull};
    }
    FileEntry entry;
    std::fill_n(entry.name.begin(), kNameChars, ' ');
    std::copy(other.name.begin(), other.name.end(), entry.name.begin());
    entry.name[kNameChars] = 0;
    entry.typeByte = other.typeByte;
    entry.typeLetter = typeLetter(other.typeByte, kind);
    entry.length = static_cast<std::int32_t>(other.bytes.size());
    FileWriter writer = volume.writeFile(slot, entry);
    if (writer.put(other.bytes) < 0 || !writer.finish()) return {OutcomeCode::WriteFailed, writer.status()};
    result.written.push_back(other.name);
    (entry.typeLetter == kProgramLetter ? programs : otherKinds) += 1;
    done += volume.blocksFor(static_cast<long>(other.bytes.size()));
  }
  for (const ProgramInput& program : inputs.programs) {
    if (program.ignored.empty()) continue;
    std::string note = program.file + ": ignored, having no place in a program:";
    for (const std::string& what : program.ignored) note += " " + what;
    result.notes.push_back(std::move(note));
  }
  progress({Step::BlocksDone, blocksNeeded, blocksNeeded});
  if (const Status committed = volume.commit(); committed != status::kOk) return {OutcomeCode::WriteFailed, committed};
  // The samples, and beside them the programs, or every other file where some are of other kinds.
  result.other = programs + otherKinds;
  result.number = static_cast<long>(result.written.size()) - result.other;
  if (result.other > 0) result.code = otherKinds > 0 ? OutcomeCode::FilesAdded : OutcomeCode::ProgramsAdded;
  return result;
}

}  // namespace tovix
