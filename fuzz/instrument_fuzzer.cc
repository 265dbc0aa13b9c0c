// Any bytes as an SFZ file and as a Decent Sampler preset: the first byte picks the reader (even
// SFZ, odd the preset), the rest is the text. An SFZ #include reads the same text again, so a file
// that includes itself must stop at its depth. The readers must give regions with keys and
// velocities in range and in order, or an error; and the regions, each playing a sample, must
// make a program of every kind or an error naming a region, never a keygroup beyond its kind.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "transfer/dspreset_reader.h"
#include "transfer/program_build.h"
#include "transfer/sfz_reader.h"

namespace {

using namespace tovix;

void expectRegions(const InstrumentText& read) {
  if (!read.error.empty()) return;
  for (const InstrumentZone& r : read.regions) {
    if (r.keyLow < 0 || r.keyHigh > 127 || r.keyLow > r.keyHigh) fuzz::fail("a region's keys out of range");
    if (r.velocityLow < 0 || r.velocityHigh > 127 || r.velocityLow > r.velocityHigh) fuzz::fail("a region's velocities out of range");
    if (r.keycenter && (*r.keycenter < 0 || *r.keycenter > 127)) fuzz::fail("a key center out of range");
    if (r.sample.empty()) fuzz::fail("a region without its sample");
  }
  std::vector<RegionSample> samples(read.regions.size());
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i].names = {i % 3 == 0 ? "L" : "S", "R"};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (i % 3 != 0) samples[i].names.pop_back();
    samples[i].tuneIn256ths = static_cast<int>(i % 5) * 3000 - 6000;  // up to some 23 semitones either way
  }
  for (const ProgramKind kind : {ProgramKind::S900, ProgramKind::S1000, ProgramKind::S3000}) {
    const BuiltProgram built = buildProgram(read.regions, samples, kind, "FUZZ");
    if (!built.error.empty()) continue;
    const Program& p = built.program;
    if (p.keygroups.empty() || static_cast<int>(p.keygroups.size()) > mostKeygroups(kind)) fuzz::fail("a program of too many keygroups");
    const std::vector<std::uint8_t> bytes = encodeProgram(p);
    const ProgramDecoded back = decodeProgram(bytes, kind);
    if (back.fault != ProgramFault::None || back.program.keygroups.size() != p.keygroups.size()) {
      fuzz::fail("a built program does not decode to its keygroups");
    }
    for (std::size_t k = 0; k < p.keygroups.size(); ++k) {
      if (back.program.keygroups[k].keyLow != p.keygroups[k].keyLow || back.program.keygroups[k].keyHigh != p.keygroups[k].keyHigh) {
        fuzz::fail("a built keygroup's keys change through its bytes");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    const IncludeReader include = [&text](const std::string&, std::string&) -> std::optional<std::string> { return text; };
    expectRegions(readSfz("fuzz.sfz", text, include));
  } else {
    expectRegions(readDspreset("fuzz.dspreset", text));
  }
  return 0;
}
