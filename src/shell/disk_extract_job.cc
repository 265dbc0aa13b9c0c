// --extract DIR of a whole hard disk or CD: the disk's listing as DIR/disk.txt, and each volume
// as --extract with --volume writes it, in DIR/PART/VOLUME/. Every folder is made in the one
// above it, held open, no link followed. A volume that cannot be read is told among the
// failures and the others are still written.
#include <cctype>
#include <set>
#include <string>

#include "base/temp_files.h"
#include "floppy/partition.h"
#include "shell/batch_jobs.h"
#include "shell/console.h"
#include "shell/extract_folder.h"
#include "shell/session.h"

namespace tovix {
namespace {

constexpr const char* kDiskListingFile = "disk.txt";

std::string folded(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The folder of each volume, made safe as file names are and unique in its partition (names
// that differ in case alone are one folder on many PC file systems).
std::vector<std::string> volumeFolders(const HardDiskPartition& partition) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const HardDiskVolume& v : partition.volumes) {
    const std::string stem = safeFileName(v.name);
    std::string name = stem;
    for (int k = 2; taken.count(folded(name)) != 0; ++k) name = stem + "~" + std::to_string(k);
    taken.insert(folded(name));
    names.push_back(name);
  }
  return names;
}

// The files of one part of the extract into the whole; a part that failed whole (its folder
// unusable) is one failure.
void merge(Outcome& result, Outcome part) {
  if (part.code != OutcomeCode::Done && part.code != OutcomeCode::FilesExtracted &&
      part.code != OutcomeCode::ExtractIncomplete) {
    result.failures.push_back(std::move(part));
    return;
  }
  for (std::string& path : part.written) result.written.push_back(std::move(path));
  for (Outcome& failure : part.failures) result.failures.push_back(std::move(failure));
}

Outcome unreadable(const std::string& path, const std::string& why) {
  return {OutcomeCode::DiskUnreadable, status::kOk, path, 0, path + ": " + why};
}

}  // namespace

Outcome Session::extractDisk(NumberedBlocks& blocks, const HardDisk& disk, const Progress& progress) {
  const ExtractRequest request{cmd_.extractDir, cmd_.force, cmd_.drv, {cmd_.image, cmd_.log ? logPath_ : ""}};
  ExtractFolder top(cmd_.extractDir);
  if (top.fd() < 0) {
    return {OutcomeCode::FolderUnusable, status::kOk, top.path(), 0, top.path() + ": " + top.reason()};
  }
  removeStaleTempFiles(top.fd());  // of a run cut while it wrote disk.txt
  Outcome result;
  ScreenText listing;
  listDisk(blocks, disk, listing);
  merge(result, writeExtractText(top, kDiskListingFile, listing.text(), request));
  for (const HardDiskPartition& p : disk.partitions) {
    if (!p.present) continue;
    const std::string letter(1, p.letter);
    if (!p.readable) {
      result.failures.push_back(unreadable(top.pathOf(letter), p.problem.reason));
      continue;
    }
    const ExtractFolder partFolder(top, letter);
    if (partFolder.fd() < 0) {
      result.failures.push_back({OutcomeCode::FolderUnusable, status::kOk, partFolder.path(), 0,
                                 partFolder.path() + ": " + partFolder.reason()});
      continue;
    }
    Partition part(blocks, p.firstBlock, p.blocks);
    const std::vector<std::string> names = volumeFolders(p);
    for (std::size_t k = 0; k < p.volumes.size(); ++k) {
      const HardDiskVolume& v = p.volumes[k];
      const ExtractFolder volumeFolder(partFolder, names[k]);
      Volume volume(part);
      if (!volume.loadHardDisk(p, v).loaded()) {
        const std::string why = v.readable() ? "its directory cannot be read" : v.problem.reason;
        result.failures.push_back(unreadable(volumeFolder.path(), why));
        continue;
      }
      merge(result, extractVolumeIn(volume, volumeFolder, request, progress));
    }
  }
  if (!top.publish()) {
    return {OutcomeCode::FolderUnusable, status::kOk, top.path(), 0, top.path() + ": " + top.reason()};
  }
  result.code = result.failures.empty() ? OutcomeCode::FilesExtracted : OutcomeCode::ExtractIncomplete;
  result.number = static_cast<long>(result.written.size());
  result.other = static_cast<long>(result.failures.size());
  return result;
}

}  // namespace tovix
