// Any disk image: loaded, listed in both forms, checked, and every file on it copied out in
// every form. The input's first byte chooses the disk: bit 0 a double-density image (819200
// bytes) rather than a high-density one (1638400), bit 1 drive B: rather than A:. The bytes
// after it are the image from its start, cut to the size or filled up with zeros.
//
// Besides not crashing, two things must hold:
// - a file whose chain the volume check finds sound copies out without a fault, as raw bytes
//   and, for a sample long enough for its header, as a WAV file;
// - a sound volume takes a sample (replacing the first sample on it, or in a free slot) and is
//   still sound when loaded again. Any other volume is given the sample too, for crashes only.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "transfer/sample_header.h"
#include "volume/layout.h"
#include "volume/listing.h"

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

// The volume with slot `i` alone in its directory: the export finds it and nothing else.
Volume onlySlot(const Volume& volume, int i) {
  Volume only = volume;
  for (int k = 0; k < kSlots; ++k) {
    if (k != i) only.entry[k] = DirTable{};
  }
  return only;
}

std::string nameOf(const DirTable& slot) { return reinterpret_cast<const char*>(slot.name.data()); }

void exportEverySlot(Bench& bench) {
  const Volume& volume = bench.volume;
  const std::string raw = folder().file("out.raw");
  const std::string wav = folder().file("out.wav");
  for (int i = 0; i < kSlots; ++i) {
    const DirTable& slot = volume.entry[i];
    if (slot.type == 0) continue;
    const Volume only = onlySlot(volume, i);
    const bool sound = checkVolume(only).consistent();

    QuietReport rawReport(i % 2 == 0);
    const bool rawCopied = bench.exportFrom(only, nameOf(slot), raw, slot.type, true, rawReport);
    std::remove(raw.c_str());
    if (sound && !rawCopied) fail("slot " + std::to_string(i) + ": a sound chain did not copy out raw");

    if (slot.type != 'S') continue;
    QuietReport wavReport(i % 2 != 0);
    const bool wavCopied = bench.exportFrom(only, nameOf(slot), wav, 'S', false, wavReport);
    std::remove(wav.c_str());
    const int head = volume.type == kS900 ? kS900HeaderBytes : sampleDataOffset(slot.orig, volume.type);
    if (sound && slot.length >= head && !wavCopied) {
      fail("slot " + std::to_string(i) + ": a sound sample did not copy out as WAV");
    }
  }
}

// An import onto any volume must not crash; onto a sound one it must leave a sound one.
void importOnto(MemoryDrive& drive, int drv, const Volume& loaded, bool wasSound) {
  std::string name = "FUZZ";
  for (const DirTable& slot : loaded.entry) {
    if (slot.type == 'S') {
      name = nameOf(slot);
      break;
    }
  }
  Bench bench(drive, drv);
  QuietReport report;
  if (!bench.load(report)) fail("a volume that loaded once did not load again");
  bench.importFile(toneFile(), name, report);

  Bench after(drive, drv);
  if (!after.load(report)) fail("the volume did not load after an import");
  if (!wasSound) return;
  const VolumeCheck check = checkVolume(after.volume);
  if (!check.consistent()) fail("a sound volume is damaged after an import:\n" + problemsOf(check));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  toneFile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int dens = (data[0] & 1) != 0 ? kDoubleDensity : kHighDensity;
  const int drv = (data[0] & 2) != 0 ? 1 : 0;
  std::vector<std::uint8_t> image(imageBytes(dens), 0);
  std::copy_n(data + 1, std::min(size - 1, image.size()), image.begin());

  MemoryDrive drive(std::move(image));
  Bench bench(drive, drv);
  QuietReport loadReport;
  if (!bench.load(loadReport)) return 0;

  QuietReport screen(false);
  QuietReport log(true);
  listVolume(bench.volume, drv, screen);
  listVolume(bench.volume, drv, log);
  const VolumeCheck check = checkVolume(bench.volume);
  QuietReport checkReport;
  for (const std::string& problem : check.problems) checkReport.always(problem);

  exportEverySlot(bench);
  importOnto(drive, drv, bench.volume, check.consistent());
  return 0;
}
