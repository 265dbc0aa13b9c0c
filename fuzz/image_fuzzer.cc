// Any disk image: loaded, listed on the screen and in the log form or as JSON, checked,
// committed unchanged, and then either every file on it copied out in every form or a sample
// imported onto it. The input's first byte chooses the disk and the jobs: bit 0 a double-density
// image (819200 bytes) rather than a high-density one (1638400), bit 1 drive B: rather than A:,
// bit 2 the import rather than the copies, bit 3 the JSON listing rather than the log form. The
// bytes after it are the image from its start, cut to the size or filled up with zeros.
//
// Besides not crashing, these must hold:
// - the JSON listing holds no byte a JSON text may not hold outside a string, and no control
//   byte inside one: every byte of the disk reaches it escaped or as a character;
// - loading writes nothing: the volume just loaded has no change to commit, it
//   would write the system area (blocks 0-4) and the S3000 directory exactly as the disk holds
//   them, and committing it leaves every byte of the disk as it was;
// - a file whose chain is sound copies out raw without a fault, and, when it is a sample the
//   volume check finds whole (as long as its header, holding the words the header counts), as
//   a WAV file, which a sample the check finds short never does; a copy that succeeds is whole:
//   as many bytes as the file holds, or as the WAV header says;
// - a sound volume takes a sample (replacing the first sample on it, or in a free slot) unless
//   its disk or directory is full; the sample is then found under its name, the blocks the
//   commit wrote are what the volume holds, and the volume is still sound when loaded again.
//   Any other volume is given the sample too, for crashes only.
//
// For speed: the disk of each density is one buffer for every input, of which only what the
// last input changed is put back; the volume is checked once, and only a chain that runs into
// another file's block is walked again alone; the copies go to a file the harness holds open,
// after the first that the process writes through a temporary file and its rename; of the
// copies' progress notes and outcomes each kind is shown once an input in either form, as the
// rest differ only in the names and numbers the listing shows already; a disk the import left
// unchanged is not loaded again.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/little_endian.h"
#include "fuzz_support.h"
#include "shell/jobs.h"
#include "shell/json_output.h"
#include "shell/texts.h"
#include "transfer/sample_header.h"
#include "transfer/wav_header.h"
#include "volume/find_file.h"

