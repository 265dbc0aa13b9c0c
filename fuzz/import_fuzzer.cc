// Any PC file, imported as a sample onto an empty S900, S1000 or S3000 volume of either
// density, by the import job of the command line. The input's first byte chooses the volume:
// bit 0 a double-density disk rather than a high-density one, the rest (modulo 3) the kind,
// S900, S1000 or S3000; bit 7 also says whether the file is imported a second time over the
// first (which costs as much again). The bytes after it are the file. Whatever the file holds, the volume must
// load again afterwards and pass the volume check with no block wasted, each sample in one block
// for each 1024 bytes begun; an import that fails leaves the disk as it was. When the import
// succeeds, the sample must copy back out as WAV (the first copy the process makes by the export
// job of the command line, the others by the export job into a file the harness holds open) with
// the samples of the file (the S900 keeps their top 12 bits) and its rate, and importing the same
// file again under the same name (when bit 7 asks it) must replace the sample without losing room. A stereo file makes
// a pair of samples, each of which copies back out as its channel. The disks are reused: after
// each input only the sectors it wrote are put back.
//
// A file whose frames, as the sound library counts them on opening it, are more than
// kMostFrames (16384) is not imported: the import reads no more frames than the library counts,
// and each frame is read twice, packed, written, copied out and compared, so that a few such
// inputs took most of the target's time (a few kilobytes of an MPEG stream count a hundred
// thousand frames and more). Left out with them: a sample larger than an empty floppy's free
// room, which the image target's import meets on disks of every fill, and a file longer than
// an import reads.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/little_endian.h"
#include "fuzz_support.h"
#include "shell/jobs.h"
#include "shell/texts.h"
#include "transfer/chunk_tree.h"
#include "transfer/sndfile_library.h"
#include "transfer/sound_file.h"
#include "transfer/stereo_pair.h"
#include "transfer/wav_header.h"
#include "volume/find_file.h"

namespace {

using namespace tovix;
using namespace tovix::fuzz;

constexpr const char* kName = "FUZZ TONE";  // fits the S900's 10 characters
constexpr sf_count_t kMostFrames = 16384;

// Whether the file at `path`, of the bytes `file`, counts more than kMostFrames frames when the
// sound library opens it. A file whose chunks do not fit it is not given to the library (the
// import refuses it first), nor is one the library cannot open.
bool tooLong(const std::string& path, std::span<const std::uint8_t> file) {
  if (!checkChunkTree(file).problem.empty()) return false;
  std::string reason;
  const SndfileApi* api = sndfile(reason);
  if (api == nullptr) fail("the sound library cannot be loaded: " + reason);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open the input again");
  SF_INFO info{};
  SNDFILE* sound = api->open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (sound == nullptr) return false;
  api->close(sound);
  return info.frames > kMostFrames;
}

// An empty volume, and the disk that holds it: put back as it was before each input.
struct Template {
  VolumeKind kind;
  Density density;
  ReusedDisk disk;

