// Any PC file, imported as a sample onto empty S900, S1000 and S3000 volumes of both
// densities. Whatever the file holds, the volume must load again afterwards and pass the
// volume check. When the import succeeds, the sample must copy back out as WAV with the
// samples of the file (the S900 keeps their top 12 bits) and its rate, and importing the same
// file again under the same name must replace the sample without losing room.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "fuzz_support.h"
#include "transfer/slot_names.h"
#include "transfer/sound_file.h"
#include "transfer/wav_header.h"
#include "volume/layout.h"

namespace {

using namespace tovix;
using namespace tovix::fuzz;

constexpr const char* kName = "FUZZ TONE";  // fits the S900's 10 characters

struct Template {
  int kind;
  int dens;
  std::vector<std::uint8_t> image;
};

TempFolder& folder() {
  static TempFolder f("tovix-fuzz-import");
  return f;
}

const std::vector<Template>& templates() {
  static const std::vector<Template> all = [] {
    std::vector<Template> t;
    for (const int dens : {kHighDensity, kDoubleDensity}) {
      for (const int kind : {kS900, kS1000, kS3000}) t.push_back({kind, dens, emptyVolume(kind, dens, "FUZZ")});
    }
    return t;
  }();
  return all;
}

std::string where(const Template& t) {
  const char* kinds = t.kind == kS900 ? "S900" : t.kind == kS1000 ? "S1000" : "S3000";
  return std::string(kinds) + (t.dens == kHighDensity ? " high density" : " double density");
}

std::vector<std::uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loads the volume afresh and checks it.
Volume checkedVolume(MemoryDrive& drive, const Template& t, const char* after) {
  Bench bench(drive);
  QuietReport report;
  if (!bench.load(report)) fail(where(t) + ": the volume does not load after " + after);
  const VolumeCheck check = checkVolume(bench.volume);
  if (!check.consistent()) fail(where(t) + ": the volume is damaged after " + after + ":\n" + problemsOf(check));
  return bench.volume;
}

// The sample comes back out as the file's samples.
void compareExport(MemoryDrive& drive, const Volume& volume, const Template& t, const SoundFile& sound) {
  QuietReport report;
  const std::string out = folder().file("out.wav");
  Bench bench(drive);
  const bool copied = bench.exportFrom(volume, kName, out, 'S', false, report);
  const std::vector<std::uint8_t> wav = readAll(out);
  std::remove(out.c_str());
  if (!copied) fail(where(t) + ": the imported sample does not copy out");
  if (wav.size() < kWavHeaderBytes) fail(where(t) + ": the copy has no WAV header");

  const long fs = getLe16(wav, 24);
  if (fs != sound.fs) {
    fail(where(t) + ": rate " + std::to_string(sound.fs) + " comes back as " + std::to_string(fs));
  }
  const std::size_t n = sound.samples.size();
  const std::size_t back = (wav.size() - kWavHeaderBytes) / 2;
  // The S900 packs samples in pairs: an odd count comes back with one of silence behind it.
  const std::size_t expected = t.kind == kS900 ? n + n % 2 : n;
  if (back != expected) {
    fail(where(t) + ": " + std::to_string(n) + " samples come back as " + std::to_string(back));
  }
  const std::uint16_t mask = t.kind == kS900 ? 0xFFF0 : 0xFFFF;
  for (std::size_t i = 0; i < back; ++i) {
    const auto want = static_cast<std::uint16_t>(i < n ? static_cast<std::uint16_t>(sound.samples[i]) & mask : 0);
    const std::uint16_t got = getLe16(wav, kWavHeaderBytes + 2 * i);
    if (got != want) fail(where(t) + ": sample " + std::to_string(i) + " differs in the copy");
  }
}

// `sound` is the file as the import reads it, when it accepts it.
void importOnto(const Template& t, const std::string& input, const SoundFile* sound) {
  MemoryDrive drive(t.image);
  {
    Bench bench(drive);
    QuietReport report;
    if (!bench.load(report)) fail(where(t) + ": the empty volume does not load");
    if (!bench.importFile(input, kName, report)) {
      checkedVolume(drive, t, "a failed import");
      return;
    }
  }
  const Volume first = checkedVolume(drive, t, "an import");
  if (!findSampleByName(first, storedCharacters(kName, t.kind))) fail(where(t) + ": the imported sample is not found");
  if (sound == nullptr) fail(where(t) + ": a file that is not accepted was imported");
  compareExport(drive, first, t, *sound);

  Bench again(drive);
  QuietReport report;
  if (!again.load(report)) fail(where(t) + ": the volume does not load for the second import");
  if (!again.importFile(input, kName, report)) fail(where(t) + ": the same file does not replace the sample");
  const Volume second = checkedVolume(drive, t, "a replacing import");
  if (second.free != first.free) {
    fail(where(t) + ": replacing the sample by itself changes the free room from " + std::to_string(first.free) +
         " to " + std::to_string(second.free));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  templates();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = folder().file("input");
  writeBytes(input, data, size);
  QuietReport report;
  SoundFile sound;
  const bool accepted = wavcheck(input, kName, report, sound) == SoundCheck::Accepted;
  for (const Template& t : templates()) importOnto(t, input, accepted ? &sound : nullptr);
  std::remove(input.c_str());
  return 0;
}
