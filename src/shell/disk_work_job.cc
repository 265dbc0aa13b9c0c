// Delete, rename and relabel: jobs that change the directory, the map and the label of a loaded
// volume (and the name in a renamed sample's header), with one commit of what they changed.
#include <algorithm>
#include <array>

#include "shell/jobs.h"
#include "transfer/sample_header.h"
#include "transfer/stereo_pair.h"
#include "volume/check_volume.h"
#include "volume/find_file.h"

namespace tovix {
namespace {

int nameChars(VolumeKind kind) { return kind == VolumeKind::S900 ? kS900NameChars : kNameChars; }

// The names a command names: itself, or with --stereo both halves of the pair it is the base
// name of (or a half of).
std::vector<std::string> namedFiles(const std::string& name, bool stereo, VolumeKind kind) {
  if (!stereo) return {name};
  const std::string base = storedCharacters(pairBaseName(name), kind);
  return {pairHalfName(base, 'L', kind), pairHalfName(base, 'R', kind)};
}

// The slots of every name, or the first name that holds no file.
std::optional<std::string> slotsOf(const Volume& volume, const std::vector<std::string>& names, std::vector<int>& slots) {
  for (const std::string& name : names) {
    const std::vector<int> found = findAllByName(volume, name);
    if (found.empty()) return name;
    for (const int slot : found) {
      if (std::find(slots.begin(), slots.end(), slot) == slots.end()) slots.push_back(slot);
    }
  }
  return std::nullopt;
}

// A volume is changed only when it was read whole and its chains are sound.
std::optional<Outcome> refusedToChange(const Volume& volume, bool chains) {
  if (!volume.readWhole()) return Outcome{OutcomeCode::VolumeNotReadWhole};
  if (chains && !checkVolume(volume).consistent()) return Outcome{OutcomeCode::VolumeDamaged};
  return std::nullopt;
}

// The 12 name bytes `name` takes in a record: the characters the volume stores, cut to the
// kind's length, blanks behind (an S900 record's bytes 10 and 11 stay zero).
std::array<std::uint8_t, kNameChars> recordName(const std::string& name, VolumeKind kind) {
  std::array<std::uint8_t, kNameChars> bytes{};
  const std::string stored = storedCharacters(name, kind).substr(0, static_cast<std::size_t>(nameChars(kind)));
  for (int i = 0; i < nameChars(kind); ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::size_t>(i) < stored.size() ? stored[i] : ' ');
  }
  return bytes;
}

std::string shown(std::span<const std::uint8_t> name) {
  std::string text(name.begin(), name.end());
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// The name in the header of the sample in `slot`, where the file is long enough to hold it.
Status renameHeader(Volume& volume, int slot, std::span<const std::uint8_t, kNameChars> name) {
  const FileEntry& entry = volume.entry(slot);
  const int nameEnd = volume.kind() == VolumeKind::S900 ? kS900NameChars : akai::kName + kNameChars;
  if (!entry.isSample() || entry.length < nameEnd) return status::kOk;
  std::vector<std::uint8_t> block = volume.blockBuffer();
  if (const Status st = volume.readBlock(entry.start, block); st != status::kOk) return st;
  putHeaderName(volume.kind(), name, block);
  return volume.rewriteFileBlock(entry.start, block);
}

}  // namespace

Outcome noFileNamed(const std::string& name) {
  return {OutcomeCode::FileNotFound, status::kOk, name, 0, name + ": no file of that name on the volume"};
}

Outcome deleteFiles(Volume& volume, const std::vector<std::string>& names, bool stereo) {
  if (const auto refused = refusedToChange(volume, true)) return *refused;
  std::vector<std::string> asked;
  for (const std::string& name : names) {
    for (const std::string& file : namedFiles(name, stereo, volume.kind())) asked.push_back(file);
  }
  std::vector<int> slots;
  if (const auto missing = slotsOf(volume, asked, slots)) return noFileNamed(*missing);
  if (std::optional<Outcome> linked = linkedAcrossVolumes(volume, slots, false)) return *linked;
  for (const int slot : slots) volume.remove(slot);
  if (const Status st = volume.commit(); st != status::kOk) return {OutcomeCode::WriteFailed, st};
  return {OutcomeCode::FilesDeleted, status::kOk, {}, static_cast<long>(slots.size())};
}

Outcome renameFiles(Volume& volume, const std::string& from, const std::string& to, bool stereo) {
  if (const auto refused = refusedToChange(volume, true)) return *refused;
  const std::vector<std::string> olds = namedFiles(from, stereo, volume.kind());
  const std::vector<std::string> news = namedFiles(to, stereo, volume.kind());
  std::vector<std::vector<int>> slots(olds.size());
  for (std::size_t k = 0; k < olds.size(); ++k) {
    if (const auto missing = slotsOf(volume, {olds[k]}, slots[k])) return noFileNamed(*missing);
  }
  // NEW taken by a file this rename leaves as it is.
  for (std::size_t k = 0; k < news.size(); ++k) {
    const std::array<std::uint8_t, kNameChars> name = recordName(news[k], volume.kind());
    for (const int slot : findAllByName(volume, shown(name))) {
      if (std::find(slots[k].begin(), slots[k].end(), slot) == slots[k].end()) {
        return {OutcomeCode::NameTaken, status::kOk, shown(name)};
      }
    }
    // And a name kept in small letters (an S900 volume keeps ASCII as written), which NEW would
    // then be found for.
    for (int slot = 0; slot < volume.slots(); ++slot) {
      const FileEntry& entry = volume.entry(slot);
      if (entry.holdsFile() && namesAlike(std::string(entry.text()), shown(name)) &&
          std::find(slots[k].begin(), slots[k].end(), slot) == slots[k].end()) {
        return {OutcomeCode::NameTaken, status::kOk, shown(name)};
      }
    }
  }
  Outcome done{OutcomeCode::FileRenamed};
  for (std::size_t k = 0; k < news.size(); ++k) {
    const std::array<std::uint8_t, kNameChars> name = recordName(news[k], volume.kind());
    for (const int slot : slots[k]) {
      if (const Status st = renameHeader(volume, slot, name); st != status::kOk) return {OutcomeCode::WriteFailed, st};
      volume.rename(slot, name);
    }
    done.written.push_back(shown(name));
  }
  if (const Status st = volume.commit(); st != status::kOk) return {OutcomeCode::WriteFailed, st};
  done.subject = stereo ? storedCharacters(pairBaseName(to), volume.kind()) : done.written.front();
  return done;
}

Outcome relabelVolume(Volume& volume, const std::string& label) {
  if (const auto refused = refusedToChange(volume, false)) return *refused;
  volume.setLabel(label);
  if (const Status st = volume.commit(); st != status::kOk) return {OutcomeCode::WriteFailed, st};
  return {OutcomeCode::LabelChanged, status::kOk, shown(std::span(volume.label()).first<kLabelChars>())};
}

}  // namespace tovix