namespace {

using namespace tovix;
using namespace tovix::fuzz;

TempFolder& folder() {
  static TempFolder f("tovix-fuzz-image");
  return f;
}

const std::string& toneFile() {
  static const std::string path = [] {
    const std::string p = folder().file("tone.wav");
    writeBytes(p, toneWav(22050, 1500, 50));
    return p;
  }();
  return path;
}

std::string slotText(int i) { return "slot " + std::to_string(i); }

// Whether `text` holds a byte below 20h other than the line end. Eight bytes a word, each word
// tested without a branch, and 64 bytes copied out a step: in instrumented code every branch,
// step of a loop and sum of a pointer and an index costs a coverage hook.
bool holdsControlByte(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  std::array<std::uint64_t, 8> words{};
  std::uint64_t found = 0;
  for (std::size_t at = 0; at < text.size(); at += sizeof words) {
    const std::size_t n = std::min(sizeof words, text.size() - at);
    words.fill(0x20 * kOnes);  // blanks past the end
    std::memcpy(words.data(), text.data() + at, n);
    for (const std::uint64_t word : words) {
      // The high bit of each byte below 20h that is no line end; no carry crosses a byte.
      const std::uint64_t below = ~(((word & ~kHigh) + 0x60 * kOnes) | word) & kHigh;
      const std::uint64_t other = word ^ ('\n' * kOnes);
      found |= below & (((other & ~kHigh) + ~kHigh) | other);
    }
  }
  return found != 0;
}

// Committing the volume just loaded gives back the disk it was loaded from.
void commitUnchanged(ReusedDisk& drive, Volume& volume, const std::vector<std::uint8_t>& image) {
  if (drive.changed()) fail("loading the volume wrote to the disk");
  if (!volume.readWhole()) fail("a volume on a disk in memory was not read whole");
  if (volume.changed()) fail("a volume just loaded has changes to commit");
  if (const std::string d = differenceFromDisk(volume, image); !d.empty()) fail("a volume just loaded: " + d);
  const Status st = volume.commit();
  if (st != status::kOk) fail("committing an unchanged volume failed with status " + std::to_string(st));
  // No write reached the disk, so every byte of it is as the input left it.
  if (drive.changed()) fail("committing an unchanged volume changed the disk");
  if (volume.changed()) fail("a volume has changes to commit after its commit");
}

// The copy as a WAV file holds the data its header counts, and after them nothing or one
// whole smpl chunk.
bool wholeWav(const std::vector<std::uint8_t>& wav) {
  if (wav.size() < static_cast<std::size_t>(kWavHeaderBytes)) return false;
  const std::uint32_t riff = getLe(wav, 4, 4);
  const std::uint32_t data = getLe(wav, 40, 4);
  if (riff != wav.size() - 8 || data > wav.size() - kWavHeaderBytes) return false;
  // After the data, the chunks the export adds: the sample's header, then its loops and root;
  // together they fill the file to its end.
  std::size_t at = kWavHeaderBytes + data;
  while (at < wav.size()) {
    if (wav.size() - at < 8) return false;
    const auto id = wav.begin() + static_cast<std::ptrdiff_t>(at);
    const bool known = std::equal(id, id + 4, "smpl") || std::equal(id, id + 4, "S1H ") ||
                       std::equal(id, id + 4, "S3H ") || std::equal(id, id + 4, "S9H ");
    const std::size_t size = getLe(wav, at + 4, 4);
    if (!known || size > wav.size() - at - 8) return false;
    at += 8 + size + size % 2;
  }
  return at == wav.size();
}

// Where the copies go: to a file of the folder, through a temporary file and its rename, until
// one has been written so (the first copy of an input only); the others, to a file the harness
// holds open, written in place.
struct Copies {
  HeldFile raw{"tovix-fuzz-raw"};
  HeldFile wav{"tovix-fuzz-wav"};
  ExportRequest rawRequest{{}, folder().file("out.raw"), 'S', true};
  ExportRequest wavRequest{{}, folder().file("out.wav"), 'S', false};
  bool throughFolder = true;
  bool triedFolder = false;  // by a copy of this input: one an input at most, most of which fail
  std::vector<std::uint8_t> file;

  const ExportRequest& request(const FileEntry& entry, HeldFile& held, ExportRequest& r) {
    r.name = entry.text();
    if (r.raw) r.wanted = entry.typeLetter;
    r.descriptor = throughFolder && !triedFolder ? -1 : held.descriptor();
    triedFolder = triedFolder || r.descriptor < 0;
    return r;
  }
  // What the copy wrote; empty when it wrote nothing.
  const std::vector<std::uint8_t>& written(HeldFile& held, const ExportRequest& r) {
    if (r.descriptor >= 0) return held.bytes();
    file = readBytes(r.file);
    // A copy that made the file, however short, went through the temporary file and its rename.
    if (std::remove(r.file.c_str()) == 0) throughFolder = false;
    return file;
  }
  std::size_t writtenBytes(HeldFile& held, const ExportRequest& r) {
    return r.descriptor >= 0 ? held.size() : written(held, r).size();
  }
};

// Where the copies tell their progress and outcomes: an output in each form, on which each step
// and each outcome is shown the first time it comes in an input.
class CopyTexts {
 public:
  CopyTexts() {
    for (std::size_t form = 0; form < 2; ++form) {
      shown_[form] = progressOn(outputs_[form]);
      progress_[form] = [this, form](const ProgressNote& note) {
        if (first(steps_[form], static_cast<std::size_t>(note.step))) shown_[form](note);
      };
    }
  }
  CopyTexts(const CopyTexts&) = delete;
  CopyTexts& operator=(const CopyTexts&) = delete;

