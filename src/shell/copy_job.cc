#include "shell/copy_job.h"

#include <algorithm>
#include <optional>

#include "base/text_format.h"

#include "shell/jobs.h"
#include "transfer/byte_out.h"
#include "transfer/sample_data.h"
#include "transfer/sample_header.h"
#include "transfer/stereo_pair.h"
#include "volume/check_volume.h"
#include "volume/find_file.h"

namespace tovix {
namespace {

int nameChars(VolumeKind kind) { return kind == VolumeKind::S900 ? kS900NameChars : kNameChars; }

std::string trimmed(std::string name) {
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

std::optional<Outcome> faultOf(const WordsRead& read, const FileEntry& entry) {
  if (read.fault == ChainFault::None) return std::nullopt;
  if (read.fault == ChainFault::ReadFailed) return Outcome{OutcomeCode::FileReadFailed, read.status, trimmed(entry.text())};
  return Outcome{OutcomeCode::FileDamaged, status::kOk, trimmed(entry.text())};
}

// The name a file of `from` takes on a volume of `to`: as it is on its own kind, else folded to
// the other kind's characters and cut to its length, a stereo half keeping its "-L" or "-R" at
// the end.
std::string nameOn(const FileToCopy& file, VolumeKind to) {
  const std::string text = trimmed(file.entry.text());
  if (file.kind == to) return text;
  const std::string base = pairBaseName(text);
  if (base != text && text.size() == static_cast<std::size_t>(nameChars(file.kind))) {
    return trimmed(pairHalfName(storedCharacters(base, to), text.back(), to));
  }
  return trimmed(storedCharacters(text, to).substr(0, static_cast<std::size_t>(nameChars(to))));
}

// One file as the target takes it: its record and, of a sample laid out again, its new header.
struct Planned {
  const FileToCopy* file = nullptr;
  std::string name;
  FileEntry entry;
  bool convert = false;
  SampleInfo info;
  int slot = -1;
};

FileEntry entryNamed(const std::string& name) {
  FileEntry entry;
  std::fill_n(entry.name.begin(), kNameChars, ' ');
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), kNameChars), entry.name.begin());
  entry.name[kNameChars] = 0;
  return entry;
}

std::optional<Outcome> plan(const FileToCopy& file, VolumeKind to, Planned& planned) {
  planned.file = &file;
  planned.name = nameOn(file, to);
  planned.entry = entryNamed(planned.name);
  if (file.kind == to) {
    planned.entry.typeByte = file.entry.typeByte;
    planned.entry.typeLetter = file.entry.typeLetter;
    planned.entry.length = file.entry.length;
    planned.entry.s900Compressed = file.entry.s900Compressed;
    return std::nullopt;
  }
  if (!file.sample) {
    return Outcome{OutcomeCode::CopyRefused, status::kOk,
                   trimmed(file.entry.text()) + " is no sample: it goes onto a volume of its own kind only"};
  }
  if (!file.damaged.empty()) return Outcome{OutcomeCode::FileDamaged, status::kOk, trimmed(file.entry.text()), 0, file.damaged};
  planned.convert = true;
  Instrument instrument = file.info.instrument;
  // An S1000 header and an S3000 one share their first 150 bytes: the fields no other form
  // keeps go across with them.
  instrument.header = file.info.header;
  if (instrument.loops.size() > mostLoops(to)) instrument.loops.resize(mostLoops(to));
  const auto words = static_cast<long>(file.words.size());
  planned.info = newSampleInfo(to, std::span(planned.entry.name).first<kNameChars>(), words, file.info.rate, &instrument);
  planned.entry.typeByte = sampleTypeByte(to);
  planned.entry.typeLetter = typeLetter(planned.entry.typeByte, to);
  planned.entry.length = static_cast<std::int32_t>(planned.info.layout.header + storedDataBytes(planned.info.layout.coding, words));
  return std::nullopt;
}

// Every byte of `bytes`, block after block; false once a write has failed.
bool putAll(FileWriter& writer, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const long taken = writer.put(bytes);
    if (taken <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(taken));
  }
  return true;
}

}  // namespace

Outcome readFilesToCopy(const Volume& source, const std::vector<std::string>& names, bool stereo,
                        std::vector<FileToCopy>& files) {
  if (!source.readWhole()) return {OutcomeCode::VolumeNotReadWhole};
  if (!checkVolume(source).consistent()) return {OutcomeCode::VolumeDamaged};
  std::vector<int> slots;
  for (const std::string& name : names) {
    std::vector<std::string> asked{name};
    if (stereo) {
      const std::string base = storedCharacters(pairBaseName(name), source.kind());
      asked = {pairHalfName(base, 'L', source.kind()), pairHalfName(base, 'R', source.kind())};
    }
    for (const std::string& one : asked) {
      const std::vector<int> found = findAllByName(source, one);
      if (found.empty()) return noFileNamed(one);
      for (const int slot : found) {
        if (std::find(slots.begin(), slots.end(), slot) == slots.end()) slots.push_back(slot);
      }
    }
  }
  for (const int slot : slots) {
    FileToCopy file;
    file.entry = source.entry(slot);
    file.kind = source.kind();
    file.bytes.reserve(static_cast<std::size_t>(std::max(file.entry.length, 0)));
    ByteOut stored([&file](std::span<const std::uint8_t> bytes) { file.bytes.insert(file.bytes.end(), bytes.begin(), bytes.end()); });
    const WordsRead read = copyFileBytes(source, file.entry, 0, stored);
    stored.flush();
    if (const auto fault = faultOf(read, file.entry)) return *fault;
    file.sample = file.entry.isSample();
    if (file.sample) {
      const SampleInfoRead info = readSampleInfo(source, file.entry);
      if (info.fault != ChainFault::None) return *faultOf({info.fault, info.status, 0}, file.entry);
      file.info = info.info;
      file.sample = file.info.layout.wholeHeader && !file.info.header.empty();
    }
    if (file.sample) {
      std::vector<std::uint8_t> low;
      ByteOut out([&low](std::span<const std::uint8_t> bytes) { low.insert(low.end(), bytes.begin(), bytes.end()); });
      const WordsRead words = readSampleWords(source, file.entry, file.info, out);
      out.flush();
      if (const auto fault = faultOf(words, file.entry)) return *fault;
      // As the export finds it: a count past the file's words, or a compressed stream that ends
      // before the words it counts.
      const long held = file.info.layout.coding == SampleCoding::S900Compressed ? words.words : file.info.layout.held;
      if (promisesMoreThanHeld(file.info.counted, held, file.info.layout.coding)) {
        file.damaged = format("%s: sample header counts %ld words, the file holds %ld", trimmed(file.entry.text()).c_str(),
                              file.info.counted, held);
      }
      file.words.resize(low.size() / 2);
      for (std::size_t i = 0; i < file.words.size(); ++i) {
        file.words[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low[2 * i] | low[2 * i + 1] << 8u));
      }
    }
    files.push_back(std::move(file));
  }
  return {};
}

