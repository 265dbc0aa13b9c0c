#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "shell/jobs.h"
#include "transfer/sample_data.h"
#include "transfer/sample_header.h"
#include "transfer/sample_info.h"
#include "transfer/sound_file.h"
#include "transfer/stereo_pair.h"
#include "volume/check_volume.h"
#include "volume/find_file.h"

namespace tovix {
namespace {

std::optional<Outcome> refusedSound(const SoundRead& read, const std::string& file, const Progress& progress) {
  const std::string why = file + ": " + read.reason;
  switch (read.outcome) {
    case SoundRead::Outcome::NoLibrary:
      progress({Step::SoundLibraryMissing, 0, 0, read.reason});
      return Outcome{OutcomeCode::SoundUnreadable, status::kOk, file, 0,
                     file + ": cannot be read without libsndfile (" + read.reason + ")"};
    case SoundRead::Outcome::OpenFailed:
    case SoundRead::Outcome::NotSound: return Outcome{OutcomeCode::SoundUnreadable, status::kOk, file, 0, why};
    case SoundRead::Outcome::NotMono: return Outcome{OutcomeCode::NotMono, status::kOk, {}, 0, why};
    default: return std::nullopt;
  }
}

// One sample the job writes: a mono file's, or one half of a stereo file's pair.
struct Half {
  std::string name;  // as the volume stores it
  int slot = -1;
  ChannelSamples samples;
  bool replaces = false;  // the slot held a sample of that name
};

// The slot of each half: the sample of its name, freed to be replaced, or a free slot that no
// other half takes. False when the directory has no slot for one of them.
bool findSlots(Volume& volume, std::vector<Half>& halves) {
  std::vector<int> taken;
  for (Half& half : halves) {
    if (const std::optional<int> replaced = findSampleByName(volume, half.name)) {
      volume.releaseChain(*replaced);
      half.slot = *replaced;
      half.replaces = true;
    } else {
      const std::span<const FileEntry> entries = volume.entries();
      for (std::size_t i = 0; i < entries.size() && half.slot < 0; ++i) {
        const int slot = static_cast<int>(i);
        if (!entries[i].holdsFile() && std::find(taken.begin(), taken.end(), slot) == taken.end()) half.slot = slot;
      }
      if (half.slot < 0) return false;
    }
    taken.push_back(half.slot);
  }
  return true;
}

// What the file tells of how to play the sample, with the options over it; none for a file that
// tells nothing and no option, whose header stays a plain import's. A kind keeps only so many
// loops (`mostLoops`).
std::optional<Instrument> instrumentFor(const SoundFile& sound, const ImportRequest& request, VolumeKind kind) {
  std::optional<Instrument> instrument = sound.instrument;
  if (!instrument && !request.root && !request.loop) return std::nullopt;
  if (!instrument) instrument.emplace();
  if (request.root) instrument->root = *request.root;
  if (request.loop) {
    Loop loop;
    loop.start = static_cast<std::uint32_t>(request.loop->start);
    loop.end = static_cast<std::uint32_t>(request.loop->end);
    instrument->loops = {loop};
    if (!instrument->loopsPlay()) instrument->playback = Playback::LoopInRelease;
  }
  if (instrument->loops.size() > mostLoops(kind)) instrument->loops.resize(mostLoops(kind));
  return instrument;
}

std::string trimmed(std::string name) {
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

}  // namespace

std::vector<std::string> storedSampleNames(const std::string& name, int channels, VolumeKind kind) {
  if (channels != 2) {
    // Cut after the folding, which may make one letter of two bytes or two of one.
    return {storedCharacters(name, kind).substr(0, kind == VolumeKind::S900 ? kS900NameChars : kNameChars)};
  }
  const std::string base = storedCharacters(name, kind);
  return {pairHalfName(base, 'L', kind), pairHalfName(base, 'R', kind)};
}

Outcome loopOutsideOutcome(const std::string& file, const std::string& loop, long frames) {
  return {OutcomeCode::LoopOutside, status::kOk, loop, frames,
          file + ": loop " + loop + " does not lie within the sample's " + std::to_string(frames) + " frames"};
}

SoundInput readSoundInput(const std::string& file, ChannelChoice channel, SampleKeeping keeping) {
  SoundInput input;
  input.file = file;
  input.read = readSoundFile(file, input.sound, channel, keeping);
  return input;
}

std::string shortFileNote(const std::string& file, const SoundFile& sound) {
  if (sound.claimed <= sound.len / 2) return {};
  return file + ": its header claims " + std::to_string(sound.claimed) + " frames, the file holds " +
         std::to_string(sound.len / 2);
}

Outcome importSample(Volume& volume, const ImportRequest& request, const Progress& progress) {
  if (!volume.readWhole()) return {OutcomeCode::VolumeNotReadWhole};
  // On a damaged volume, freeing a chain or taking a free block may give away blocks of
  // other files.
  if (!checkVolume(volume).consistent()) return {OutcomeCode::VolumeDamaged};
  const VolumeKind kind = volume.kind();

  // The file is read first, since a stereo one takes two slots; a directory without room for
  // the sample still says so before anything is said of the file.
  SoundInput own;
  if (request.input == nullptr) own = readSoundInput(request.file, request.channel);
  const SoundInput& input = request.input != nullptr ? *request.input : own;
  const SoundFile& sound = input.sound;
  const SoundRead& read = input.read;
  std::vector<Half> halves;
  const std::vector<std::string> names = storedSampleNames(request.name, sound.channels, kind);
  for (std::size_t i = 0; i < names.size(); ++i) halves.push_back({names[i], -1, channelSamples(sound, i != 0)});
  // The samples replaced give their chains back: none may hold a block of another volume's file.
  std::vector<int> replaced;
  for (const Half& half : halves) {
    if (const std::optional<int> slot = findSampleByName(volume, half.name)) replaced.push_back(*slot);
  }
  if (std::optional<Outcome> linked = linkedAcrossVolumes(volume, replaced, true)) return *linked;
  if (!findSlots(volume, halves)) return {OutcomeCode::DirectoryFull};
  for (const Half& half : halves) progress({Step::ImportSlot, half.slot, 0, volume.entry(half.slot).text()});

  const auto entryOf = [](const std::string& name) {
    FileEntry entry;
    std::fill_n(entry.name.begin(), kNameChars, ' ');
    std::copy(name.begin(), name.end(), entry.name.begin());
    entry.name[kNameChars] = 0;
    return entry;
  };
  if (const std::optional<Outcome> refused = refusedSound(read, request.file, progress)) return *refused;
  progress({Step::SoundFileOpened, 0, 0, request.file, entryOf(halves.front().name).text()});
  progress({Step::SoundFormat, sound.fs, sound.bits});
  progress({Step::SoundBytes, sound.len});
  if (!read.read()) return {OutcomeCode::RateTooHigh, status::kOk, {}, sound.fs, request.file + ": " + read.reason};

  const long words = sound.len / 2;
  const std::optional<Instrument> instrument = instrumentFor(sound, request, kind);
  if (instrument) {
    if (const std::string outside = loopOutside(*instrument, words); !outside.empty()) {
      return loopOutsideOutcome(request.file, outside, words);
    }
  }

  const int head = headerBytes(kind);
  const long needed = static_cast<long>(halves.size()) * volume.blocksFor(head + sampleDataBytes(sound, kind));
  if (const long free = volume.freeBlocksFrom(volume.layout().firstDataBlock); needed > free) {
    const long blockBytes = volume.layout().blockBytes;
    Outcome full{OutcomeCode::DiskFull};
    full.reason = request.file + ": the sample takes " + std::to_string(needed * blockBytes) + " bytes, " +
                  std::to_string((needed - free) * blockBytes) + " more than are free";
    const bool replaces = std::any_of(halves.begin(), halves.end(), [](const Half& half) { return half.replaces; });
    if (replaces && volume.keepsFreedBlocks()) {
      full.reason += " (written in place, the disk keeps the sample it replaces whole until the new one is in)";
    }
    return full;
  }
  // A file longer than is read is only counted (more than the largest file a record counts,
  // or than memory takes where no temporary file could); a hard-disk volume with room for it
  // would get a sample of fewer words than its header counts.
  if (const auto read = static_cast<long>(channelSamples(sound, false).size()); words > read) {
    return {OutcomeCode::SoundUnreadable, status::kOk, request.file, 0,
            request.file + ": " + std::to_string(words) + " frames; a sample is made of at most " + std::to_string(read) +
                " frames of a file"};
  }
  progress({Step::BlocksDone, 0, needed});

  Outcome done{OutcomeCode::SampleCopied};
  if (std::string note = shortFileNote(request.file, sound); !note.empty()) done.notes.push_back(std::move(note));
  for (const Half& half : halves) {
    FileEntry entry = entryOf(half.name);
    if (&half != &halves.front()) progress({Step::SoundFileOpened, 0, 0, request.file, entry.text()});
    const SampleInfo info = newSampleInfo(kind, entry.name, words, sound.fs, instrument ? &*instrument : nullptr);
    entry.typeByte = sampleTypeByte(kind);
    entry.typeLetter = typeLetter(entry.typeByte, kind);
    entry.length = static_cast<std::int32_t>(
        info.layout.header + storedDataBytes(info.layout.coding, static_cast<long>(half.samples.size())));

    FileWriter writer = volume.writeFile(half.slot, entry);
    if (writer.put(info.header) < 0 || !writeSampleData(writer, info, half.samples, progress) || !writer.finish()) {
      return {OutcomeCode::WriteFailed, writer.status()};
    }
    done.written.push_back(trimmed(half.name));
  }
  if (!request.commit) return done;
  const Status committed = volume.commit();
  if (committed != status::kOk) return {OutcomeCode::WriteFailed, committed};
  return done;
}

}  // namespace tovix
