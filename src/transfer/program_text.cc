#include "transfer/program_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "transfer/program_scaling.h"

namespace tovix {
namespace {

// A number as both formats read it, whatever the locale: `digits` significant digits, no more
// than the value needs (a tuning in 1/256 semitone comes out exact). Not std::to_chars, which
// the page's C++ library has for integers only.
std::string number(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  std::string out(text);
  std::replace(out.begin(), out.end(), ',', '.');  // a decimal comma of the locale
  return out == "-0" ? "0" : out;
}

std::string exact(double value) { return number(value, 12); }
std::string measured(double value) { return number(value, 6); }

std::string sfzLoopMode(RegionLoop loop) {
  switch (loop) {
    case RegionLoop::OneShot: return "one_shot";
    case RegionLoop::Continuous: return "loop_continuous";
    case RegionLoop::UntilRelease: return "loop_sustain";
    case RegionLoop::None: break;
  }
  return "no_loop";
}

bool loops(const Region& r) { return r.loop == RegionLoop::Continuous || r.loop == RegionLoop::UntilRelease; }

// A program's name as an SFZ label. A player reads a value up to the end of its line, a '<'
// (a header), a `//` (a comment) or a blank before `name=` (the next opcode), and names on a
// disk hold any byte: those and the bytes of no character set become '_'.
std::string sfzLabel(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || c == '<' || c == '>' || c == '=' || c == '/') c = '_';
  }
  return text;
}

// A sound file's name as an SFZ sample path: the name of an extracted file holds none of the
// characters that end a value, but a player takes the blanks off its ends, so a name that
// begins with one is named from the folder itself.
std::string sfzPath(const std::string& file) { return file.empty() || file[0] != ' ' ? file : "./" + file; }

// Text in an XML attribute: the characters that end or begin markup as entities, control
// bytes as blanks and, since a name's bytes above 7Eh are in no one character set and the file
// says UTF-8, those as '_'.
std::string xmlText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(byte < 0x20 ? ' ' : byte > 0x7E ? '_' : c);
    }
  }
  return out;
}

void putSfzRegion(std::string& out, const Region& r) {
  const SfzTune tune = sfzTune(r.tuneIn256ths);
  out += "<region>\n";
  out += "lokey=" + std::to_string(r.keyLow) + " hikey=" + std::to_string(r.keyHigh);
  out += " lovel=" + std::to_string(r.velocityLow) + " hivel=" + std::to_string(r.velocityHigh) + "\n";
  out += "pitch_keycenter=" + std::to_string(r.keyCenter) + " transpose=" + std::to_string(tune.transpose) +
         " tune=" + exact(tune.cents) + "\n";
  if (r.constantPitch) out += "pitch_keytrack=0\n";
  // A pan on a stereo file is a balance between its sides: the image moves by its position.
  out += "volume=" + exact(r.decibels);
  out += r.width ? " width=" + std::to_string(*r.width) + " position=" + std::to_string(r.pan)
                 : " pan=" + std::to_string(r.pan);
  out += "\n";
  // No loop mode where the player's own, taken from the sound file, is the sample's: it reads
  // back as the zone playing as its sample says.
  if (!r.loopsAsFile) out += "loop_mode=" + sfzLoopMode(r.loop) + (loops(r) ? " " : "");
  if (loops(r)) out += "loop_start=" + std::to_string(r.loopStart) + " loop_end=" + std::to_string(r.loopLast);
  if (!r.loopsAsFile || loops(r)) out += "\n";
  if (r.envelope) {
    out += "ampeg_attack=" + measured(r.attack) + " ampeg_decay=" + measured(r.decay) +
           " ampeg_sustain=" + measured(100 * r.sustain) + " ampeg_release=" + measured(r.release) + "\n";
  }
  if (r.cutoff) out += "fil_type=lpf_2p cutoff=" + measured(*r.cutoff) + "\n";
  out += "sample=" + sfzPath(r.file) + "\n";  // last: the path runs to the end of its line
}

void putDecentSample(std::string& out, const Region& r) {
  out += "      <sample path=\"" + xmlText(r.file) + "\" rootNote=\"" + std::to_string(r.keyCenter) + "\" loNote=\"" +
         std::to_string(r.keyLow) + "\" hiNote=\"" + std::to_string(r.keyHigh) + "\" loVel=\"" +
         std::to_string(r.velocityLow) + "\" hiVel=\"" + std::to_string(r.velocityHigh) + "\" tuning=\"" +
         exact(tuneSemitones(r.tuneIn256ths)) + "\" volume=\"" + exact(r.decibels) + "dB\" pan=\"" +
         std::to_string(r.pan) + "\"";
  if (r.constantPitch) out += " pitchKeyTrack=\"0\"";
  if (loops(r)) {
    out += " loopEnabled=\"true\" loopStart=\"" + std::to_string(r.loopStart) + "\" loopEnd=\"" +
           std::to_string(r.loopLast) + "\"";
  } else {
    out += " loopEnabled=\"false\"";
  }
  if (r.envelope) {
    out += " attack=\"" + measured(r.attack) + "\" decay=\"" + measured(r.decay) + "\" sustain=\"" +
           measured(r.sustain) + "\" release=\"" + measured(r.release) + "\"";
  }
  out += "/>\n";
}

}  // namespace

std::string sfzText(std::span<const RegionGroup> groups) {
  std::string out = "// Written by tovix from the sampler's program";
  out += groups.size() == 1 ? "" : "s of one MIDI program number";
  out += ".\n";
  for (const RegionGroup& group : groups) {
    out += "\n<group>\ngroup_label=" + sfzLabel(group.name) + "\n";
    for (const Region& r : group.regions) putSfzRegion(out, r);
  }
  return out;
}

std::string decentSamplerText(std::span<const RegionGroup> groups) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DecentSampler minVersion=\"1.0.0\">\n  <groups>\n";
  for (const RegionGroup& group : groups) {
    // The regions that do not filter first, then those of each cutoff, in the order they come.
    std::vector<std::optional<double>> cutoffs;
    for (const Region& r : group.regions) {
      if (std::find(cutoffs.begin(), cutoffs.end(), r.cutoff) == cutoffs.end()) cutoffs.push_back(r.cutoff);
    }
    std::stable_partition(cutoffs.begin(), cutoffs.end(), [](const std::optional<double>& c) { return !c; });
    if (cutoffs.empty()) cutoffs.emplace_back();
    for (const std::optional<double>& cutoff : cutoffs) {
      out += "    <group name=\"" + xmlText(group.name) + "\">\n";
      if (cutoff) out += "      <effects><effect type=\"lowpass\" frequency=\"" + measured(*cutoff) + "\"/></effects>\n";
      for (const Region& r : group.regions) {
        if (r.cutoff == cutoff) putDecentSample(out, r);
      }
      out += "    </group>\n";
    }
  }
  out += "  </groups>\n</DecentSampler>\n";
  return out;
}

}  // namespace tovix
