// Any bytes as a program file: the first byte picks the layout (modulo 3: S900, S1000, S3000),
// the rest is the file. The decoder must read no byte past the file, and what it gives must
// hold what it promises: a program that decodes has the keygroups it counts, each with the
// zones of its kind, in a file long enough for them; one that does not says why, and the
// listing's JSON and words for it are made as a listing makes them. A program that decodes is
// also written as an extract writes its instruments, over samples of every root, tune, loop
// and stereo half the zones' names give: each region within the ranges of SFZ, the SFZ text and
// the Decent Sampler XML in printable ASCII lines.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "shell/json_output.h"
#include "shell/texts.h"
#include "transfer/program_codec.h"
#include "transfer/program_modern.h"
#include "transfer/program_text.h"

namespace {

using namespace tovix;

constexpr ProgramKind kKinds[] = {ProgramKind::S900, ProgramKind::S1000, ProgramKind::S3000};

void expectDecoded(const ProgramDecoded& d, ProgramKind kind) {
  const Program& p = d.program;
  if (p.kind != kind) fuzz::fail("a program of another kind than asked");
  if (d.fault == ProgramFault::None) {
    if (static_cast<int>(p.keygroups.size()) != p.keygroupCount || p.keygroupCount == 0) {
      fuzz::fail("a program that decodes does not hold the keygroups it counts");
    }
    if (d.length < programBytes(kind, p.keygroupCount)) fuzz::fail("keygroups decoded past the file's end");
    const std::size_t zones = kind == ProgramKind::S900 ? 2 : kZonesPerKeygroup;
    for (const Keygroup& k : p.keygroups) {
      if (k.zones.size() != zones) fuzz::fail("a keygroup without the zones of its kind");
      for (const VelocityZone& z : k.zones) {
        if (z.sounds && (z.blank || z.velocityHigh < 1)) fuzz::fail("a zone that sounds names no sample or velocity");
      }
    }
  } else {
    if (!p.keygroups.empty()) fuzz::fail("a program that does not decode holds keygroups");
    if (d.needed <= d.length && d.fault != ProgramFault::NoKeygroups) fuzz::fail("a short program that is not short");
  }
}

// A sample for every name, its values from the name's bytes, a stereo half for some.
std::optional<ZoneSample> anySample(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(name[i % name.size()]); };
  ZoneSample sample;
  sample.file = byte(1) % 2 ? "PAIR.wav" : "MONO.wav";
  sample.half = byte(1) % 2 == 0 ? StereoHalf::None : byte(2) % 2 ? StereoHalf::Left : StereoHalf::Right;
  sample.instrument.root = byte(3) % 128;
  sample.instrument.tuneIn256ths = (static_cast<std::int8_t>(byte(4)) % 51) * 256 + byte(5);
  sample.instrument.playback = static_cast<Playback>(byte(6) % 4);
  Loop loop;
  loop.start = byte(7);
  loop.end = byte(8) * 16U;
  sample.instrument.loops.push_back(loop);
  sample.frames = byte(9) * 16L;
  return sample;
}

bool printableLines(const std::string& text) {
  for (const char c : text) {
    if (c != '\n' && (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)) return false;
  }
  return true;
}

void expectInstrument(const Program& program) {
  const RegionGroup group = programRegions(program, anySample);
  for (const Region& r : group.regions) {
    if (r.keyLow < 0 || r.keyLow > r.keyHigh || r.keyHigh > 127) fuzz::fail("a region's keys outside 0-127");
    if (r.velocityLow < 0 || r.velocityLow > r.velocityHigh || r.velocityHigh > 127 || r.velocityHigh < 1) {
      fuzz::fail("a region's velocities outside 1-127");
    }
    if (r.tuneIn256ths < -127 * 256 || r.tuneIn256ths > 127 * 256) fuzz::fail("a region tuned past 127 semitones");
    if (!(r.decibels <= 6) || r.pan < -100 || r.pan > 100 || (r.width && (*r.width < -100 || *r.width > 100))) {
      fuzz::fail("a region's loudness or place outside SFZ's ranges");
    }
  }
  const std::vector<RegionGroup> groups{group};
  if (!printableLines(sfzText(groups))) fuzz::fail("an SFZ text with a byte outside printable ASCII");
  if (!printableLines(decentSamplerText(groups))) fuzz::fail("a Decent Sampler text with a byte outside printable ASCII");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const ProgramKind kind = kKinds[data[0] % 3];
  // A copy of its own size, so that a read past the file is one the sanitizer sees.
  const std::vector<std::uint8_t> file(data + 1, data + size);
  ProgramRead read;
  read.decoded = decodeProgram(file, kind);
  expectDecoded(read.decoded, kind);
  if (read.decoded.fault == ProgramFault::None) expectInstrument(read.decoded.program);
  const std::string json = programJson(read);
  if (json.empty() || json.front() != '{' || json.back() != '}') fuzz::fail("a program's JSON is no object");
  if ((read.decoded.fault != ProgramFault::None) == programErrorText(read).empty()) {
    fuzz::fail("a program's fault and its words disagree");
  }
  return 0;
}