  const Progress& progress(bool logForm) const { return progress_[logForm ? 1 : 0]; }
  void show(const Outcome& outcome, bool logForm) {
    const std::size_t form = logForm ? 1 : 0;
    if (first(codes_[form], static_cast<std::size_t>(outcome.code))) showOutcome(outcome, outputs_[form]);
  }

 private:
  template <std::size_t N>
  static bool first(std::array<bool, N>& shown, std::size_t kind) {
    const bool was = shown[kind];
    shown[kind] = true;
    return !was;
  }

  std::array<QuietOutput, 2> outputs_{QuietOutput(false), QuietOutput(true)};
  std::array<std::array<bool, static_cast<std::size_t>(Step::BlocksDone) + 1>, 2> steps_{};
  std::array<std::array<bool, kOutcomeCodes>, 2> codes_{};
  std::array<Progress, 2> shown_;     // every note
  std::array<Progress, 2> progress_;  // the first of each step
};

Copies& copies() {
  static Copies c;
  return c;
}

// Whether the chain of the file in `slot` holds together on its own, from the one check of the
// whole volume, which walks every chain as the check of one file walks it until it meets a
// block of another file: a chain it finds sound is sound alone, and one it finds broken before
// any such block is broken alone. Only a chain that runs into another file's block is walked
// again alone.
bool soundAlone(const Volume& volume, const std::vector<const ChainProblem*>& problemOf, int slot) {
  const ChainProblem* problem = problemOf[static_cast<std::size_t>(slot)];
  if (problem == nullptr) return true;
  return problem->kind == ChainProblem::Kind::SharedBlock && checkFile(volume, slot).consistent();
}

void exportEverySlot(const Volume& volume, const VolumeCheck& check) {
  Copies& out = copies();
  out.triedFolder = false;
  CopyTexts texts;
  // The check stops at a chain's first problem: one a chain at most.
  std::vector<const ChainProblem*> problemOf(static_cast<std::size_t>(volume.slots()), nullptr);
  for (const ChainProblem& p : check.problems) {
    if (volume.holdsSlot(p.slot)) problemOf[static_cast<std::size_t>(p.slot)] = &p;
  }
  const std::span<const FileEntry> entries = volume.entries();
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    const FileEntry& entry = entries[static_cast<std::size_t>(i)];
    if (!entry.holdsFile()) continue;
    const bool sound = soundAlone(volume, problemOf, i);

    // The log form for the raw copies of even slots and the WAV copies of odd ones.
    const bool even = i % 2 == 0;
    const ExportRequest& raw = out.request(entry, out.raw, out.rawRequest);
    const Outcome rawCopy = exportSlot(volume, i, raw, texts.progress(even));
    texts.show(rawCopy, even);
    const bool rawCopied = rawCopy.code == OutcomeCode::FileCopied;
    // The file held open is looked at after a copy that succeeded; one in the folder is read and
    // removed in any case.
    const std::size_t rawBytes = rawCopied || raw.descriptor < 0 ? out.writtenBytes(out.raw, raw) : 0;
    if (rawCopied && rawBytes != static_cast<std::size_t>(entry.length)) {
      fail(slotText(i) + ": the raw copy does not hold the " + std::to_string(entry.length) + " bytes of the file");
    }
    if (sound && !rawCopied) fail(slotText(i) + ": a sound chain did not copy out raw");

    if (!entry.isSample()) continue;
    const ExportRequest& wav = out.request(entry, out.wav, out.wavRequest);
    const Outcome wavCopy = exportSlot(volume, i, wav, texts.progress(!even));
    texts.show(wavCopy, !even);
    const bool wavCopied = wavCopy.code == OutcomeCode::FileCopied;
    if (wavCopied && !wholeWav(out.written(out.wav, wav))) {
      fail(slotText(i) + ": the WAV copy does not hold what its header says");
    }
    const bool whole = sound && !checkSample(volume, i);
    if (whole && !wavCopied) fail(slotText(i) + ": a sound sample did not copy out as WAV");
    if (sound && !whole && wavCopied) fail(slotText(i) + ": a sample the check finds short copied out as WAV");
  }
}