Outcome copyFilesOnto(Volume& target, const std::vector<FileToCopy>& files, bool replace, const std::string& place) {
  if (!target.readWhole()) return {OutcomeCode::VolumeNotReadWhole, status::kOk, {}, 0, place + " could not be read whole"};
  if (!target.writable()) return {OutcomeCode::DiskReadOnly, status::kOk, {}, 0, place + " is only read"};
  if (!checkVolume(target).consistent()) return {OutcomeCode::VolumeDamaged, status::kOk, {}, 0, place + " is damaged"};
  std::vector<Planned> planned;
  std::vector<Outcome> damaged;
  for (const FileToCopy& file : files) {
    Planned one;
    if (auto refused = plan(file, target.kind(), one)) {
      if (refused->code != OutcomeCode::FileDamaged) return *refused;
      damaged.push_back(std::move(*refused));
      continue;
    }
    for (const Planned& before : planned) {
      if (before.name == one.name) return {OutcomeCode::NameTwice, status::kOk, one.name};
    }
    planned.push_back(std::move(one));
  }
  if (planned.empty() && !damaged.empty()) return damaged.front();
  // A name the target holds already for a file of the same type: replaced only when asked, its
  // chain freed and its slot taken (in memory: nothing reaches the disk before the room is
  // counted). A file of another type keeps its name beside the new one, as a sampler keeps a
  // program and a sample of one name.
  std::vector<std::vector<int>> held(planned.size());
  std::vector<int> replaced;
  for (std::size_t k = 0; k < planned.size(); ++k) {
    held[k] = findAllByName(target, planned[k].name);
    std::erase_if(held[k], [&](int slot) { return target.entry(slot).typeLetter != planned[k].entry.typeLetter; });
    if (held[k].empty()) continue;
    if (!replace) {
      return {OutcomeCode::NameTaken, status::kOk, planned[k].name, 0,
              place + " holds " + planned[k].name + " already; --force replaces it"};
    }
    replaced.insert(replaced.end(), held[k].begin(), held[k].end());
  }
  // On a hard disk the map is the partition's: no chain given back may hold a block of another
  // volume's file, and no block marked free that the new files take may be one.
  if (std::optional<Outcome> linked = linkedAcrossVolumes(target, replaced, true)) return *linked;
  std::vector<int> dropped;
  for (std::size_t k = 0; k < planned.size(); ++k) {
    if (held[k].empty()) continue;
    planned[k].slot = held[k].front();
    for (const int slot : held[k]) target.releaseChain(slot);
    dropped.insert(dropped.end(), held[k].begin() + 1, held[k].end());
  }
  for (const int slot : dropped) target.remove(slot);
  const long slotsNeeded = std::count_if(planned.begin(), planned.end(), [](const Planned& p) { return p.slot < 0; });
  if (slotsNeeded > target.freeSlotCount()) return {OutcomeCode::BatchNoSlots, status::kOk, {}, slotsNeeded - target.freeSlotCount()};
  long blocks = 0;
  for (const Planned& p : planned) blocks += target.blocksFor(p.entry.length);
  const long room = target.freeBlocksFrom(target.layout().firstDataBlock);
  if (blocks > room) return {OutcomeCode::BatchNoRoom, status::kOk, {}, (blocks - room) * target.layout().blockBytes};

  Outcome done{OutcomeCode::FilesCopied, status::kOk, place, static_cast<long>(planned.size())};
  for (Planned& p : planned) {
    const int slot = p.slot >= 0 ? p.slot : target.firstFreeSlot().value_or(-1);
    FileWriter writer = target.writeFile(slot, p.entry);
    const bool written = p.convert ? putAll(writer, p.info.header) && writeSampleData(writer, p.info, p.file->words, [](const ProgressNote&) {})
                                   : putAll(writer, p.file->bytes);
    if (!written || !writer.finish()) return {OutcomeCode::WriteFailed, writer.status()};
    done.written.push_back(p.name);
  }
  if (const Status st = target.commit(); st != status::kOk) return {OutcomeCode::WriteFailed, st};
  if (!damaged.empty()) {
    Outcome incomplete{OutcomeCode::ExtractIncomplete, status::kOk, place, done.number};
    incomplete.other = static_cast<long>(damaged.size());
    incomplete.written = std::move(done.written);
    incomplete.failures = std::move(damaged);
    return incomplete;
  }
  return done;
}

}  // namespace tovix
