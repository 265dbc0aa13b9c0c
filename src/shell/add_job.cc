#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <span>

#include "base/path_names.h"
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
  // The cast to unsigned char is needed: std::tolower is undefined for a negative char, which a
  // byte above 7F may be. Kick.WAV is thus tested as wav.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(std::begin(kExtensions), std::end(kExtensions), extension) != std::end(kExtensions);
}

// The sound files and raw files of `folder` in name order, or the outcome of a folder that
// cannot be read, which names it. An entry that is no regular file (a FIFO, a folder) is left
// out, as are names of other kinds (a listing, and the SFZ files and presets an extract writes
// beside the raw programs they would repeat); none is opened here. A folder without such files
// gives none: the extract of an empty volume makes an empty volume again.
std::optional<Outcome> folderFiles(const std::string& folder, std::vector<std::string>& files) {
  const auto refused = [&folder](int error) {
    return Outcome{OutcomeCode::SoundUnreadable, status::kOk, folder, 0, folder + ": " + std::strerror(error)};
  };
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) return refused(errno);
  std::vector<std::string> names;
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(entries);
    if (item == nullptr) {
      error = errno;
      break;
    }
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    const bool raw = name[0] != '.' && addedKindOf(name) == AddedKind::Raw;
    if (!soundFileName(name) && !raw) continue;
    // What the name leads to, as the folder tells it or, for a link, as the link's target is;
    // a link that leads nowhere is left out.
    if (item->d_type == DT_REG) {
      names.push_back(name);
      continue;
    }
    if (item->d_type != DT_LNK && item->d_type != DT_UNKNOWN) continue;
    struct stat kind {};
    if (::fstatat(::dirfd(entries), name.c_str(), &kind, 0) == 0) {
      if (S_ISREG(kind.st_mode)) names.push_back(name);
    } else if (errno != ENOENT) {
      error = errno;  // the folder's entries cannot be looked at
      break;
    }
  }
  ::closedir(entries);
  if (error != 0) return refused(error);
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
  // A name of blanks only gives npos, and npos + 1 is 0, so the key becomes empty.
  key.erase(key.find_last_not_of(' ') + 1);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// What the files read may hold in memory before the rest are set aside: little beside the
// libraries that read sound files, on a job of any size.
constexpr long kSamplesInMemory = 512 * 1024;
// The words that go into the spool at a time from a file's own temporary file.
constexpr std::size_t kSpoolPiece = 64 * 1024;
// The samples the largest volume holds, a whole partition of a hard disk: beyond them an --add
// cannot fit, and the files are only counted.
constexpr long kMostSamplesHeld = long{kPartitionMapEntries} * kHardDiskBlockBytes / 2;

struct Planned {
  const SoundInput* input;
  std::string name;
  long blocks = 0;
};

}  // namespace

// kits/snare.01.wav gives snare.01: only the last extension goes. Without a slash rfind gives
// npos, npos + 1 is 0 and the whole string is the name; .wav stays as it is, since its dot comes
// first.
std::string sampleNameOf(const std::string& file) {
  std::string name = file.substr(file.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

AddInputs readAddInputs(const std::vector<std::string>& given, const std::string& program, bool longSamples) {
  AddInputs inputs;
  inputs.longSamples = longSamples;
  std::vector<std::string> files;
  for (const std::string& path : given) {
    if (!isFolder(path)) {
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
        inputs.hold(readAddedSound(file, inputs.longSamples));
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

SoundInput readAddedSound(const std::string& file, bool longSamples) {
  if (!longSamples) return readSoundInput(file);
  // A file of more bytes than a floppy's sample has frames goes straight into temporary files:
  // in memory it would be more than the spool lets stay there. A smaller one that still holds
  // more frames than memory takes (a packed one) is read again into them. A hard disk's volume
  // takes either from there.
  struct stat info {};
  const bool regular = ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  if (regular && static_cast<std::uintmax_t>(info.st_size) > static_cast<std::uintmax_t>(kMostSamplesRead)) {
    return readSoundInput(file, ChannelChoice::Both, SampleKeeping::SpooledLong);
  }
  SoundInput input = readSoundInput(file);
  if (input.read.read() && input.sound.len / 2 > static_cast<long>(input.sound.samples.size())) {
    input = readSoundInput(file, ChannelChoice::Both, SampleKeeping::SpooledLong);
  }
  return input;
}

void AddInputs::hold(SoundInput input) {
  SoundFile& sound = input.sound;
  const ChannelSamples left = channelSamples(sound, false);
  const ChannelSamples right = channelSamples(sound, true);
  const auto samples = static_cast<long>(left.size() + right.size());
  const auto release = [&sound] {
    std::vector<std::int16_t>().swap(sound.samples);
    std::vector<std::int16_t>().swap(sound.right);
    sound.spooled.reset();
    sound.spooledRight.reset();
    sound.spooledWords = 0;
  };
  if (held_ + samples > kMostSamplesHeld) {
    release();
    input.kept = false;
  } else if (sound.spooled != nullptr || inMemory_ + samples > kSamplesInMemory) {
    // Into the one spool of the files, a piece at a time: a file read into temporary files of
    // its own gives them up (and their descriptors) at once.
    std::vector<std::int16_t> piece(std::clamp<std::size_t>(left.size(), 1, kSpoolPiece));
    const auto copy = [&](const ChannelSamples& from) -> std::optional<std::uint64_t> {
      std::optional<std::uint64_t> first = spool_->put({});
      for (std::size_t at = 0; first && at < from.size(); at += piece.size()) {
        const auto part = std::span(piece).first(std::min(piece.size(), from.size() - at));
        if (!from.read(at, part) || !spool_->put(std::as_bytes(part))) first.reset();
      }
      return first;
    };
    const std::optional<std::uint64_t> leftAt = copy(left);
    const std::optional<std::uint64_t> rightAt = leftAt ? copy(right) : std::nullopt;
    if (leftAt && rightAt) {
      const bool pair = right.size() > 0;
      const std::size_t words = left.size();
      release();
      sound.spooled = spool_;
      if (pair) sound.spooledRight = spool_;
      sound.spooledWords = words;
      sound.spooledAt = *leftAt;
      sound.spooledRightAt = *rightAt;
    }
  }
  if (input.kept && sound.spooled == nullptr) inMemory_ += samples;
  held_ += samples;
  files.push_back(std::move(input));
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
    one.input = item.input->kept ? item.input : nullptr;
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