  Template(VolumeKind k, Density d) : kind(k), density(d), disk(emptyVolume(k, d, "FUZZ"), d) {}
};

TempFolder& folder() {
  static TempFolder f("tovix-fuzz-import");
  return f;
}

// Where the copies go: the first of the process through the export job of the command line to a
// file of the folder; the others by the export job to a file the harness holds open. The input's
// file is one such too, written over by each input: no file is made or removed for it.
struct Copies {
  HeldFile input{"tovix-fuzz-input"};  // the input's file, which the import opens by its path
  HeldFile wav{"tovix-fuzz-wav"};
  std::vector<std::uint8_t> file;
  bool first = true;
};

Copies& copies() {
  static Copies c;
  return c;
}

std::string where(const Template& t) {
  return std::string(kindName(t.kind)) + (t.density == Density::High ? " high density" : " double density");
}

std::string said(const Outcome& outcome) {
  TextOutput text;
  showOutcome(outcome, text);
  return text.text();
}

// The volume loaded afresh, which must be sound and waste no block.
struct Loaded {
  QuietOutput output;
  Job job;
  Loaded(Drive& drive, const Template& t, const char* after) : job(drive, {"/L"}, output) {
    if (job.run().code != OutcomeCode::Done) fail(where(t) + ": the volume does not load after " + after);
    const VolumeCheck check = checkVolume(job.volume());
    if (!check.consistent() || check.leakedBlocks != 0) {
      fail(where(t) + ": the volume is damaged after " + after + ":\n" + problemsOf(job.volume(), check));
    }
  }
  const Volume& volume() { return job.volume(); }
};

std::deque<Template>& templates() {
  static std::deque<Template> all = [] {
    std::deque<Template> t;
    // In the order the input's first byte picks them.
    for (const Density density : {Density::High, Density::Double}) {
      for (const VolumeKind kind : {VolumeKind::S900, VolumeKind::S1000, VolumeKind::S3000}) t.emplace_back(kind, density);
    }
    for (Template& one : t) Loaded empty(one.disk, one, "its format");
    return t;
  }();
  return all;
}

// The names the import gives the file's samples: one, or the halves of a pair.
std::vector<std::string> namesOf(const Template& t, const SoundFile& sound) {
  const std::string stored = storedCharacters(kName, t.kind);
  if (sound.channels != 2) return {stored};
  return {pairHalfName(stored, 'L', t.kind), pairHalfName(stored, 'R', t.kind)};
}

// The sample `name` comes back out as `samples`, from `volume` just loaded from `drive`.
void compareExport(Drive& drive, const Volume& volume, const Template& t, const SoundFile& sound,
                   const std::string& name, const std::vector<std::int16_t>& samples) {
  Copies& out = copies();
  const std::string path = folder().file("out.wav");
  QuietOutput output;
  Outcome copied;
  const bool throughCommandLine = out.first;
  out.first = false;
  if (throughCommandLine) {
    {
      Job job(drive, {name, path}, output);
      copied = job.run();
    }
    out.file = readBytes(path);
    std::remove(path.c_str());
  } else {
    ExportRequest request{name, path};
    request.descriptor = out.wav.descriptor();
    copied = exportFile(volume, request, progressOn(output));
  }
  if (copied.code != OutcomeCode::FileCopied) fail(where(t) + ": the imported sample does not copy out:" + said(copied));
  const std::vector<std::uint8_t>& wav = throughCommandLine ? out.file : out.wav.bytes();
  if (wav.size() < static_cast<std::size_t>(kWavHeaderBytes)) fail(where(t) + ": the copy has no WAV header");

  const long fs = static_cast<long>(getLe(wav, 24, 4));
  if (fs != sound.fs) {
    fail(where(t) + ": rate " + std::to_string(sound.fs) + " comes back as " + std::to_string(fs));
  }
  const std::size_t n = samples.size();
  // A smpl chunk may follow the data: the data chunk says how many bytes are samples.
  const std::size_t back = std::min<std::size_t>(getLe(wav, 40, 4), wav.size() - kWavHeaderBytes) / 2;
  // The S900 packs samples in pairs: an odd count comes back with one of silence behind it.
  const std::size_t expected = t.kind == VolumeKind::S900 ? n + n % 2 : n;
  if (back != expected) {
    fail(where(t) + ": " + std::to_string(n) + " samples come back as " + std::to_string(back));
  }
  const std::uint16_t mask = t.kind == VolumeKind::S900 ? 0xFFF0 : 0xFFFF;
  for (std::size_t i = 0; i < back; ++i) {
    const auto want = static_cast<std::uint16_t>(i < n ? static_cast<std::uint16_t>(samples[i]) & mask : 0);
    const std::uint16_t got = getLe16(wav, kWavHeaderBytes + 2 * i);
    if (got != want) fail(where(t) + ": sample " + std::to_string(i) + " differs in the copy");
  }
}

Outcome importFile(Drive& drive, const Template& t, const std::string& input) {
  QuietOutput output;
  Job job(drive, {"/W", input, kName}, output);
  const Outcome outcome = job.run();
  if (outcome.code == OutcomeCode::NotAkai || outcome.code == OutcomeCode::DiskUnreadable) {
    fail(where(t) + ": the volume does not load for the import");
  }
  return outcome;
}

// The file is read as the import reads it only after an import that succeeded: one that fails
// needs nothing of it.
void importOnto(Template& t, const std::string& input, bool twice) {
  ReusedDisk& drive = t.disk;
  drive.putBack();
  if (!succeeded(importFile(drive, t, input))) {
    // Every refusal comes before the first block of the sample is written.
    // The disk is then the template still, which loads sound (see templates()).
    if (drive.changed()) fail(where(t) + ": an import that failed wrote to the disk");
    return;
  }
  SoundFile sound;
  if (!readSoundFile(input, sound).read()) fail(where(t) + ": a file that is not accepted was imported");
  const std::vector<std::string> names = namesOf(t, sound);
  std::int32_t freeAfterFirst = 0;
  {
    Loaded first(drive, t, "an import");
    for (const std::string& name : names) {
      const std::optional<int> slot = findSampleByName(first.volume(), name);
      if (!slot) fail(where(t) + ": the imported sample " + name + " is not found");
      // One block for each 1024 bytes begun, and not one more.
      const long length = first.volume().entry(*slot).length;
      const std::size_t blocks = first.volume().releasableChain(*slot).size();
      if (static_cast<long>(blocks) != blocksForLength(length)) {
        fail(where(t) + ": a sample of " + std::to_string(length) + " bytes takes " + std::to_string(blocks) + " blocks");
      }
    }
    freeAfterFirst = first.volume().freeBytes();
    compareExport(drive, first.volume(), t, sound, names.front(), sound.samples);
    if (names.size() == 2) compareExport(drive, first.volume(), t, sound, names.back(), sound.right);
  }
  if (!twice) return;

  const Outcome again = importFile(drive, t, input);
  if (!succeeded(again)) fail(where(t) + ": the same file does not replace the sample:" + said(again));
  Loaded second(drive, t, "a replacing import");
  if (second.volume().freeBytes() != freeAfterFirst) {
    fail(where(t) + ": replacing the sample by itself changes the free room from " + std::to_string(freeAfterFirst) +
         " to " + std::to_string(second.volume().freeBytes()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  templates();
  copies();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t density = data[0] & 1;
  const std::size_t kind = (data[0] >> 1) % 3;
  HeldFile& held = copies().input;
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  held.hold(file);
  const std::string input = held.path();
  if (tooLong(input, file)) return 0;
  importOnto(templates()[density * 3 + kind], input, (data[0] & 0x80) != 0);
  return 0;
}
