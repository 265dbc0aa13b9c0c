#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include "base/replaced_file.h"
#include "base/temp_files.h"
#include "shell/batch_jobs.h"
#include "shell/console.h"
#include "shell/extract_folder.h"
#include "shell/jobs.h"
#include "shell/texts.h"
#include "transfer/sample_info.h"
#include "transfer/stereo_pair.h"
#include "volume/check_volume.h"
#include "volume/find_file.h"

namespace tovix {
namespace {

constexpr const char* kListingFile = "volume.txt";

// Characters that no PC file name should carry: the folder separator, those other systems
// refuse, control bytes and, since a name's bytes above 7Eh are in no one character set,
// those too; and '=', at which an SFZ player would end the sample path of an instrument.
char safeChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte > 0x7E || std::strchr("/\\:*?\"<>|=", c) != nullptr) return '_';
  return c;
}

std::string safeStem(std::string stem) {
  stem.erase(stem.find_last_not_of(' ') + 1);  // the blanks that fill out the name
  std::transform(stem.begin(), stem.end(), stem.begin(), safeChar);
  if (stem.empty()) return "_";
  if (stem[0] == '.') stem[0] = '_';  // hidden, or the folder itself
  return stem;
}

std::string folded(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

long blocksOf(const FileEntry& entry) { return blocksForLength(entry.length); }

Outcome existsOutcome(const std::string& path) {
  return {OutcomeCode::FileExists, status::kOk, path, 0, path + ": it exists (--force replaces it)"};
}

// Why `name` may not be written, as the outcome of that file; Done when it may. In a folder of
// the run's own, which nobody sees yet, nothing is there but what the run made, and the file is
// made there only where no name is (O_EXCL): nothing to look at first.
Outcome refusal(const ExtractFolder& folder, const std::string& name, const ExtractRequest& request) {
  if (folder.unseen()) return {};
  const std::string path = folder.pathOf(name);
  struct stat there {};
  // A name that is not there is neither the image nor the log.
  if (::fstatat(folder.fd(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return {};
  // The image or the log by any name: a link to either is refused too.
  struct stat named {};
  if (::fstatat(folder.fd(), name.c_str(), &named, 0) == 0) there = named;
  for (const std::string& kept : request.kept) {
    struct stat info {};
    const bool same = ::stat(kept.c_str(), &info) == 0 && info.st_dev == there.st_dev && info.st_ino == there.st_ino;
    if (!kept.empty() && same) {
      return {OutcomeCode::CannotCreate, status::kOk, path, 0, path + ": it is a file this run reads or writes"};
    }
  }
  if (!request.force) return existsOutcome(path);
  return {};
}

Outcome writeText(const ExtractFolder& folder, const std::string& name, const std::string& text,
                  const ExtractRequest& request) {
  if (Outcome refused = refusal(folder, name, request); refused.code != OutcomeCode::Done) return refused;
  const std::string path = folder.pathOf(name);
  ReplacedFile out = folder.unseen() ? ReplacedFile(folder.fd(), name, ReplacedFile::InNewFolder{})
                                     : ReplacedFile(folder.fd(), name, ".tovix-export-", request.force);
  if (!out.created() && out.error() == EEXIST && folder.unseen()) return existsOutcome(path);
  if (!out.created()) return {OutcomeCode::CannotCreate, status::kOk, path, 0, path + ": " + out.reason()};
  out.put(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!out.commit(false)) {
    if (out.error() == EEXIST && !request.force) return existsOutcome(path);
    return {OutcomeCode::CannotWrite, status::kOk, path, 0, path + ": " + out.reason()};
  }
  return {OutcomeCode::FileCopied};
}

Outcome writeListing(const Volume& volume, const ExtractRequest& request, const ExtractFolder& folder) {
  ScreenText listing;
  showListing(volume, request.drive, listing);
  return writeText(folder, kListingFile, listing.text(), request);
}

}  // namespace

void noteExtracted(Outcome& result, Outcome file, const std::string& path, const ExtractRequest& request) {
  if (file.code == OutcomeCode::FileCopied) {
    result.written.push_back(path);
    return;
  }
  file.subject = path;
  const std::optional<long> unread =
      file.reason.empty() && file.status != status::kOk && request.unreadBlock ? request.unreadBlock(file.status)
                                                                               : std::nullopt;
  if (unread) file.reason = unreadBlockReason(path, *unread, file.status);
  if (file.reason.empty()) file.reason = path + ": " + outcomeMessage(file);
  result.failures.push_back(std::move(file));
}

namespace {

// Whether the halves of a pair differ in their names alone: one two-channel WAV then holds all
// either of them holds, and an import of it makes them again.
bool alikeHalves(const Volume& volume, int left, int right) {
  const FileEntry& a = volume.entry(left);
  const FileEntry& b = volume.entry(right);
  if (a.typeByte != b.typeByte || a.length != b.length || a.compressed() || b.compressed()) return false;
  return alikeButName(readSampleInfo(volume, a).info, readSampleInfo(volume, b).info);
}

// The left and right half of the pair the sample in `slot` is a half of, when there is one and
// its halves are alike. Each half is the sample that reading its name finds.
std::optional<std::array<int, 2>> pairOf(const Volume& volume, const SampleNames& names, int slot) {
  const VolumeKind kind = volume.kind();
  const std::string name(volume.entry(slot).text());
  const std::string base = pairBaseName(name);
  if (base == name) return std::nullopt;
  const std::optional<int> left = names.find(pairHalfName(base, 'L', kind));
  const std::optional<int> right = names.find(pairHalfName(base, 'R', kind));
  if (!left || !right || (slot != *left && slot != *right) || !alikeHalves(volume, *left, *right)) return std::nullopt;
  return std::array<int, 2>{*left, *right};
}

// The files whose chains run into the blocks of a file before them. On a damaged volume one
// chain can serve every record, and a compressed sample of zero bytes unpacks to twenty times
// its blocks: copying each would write the same bytes again and again, gigabytes from a
// floppy. The first file of such a chain is copied, the others are left out with their reason.
std::vector<int> laterSharers(const Volume& volume) {
  std::vector<int> holder(volume.entries().size(), -1);
  for (const ChainProblem& problem : checkVolume(volume).problems) {
    if (problem.kind == ChainProblem::Kind::SharedBlock) holder[static_cast<std::size_t>(problem.slot)] = problem.otherSlot;
  }
  return holder;
}

Outcome sharedChainOutcome(const Volume& volume, int other, const std::string& path) {
  std::string name = fileName(volume.entry(other));
  name.erase(name.find_last_not_of(' ') + 1);
  return {OutcomeCode::FileDamaged, status::kOk, path, 0,
          path + ": its chain runs into the blocks of " + name + " (--check lists how)"};
}

}  // namespace

std::vector<ExtractItem> extractPlan(const Volume& volume) {
  std::vector<ExtractItem> plan;
  std::vector<bool> planned(volume.entries().size());
  std::set<std::string> taken{kListingFile};
  const SampleNames names(volume.entries());
  for (int slot = 0; slot < volume.slots(); ++slot) {
    const FileEntry& entry = volume.entry(slot);
    if (!entry.holdsFile() || planned[static_cast<std::size_t>(slot)]) continue;
    ExtractItem item;
    item.slot = slot;
    // Every byte of the name: a NUL within an S900 name is a control byte like the others, and
    // the zeros that end one are no part of it.
    std::string stem(entry.text(), kNameChars);
    stem.erase(stem.find_last_not_of('\0') + 1);
    const std::optional<std::array<int, 2>> pair = entry.isSample() ? pairOf(volume, names, slot) : std::nullopt;
    if (pair && !planned[static_cast<std::size_t>((*pair)[0])] && !planned[static_cast<std::size_t>((*pair)[1])]) {
      item.slot = (*pair)[0];
      item.partner = (*pair)[1];
      planned[static_cast<std::size_t>(item.partner)] = true;
      stem = pairBaseName(stem);
    }
    planned[static_cast<std::size_t>(item.slot)] = true;
    stem = safeStem(stem);
    const std::string extension =
        entry.isSample() ? std::string(".wav") : std::string{'.', safeChar(static_cast<char>(entry.typeLetter))};
    // Names that differ in case alone are one file on many PC file systems.
    item.file = stem + extension;
    for (int k = 2; taken.count(folded(item.file)) != 0; ++k) item.file = stem + "~" + std::to_string(k) + extension;
    taken.insert(folded(item.file));
    plan.push_back(item);
  }
  return plan;
}

std::string safeFileName(const std::string& name) { return safeStem(name); }

Outcome writeExtractText(const ExtractFolder& folder, const std::string& name, const std::string& text,
                         const ExtractRequest& request) {
  Outcome result;
  noteExtracted(result, writeText(folder, name, text, request), folder.pathOf(name), request);
  return result;
}

Outcome extractVolume(const Volume& volume, const ExtractRequest& request, const Progress& progress) {
  ExtractFolder folder(request.folder);
  Outcome result = extractVolumeIn(volume, folder, request, progress);
  if (!folder.publish()) {
    return {OutcomeCode::FolderUnusable, status::kOk, folder.path(), 0, folder.path() + ": " + folder.reason()};
  }
  return result;
}

Outcome extractVolumeIn(const Volume& volume, const ExtractFolder& folder, const ExtractRequest& request,
                        const Progress& progress) {
  if (folder.fd() < 0) {
    return {OutcomeCode::FolderUnusable, status::kOk, folder.path(), 0, folder.path() + ": " + folder.reason()};
  }
  removeStaleTempFiles(folder.fd());
  const std::vector<ExtractItem> plan = extractPlan(volume);
  const auto blocksOfItem = [&](const ExtractItem& item) {
    return blocksOf(volume.entry(item.slot)) + (item.partner >= 0 ? blocksOf(volume.entry(item.partner)) : 0);
  };
  long total = 0;
  for (const ExtractItem& item : plan) total += blocksOfItem(item);

  Outcome result;
  noteExtracted(result, writeListing(volume, request, folder), folder.pathOf(kListingFile), request);
  // The notes of each file's copy would bury the progress line.
  const Progress quiet = [](const ProgressNote&) {};
  const std::vector<int> sharedWith = laterSharers(volume);
  long done = 0;
  for (const ExtractItem& item : plan) {
    progress({Step::BlocksDone, done, total});
    const FileEntry& entry = volume.entry(item.slot);
    const std::string path = folder.pathOf(item.file);
    Outcome copied = refusal(folder, item.file, request);
    for (const int half : {item.slot, item.partner}) {
      const int other = half >= 0 ? sharedWith[static_cast<std::size_t>(half)] : -1;
      if (copied.code == OutcomeCode::Done && other >= 0) copied = sharedChainOutcome(volume, other, path);
    }
    if (copied.code == OutcomeCode::Done) {
      ExportRequest one;
      one.file = path;
      one.folder = folder.fd();
      one.inFolder = item.file;
      one.replace = request.force && !folder.unseen();
      one.unseenFolder = folder.unseen();
      one.wanted = entry.typeLetter;
      one.raw = !entry.isSample();
      if (item.partner >= 0) {
        one.name = entry.text();
        one.stereo = true;
        copied = exportFile(volume, one, quiet);
      } else {
        copied = exportSlot(volume, item.slot, one, quiet);
      }
      if (copied.code == OutcomeCode::FileExists) copied = existsOutcome(path);  // made meanwhile
    }
    noteExtracted(result, std::move(copied), path, request);
    done += blocksOfItem(item);
  }
  extractInstruments(volume, plan, folder, request, result);
  progress({Step::BlocksDone, total, total});
  result.code = result.failures.empty() ? OutcomeCode::FilesExtracted : OutcomeCode::ExtractIncomplete;
  result.number = static_cast<long>(result.written.size());
  result.other = static_cast<long>(result.failures.size());
  return result;
}

}  // namespace tovix
