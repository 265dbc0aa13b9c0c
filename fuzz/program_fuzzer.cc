// Any bytes as a program file: the first byte picks the layout (modulo 3: S900, S1000, S3000),
// the rest is the file. The decoder must read no byte past the file, and what it gives must
// hold what it promises: a program that decodes has the keygroups it counts, each with the
// zones of its kind, in a file long enough for them; one that does not says why, and the
// listing's JSON and words for it are made as a listing makes them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "shell/json_output.h"
#include "shell/texts.h"
#include "transfer/program_codec.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const ProgramKind kind = kKinds[data[0] % 3];
  // A copy of its own size, so that a read past the file is one the sanitizer sees.
  const std::vector<std::uint8_t> file(data + 1, data + size);
  ProgramRead read;
  read.decoded = decodeProgram(file, kind);
  expectDecoded(read.decoded, kind);
  const std::string json = programJson(read);
  if (json.empty() || json.front() != '{' || json.back() != '}') fuzz::fail("a program's JSON is no object");
  if ((read.decoded.fault != ProgramFault::None) == programErrorText(read).empty()) {
    fuzz::fail("a program's fault and its words disagree");
  }
  return 0;
}
