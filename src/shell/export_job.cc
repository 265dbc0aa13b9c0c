#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/replaced_file.h"
#include "shell/jobs.h"
#include "transfer/sample_data.h"
#include "transfer/sample_info.h"
#include "transfer/smpl_chunk.h"
#include "transfer/stereo_pair.h"
#include "transfer/wav_header.h"
#include "volume/find_file.h"

namespace tovix {
namespace {

std::string why(const std::string& file, const ReplacedFile& out) { return file + ": " + out.reason(); }

// The PC file of a request. A link that the user's name ends in is replaced, never written
// through; anything else that is not a regular file (a pipe, a device) is refused.
ReplacedFile pcFile(const ExportRequest& request) {
  if (request.descriptor >= 0) return ReplacedFile(request.descriptor);
  if (request.folder >= 0 && request.unseenFolder) {
    return ReplacedFile(request.folder, request.inFolder, ReplacedFile::InNewFolder{});
  }
  if (request.folder >= 0) return ReplacedFile(request.folder, request.inFolder, ".tovix-export-", request.replace);
  return ReplacedFile(request.file, ".tovix-export-", ReplacedFile::Fallback::InPlace, ReplacedFile::Links::Replaced);
}

// The outcome of a file that could not be made: one there already, in a folder of the run's
// own, is kept as at a commit.
Outcome notCreated(const ExportRequest& request, const ReplacedFile& out) {
  if (out.error() == EEXIST && !request.replace) return {OutcomeCode::FileExists, status::kOk, request.file};
  return {OutcomeCode::CannotCreate, status::kOk, request.file, 0, why(request.file, out)};
}

// The outcome of a commit that failed.
Outcome notWritten(const ExportRequest& request, const ReplacedFile& out) {
  if (out.error() == EEXIST && !request.replace) return {OutcomeCode::FileExists, status::kOk, request.file};
  return {OutcomeCode::CannotWrite, status::kOk, request.file, 0, why(request.file, out)};
}

// Where the bytes of a copy go: the PC file, or memory for one half of a stereo pair.
class Sink {
 public:
  explicit Sink(ReplacedFile& file) : file_(&file) {}
  explicit Sink(std::vector<std::uint8_t>& bytes) : bytes_(&bytes) {}
  void put(std::uint8_t byte) {
    if (file_ != nullptr) {
      file_->put(byte);
    } else {
      bytes_->push_back(byte);
    }
  }
  void put(std::span<const std::uint8_t> bytes) {
    if (file_ != nullptr) {
      file_->put(bytes);
    } else {
      bytes_->insert(bytes_->end(), bytes.begin(), bytes.end());
    }
  }

