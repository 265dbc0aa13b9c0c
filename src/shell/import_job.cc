#include <algorithm>
#include <optional>
#include <vector>

#include "shell/jobs.h"
#include "transfer/s900_packing.h"
#include "transfer/sample_data.h"
#include "transfer/sample_header.h"
#include "transfer/sound_file.h"
#include "volume/check_volume.h"
#include "volume/find_file.h"

namespace tovix {
namespace {

// Writes the data behind the header. The S900 form goes in two passes, the word area and then
// the byte area, and shows how many samples each pass has left at every full block.
bool writeData(FileWriter& writer, const std::vector<std::uint8_t>& data, long words, VolumeKind kind,
               const Progress& progress) {
  const bool s900 = kind == VolumeKind::S900;
  const long cells = s900Cells(words);
  const long total = static_cast<long>(data.size());
  const std::span<const std::uint8_t> bytes(data);
  // Each S900 pass shows the samples of the file first, an empty file too.
  const long passEnds[] = {s900 ? 2 * cells : total, total};
  long at = 0;
  for (int pass = 0; pass < (s900 ? 2 : 1); ++pass) {
    if (s900) progress({Step::PassBegins, words});
    while (at < passEnds[pass]) {
      const long taken =
          writer.put(bytes.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(passEnds[pass] - at)));
      if (taken < 0) return false;
      at += taken;
      if (s900 && writer.blockFull()) {
        const long done = pass == 0 ? at / 2 : at - 2 * cells;
        progress({Step::SamplesLeft, words - 2 * done});
      }
    }
  }
  return true;
}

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

}  // namespace

Outcome importSample(Volume& volume, const ImportRequest& request, const Progress& progress) {
  if (!volume.readWhole()) return {OutcomeCode::VolumeNotReadWhole};
  // On a damaged volume, freeing a chain or taking a free block may give away blocks of
  // other files.
  if (!checkVolume(volume).consistent()) return {OutcomeCode::VolumeDamaged};
  const VolumeKind kind = volume.kind();
  const std::size_t nameChars = kind == VolumeKind::S900 ? kS900NameChars : kNameChars;
  const std::string name = storedCharacters(request.name.substr(0, nameChars), kind);

  std::optional<int> slot = findSampleByName(volume, name);
  if (slot) {
    volume.releaseChain(*slot);
  } else {
    slot = volume.firstFreeSlot();
  }
  if (!slot) return {OutcomeCode::DirectoryFull};
  progress({Step::ImportSlot, *slot, 0, volume.entry(*slot).text()});
  FileEntry entry;
  std::fill_n(entry.name.begin(), kNameChars, ' ');
  std::copy(name.begin(), name.end(), entry.name.begin());
  entry.name[kNameChars] = 0;

  SoundFile sound;
  const SoundRead read = readSoundFile(request.file, sound);
  if (const std::optional<Outcome> refused = refusedSound(read, request.file, progress)) return *refused;
  progress({Step::SoundFileOpened, 0, 0, request.file, entry.text()});
  progress({Step::SoundFormat, sound.fs, sound.bits});
  progress({Step::SoundBytes, sound.len});
  if (!read.read()) return {OutcomeCode::RateTooHigh, status::kOk, {}, sound.fs, request.file + ": " + read.reason};

  const int head = headerBytes(kind);
  const long needed = (head + sampleDataBytes(sound, kind)) / kBlockSize + 1;
  if (needed > volume.freeBlocksFrom(firstDataBlock(kind))) return {OutcomeCode::DiskFull};

  const std::vector<std::uint8_t> data = sampleData(sound, kind);
  const long words = sound.len / 2;
  entry.typeByte = sampleTypeByte(kind);
  entry.typeLetter = 'S';
  entry.length = static_cast<std::int32_t>(head + static_cast<long>(data.size()));
  std::vector<std::uint8_t> header(static_cast<std::size_t>(head));
  encodeSampleHeader(kind, entry.name, static_cast<std::int32_t>(words), static_cast<std::int32_t>(sound.fs), header);

  FileWriter writer = volume.writeFile(*slot, entry);
  if (writer.put(header) < 0 || !writeData(writer, data, words, kind, progress) || !writer.finish()) {
    return {OutcomeCode::WriteFailed, writer.status()};
  }
  const Status committed = volume.commit();
  if (committed != status::kOk) return {OutcomeCode::WriteFailed, committed};
  return {OutcomeCode::SampleCopied};
}

}  // namespace tovix