// An import onto any volume must not crash; onto a sound one it must leave a sound one.
void importOnto(ReusedDisk& drive, int drv, const Volume& loaded, bool wasSound) {
  std::string name = "FUZZ";
  for (const FileEntry& entry : loaded.entries()) {
    if (entry.isSample()) {
      name = entry.text();
      break;
    }
  }
  const VolumeKind kind = loaded.kind();
  QuietOutput output;
  Job import(drive, {driveLetter(drv), "/W", toneFile(), name}, output);
  const Outcome outcome = import.run();
  const bool copied = outcome.code == OutcomeCode::SampleCopied;
  if (copied) {
    const Volume& volume = import.volume();
    if (const std::string d = differenceFromDisk(volume, drive.bytes(), systemAreaBlocks(volume.density()));
        !d.empty()) {
      fail("after an import: " + d);
    }
    if (import.volume().changed()) fail("a volume has changes to commit after an import");
  }
  if (wasSound && !copied && outcome.code != OutcomeCode::DiskFull && outcome.code != OutcomeCode::DirectoryFull) {
    TextOutput said;
    showOutcome(outcome, said);
    fail("the import onto a sound volume failed:" + said.text());
  }

  // A disk the import wrote nothing to loads again as it loaded first, into a volume the check
  // found as it was.
  if (!drive.changed()) return;
  Job after(drive, {driveLetter(drv), "/L"}, output);
  if (after.run().code != OutcomeCode::Done) fail("the volume does not load after an import");
  if (!wasSound) return;
  const Volume& volume = after.volume();
  const VolumeCheck check = checkVolume(volume);
  if (!check.consistent()) fail("a sound volume is damaged after an import:\n" + problemsOf(volume, check));
  if (!copied) return;
  const std::size_t chars = kind == VolumeKind::S900 ? kS900NameChars : kNameChars;
  // The name is folded to the volume's characters before it is cut to a slot's length, as the
  // import does: a byte of another character set may fold to two letters.
  if (!findSampleByName(volume, storedCharacters(name, kind).substr(0, chars))) {
    fail("the sample imported as \"" + name + "\" is not found under its name");
  }
}

// The disk of each density, reused from one input to the next.
ReusedDisk& disk(Density density) {
  static ReusedDisk high(std::vector<std::uint8_t>(imageBytes(Density::High), 0), Density::High);
  static ReusedDisk low(std::vector<std::uint8_t>(imageBytes(Density::Double), 0), Density::Double);
  return density == Density::High ? high : low;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  toneFile();
  copies();
  disk(Density::High);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Density density = (data[0] & 1) != 0 ? Density::Double : Density::High;
  const int drv = (data[0] & 2) != 0 ? 1 : 0;
  ReusedDisk& drive = disk(density);
  drive.take(data + 1, size - 1);
  const std::vector<std::uint8_t>& image = drive.image();

  QuietOutput screen(false);
  Job list(drive, {driveLetter(drv)}, screen);
  if (list.run().code != OutcomeCode::Done) return 0;
  Volume& volume = list.volume();
  if (volume.density() != density) fail("the disk's density was taken for the other one");

  // Each of the listing's forms, and each of the two jobs after it, costs about as much as all
  // the rest: an input runs one of each.
  if ((data[0] & 8) != 0) {
    if (holdsControlByte(listingJson(volume, drv))) fail("a control byte in the JSON listing");
  } else {
    QuietOutput log(true);
    showListing(volume, drv, log);
  }
  const VolumeCheck check = checkVolume(volume);
  QuietOutput checkOutput;
  showCheck(volume, check, checkOutput);

  commitUnchanged(drive, volume, image);
  if ((data[0] & 4) != 0) {
    importOnto(drive, drv, volume, check.consistent());
  } else {
    exportEverySlot(volume, check);
  }
  return 0;
}