 private:
  ReplacedFile* file_ = nullptr;
  std::vector<std::uint8_t>* bytes_ = nullptr;
};

struct Copy {
  const Volume& volume;
  const FileEntry& entry;
  Sink out;
  const Progress& progress;
};

struct Read {
  ChainFault fault = ChainFault::None;
  Status status = status::kOk;
};

// Bytes that go to the copy's sink.
ByteOut outOf(Copy& copy) {
  return ByteOut([&copy](std::span<const std::uint8_t> bytes) { copy.out.put(bytes); });
}

Read resultOf(const WordsRead& read) { return {read.fault, read.status}; }

// The whole file as it is.
Read straightCopy(Copy& copy) {
  ByteOut out = outOf(copy);
  return resultOf(copyFileBytes(copy.volume, copy.entry, 0, out));
}

// What the first block of a sample tells, with its header as a chunk of the WAV. A header that
// counts more than the file holds makes the file damaged before any of the WAV is written.
struct SampleStart {
  SampleInfo info;
  std::vector<std::uint8_t> headerChunk;
};

Read readStart(Copy& copy, SampleStart& start) {
  const SampleInfoRead read = readSampleInfo(copy.volume, copy.entry);
  start.info = read.info;
  if (!start.info.layout.wholeHeader) return {ChainFault::Damaged};
  if (read.fault != ChainFault::None) return {read.fault, read.status};
  if (start.info.promisesMore()) return {ChainFault::Damaged};
  start.headerChunk = sampleHeaderChunk(start.info.header);
  return {};
}

// A compressed stream that ends before the words its header counts does not hold them, and
// padding it would make up the rest.
Read copyData(Copy& copy, const SampleStart& start) {
  ByteOut out = outOf(copy);
  const WordsRead read = readSampleWords(copy.volume, copy.entry, start.info, out);
  if (read.fault != ChainFault::None) return resultOf(read);
  const bool endedEarly = start.info.layout.coding == SampleCoding::S900Compressed && read.words < start.info.counted;
  return {endedEarly ? ChainFault::Damaged : ChainFault::None};
}

// The WAV header, the samples, the sample header's chunk and, for a sample with loops, a root
// note or a tuning, the `smpl` chunk after them.
Read copySample(Copy& copy) {
  SampleStart start;
  if (const Read read = readStart(copy, start); read.fault != ChainFault::None) return read;
  const SampleInfo& info = start.info;
  copy.progress({Step::SampleRate, info.rate});
  const std::vector<std::uint8_t> smpl = smplChunk(info.instrument, info.rate, info.dataBytes / 2);
  copy.out.put(wavHeader(static_cast<std::int32_t>(info.rate), static_cast<std::int32_t>(info.dataBytes), 1,
                         static_cast<std::int32_t>(start.headerChunk.size() + smpl.size())));
  const Read read = copyData(copy, start);
  if (read.fault == ChainFault::None) {
    copy.out.put(start.headerChunk);
    copy.out.put(smpl);
  }
  return read;
}

// The blocks a file's bytes take, the blocks a copy reads.
long chainBlocks(const FileEntry& entry) { return blocksForLength(entry.length); }

Outcome failedRead(const Read& read) {
  if (read.fault == ChainFault::ReadFailed) return {OutcomeCode::FileReadFailed, read.status};
  return {OutcomeCode::FileDamaged};
}

// The slot of the left half and of the right half of the pair `name` names.
std::optional<std::array<int, 2>> findPair(const Volume& volume, const std::string& name, std::string& halves) {
  const std::string base = storedCharacters(pairBaseName(name), volume.kind());
  std::array<int, 2> slots{};
  halves.clear();
  bool found = true;
  for (int i = 0; i < 2; ++i) {
    const std::string half = pairHalfName(base, i == 0 ? 'L' : 'R', volume.kind());
    const std::optional<int> slot = findSampleByName(volume, half);
    halves += (i == 0 ? "" : " and ") + half.substr(0, half.find_last_not_of(' ') + 1);
    if (slot) slots[static_cast<std::size_t>(i)] = *slot;
    found = found && slot.has_value();
  }
  if (!found) return std::nullopt;
  return slots;
}

// A pair as one two-channel WAV, left first, at the left half's rate and with its chunks;
// a half shorter than the other is made up with silence.
Outcome exportPair(const Volume& volume, const ExportRequest& request, const Progress& progress) {
  std::string halves;
  const std::optional<std::array<int, 2>> slots = findPair(volume, request.name, halves);
  if (!slots) {
    return {OutcomeCode::FileNotFound, status::kOk, request.name, 0,
            request.name + ": no stereo pair of that name on the volume (" + halves + ")"};
  }
  ReplacedFile out = pcFile(request);
  if (!out.created()) return notCreated(request, out);
  for (const int slot : *slots) progress({Step::ExportBegins, 0, 0, volume.entry(slot).text(), request.file});
  progress({Step::BlocksDone, 0, chainBlocks(volume.entry((*slots)[0])) + chainBlocks(volume.entry((*slots)[1]))});

  std::array<std::vector<std::uint8_t>, 2> data;
  SampleStart left;
  for (std::size_t i = 0; i < 2; ++i) {
    Copy copy{volume, volume.entry((*slots)[i]), Sink(data[i]), progress};
    SampleStart start;
    Read read = readStart(copy, start);
    if (read.fault == ChainFault::None) {
      if (i == 0) progress({Step::SampleRate, start.info.rate});
      read = copyData(copy, start);
    }
    if (read.fault != ChainFault::None) return failedRead(read);
    if (i == 0) left = start;
  }
  const std::size_t frames = std::max(data[0].size(), data[1].size()) / 2;
  std::vector<std::uint8_t> frameBytes(4 * frames);
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < 2; ++c) {
      for (std::size_t b = 0; b < 2; ++b) {
        const std::size_t at = 2 * f + b;
        frameBytes[4 * f + 2 * c + b] = at < data[c].size() ? data[c][at] : 0;
      }
    }
  }
  const std::vector<std::uint8_t> smpl = smplChunk(left.info.instrument, left.info.rate, static_cast<long>(frames));
  out.put(wavHeader(static_cast<std::int32_t>(left.info.rate), static_cast<std::int32_t>(frameBytes.size()), 2,
                    static_cast<std::int32_t>(left.headerChunk.size() + smpl.size())));
  out.put(frameBytes);
  out.put(left.headerChunk);  // the left half's, which an import gives both halves
  out.put(smpl);
  if (!out.commit(false)) return notWritten(request, out);
  return {OutcomeCode::FileCopied};
}

}  // namespace

Outcome exportFile(const Volume& volume, const ExportRequest& request, const Progress& progress) {
  if (request.stereo && !request.raw) return exportPair(volume, request, progress);
  const std::optional<int> found = findToRead(volume, request.name, request.wanted);
  if (!found) return {OutcomeCode::FileNotFound};
  return exportSlot(volume, *found, request, progress);
}

Outcome exportSlot(const Volume& volume, int slot, const ExportRequest& request, const Progress& progress) {
  const FileEntry& entry = volume.entry(slot);
  ReplacedFile out = pcFile(request);
  if (!out.created()) return notCreated(request, out);
  progress({Step::ExportBegins, 0, 0, entry.text(), request.file});
  progress({Step::BlocksDone, 0, chainBlocks(entry)});
  if (request.raw) progress({Step::RawType, request.wanted});

  Copy copy{volume, entry, Sink(out), progress};
  const Read read = request.raw ? straightCopy(copy) : copySample(copy);
  // The partial file goes with `out`.
  if (read.fault != ChainFault::None) return failedRead(read);
  if (!out.commit(false)) return notWritten(request, out);
  return {OutcomeCode::FileCopied};
}

}  // namespace tovix
