#include "shell/json_output.h"

#include <array>

#include "base/text_format.h"
#include "shell/console.h"
#include "shell/texts.h"
#include "transfer/sample_header.h"
#include "transfer/sample_layout.h"
#include "transfer/stereo_pair.h"
#include "volume/find_file.h"
#include "volume/stored_name.h"

namespace tovix {
namespace {

// The length of the UTF-8 sequence at `at`, or 0 when none starts there (overlong forms,
// surrogates and code points past U+10FFFF are no UTF-8).
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  std::size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                  : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (n == 0 || at + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
  }
  if (n == 3 && ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0))) return 0;
  if (n == 4 && ((lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90))) return 0;
  return n;
}

std::string number(long value) { return std::to_string(value); }

std::string member(const char* key, const std::string& value) {
  std::string out = jsonString(key);
  out += ": ";
  out += value;
  return out;
}

// `members` as one object on one line.
std::string object(const std::vector<std::string>& members) {
  std::string out = "{";
  for (std::size_t i = 0; i < members.size(); ++i) {
    out += i == 0 ? "" : ", ";
    out += members[i];
  }
  out += "}";
  return out;
}

// `items` as an array, each on a line of its own at `indent`.
std::string array(const std::vector<std::string>& items, const std::string& indent) {
  if (items.empty()) return "[]";
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out += indent;
    out += "  ";
    out += items[i];
  }
  out += "\n";
  out += indent;
  out += "]";
  return out;
}

std::string strings(const std::vector<std::string>& texts, const std::string& indent) {
  std::vector<std::string> items;
  for (const std::string& text : texts) items.push_back(jsonString(text));
  return array(items, indent);
}

// Bytes of a disk as the screen shows them: every byte one code page 437 character.
std::string diskText(std::string_view bytes) { return jsonString(cp437ToUtf8(bytes, true)); }

std::string failureJson(const Outcome& failure) {
  std::vector<std::string> members{member("file", jsonString(failure.subject)),
                                   member("code", jsonString(outcomeCodeName(failure.code))),
                                   member("message", jsonString(outcomeMessage(failure)))};
  if (!failure.reason.empty()) members.push_back(member("reason", jsonString(failure.reason)));
  return object(members);
}

const char* playbackName(Playback playback) {
  switch (playback) {
    case Playback::LoopInRelease: return "loop_in_release";
    case Playback::LoopUntilRelease: return "loop_until_release";
    case Playback::NoLooping: return "no_looping";
    case Playback::PlayToEnd: return "play_to_end";
  }
  return "loop_in_release";
}

const char* loopKindName(LoopKind kind) {
  switch (kind) {
    case LoopKind::Forward: return "forward";
    case LoopKind::Alternating: return "alternating";
    case LoopKind::Backward: return "backward";
  }
  return "forward";
}

std::string loopJson(const Loop& loop) {
  return object({member("start", number(loop.start)), member("end", number(loop.end)), member("fine", number(loop.fine)),
                 member("time", number(loop.time)), member("kind", jsonString(loopKindName(loop.kind)))});
}

// The other half of the stereo pair the sample in `slot` is a half of, by name, as the
// samplers pair them; null when there is none.
std::string partnerJson(const Volume& volume, int slot) {
  const std::string name(volume.entry(slot).text());
  const std::string base = pairBaseName(name);
  if (base == name) return "null";
  for (const char side : {'L', 'R'}) {
    if (pairHalfName(base, side, volume.kind()) != name) continue;
    const std::optional<int> other = findSampleByName(volume, pairHalfName(base, side == 'L' ? 'R' : 'L', volume.kind()));
    if (!other) return "null";
    return object({member("slot", number(*other)), member("name", diskText(volume.entry(*other).text()))});
  }
  return "null";
}

// What the header of a sample tells, or null when its first block holds no whole header.
std::string sampleJson(const Volume& volume, int slot) {
  const FileEntry& entry = volume.entry(slot);
  const SampleLayout layout = sampleLayout(entry.length, volume.kind(), entry.typeByte, entry.compressed());
  if (!layout.wholeHeader) return "null";
  std::array<std::uint8_t, kBlockSize> block{};
  FileReader reader = volume.reader(block);
  if (!reader.open(entry.start, 0)) return "null";
  const std::span<const std::uint8_t> header = reader.block();
  const Instrument instrument = decodeInstrument(header, volume.kind() == VolumeKind::S900);
  std::vector<std::string> loops;
  for (const Loop& loop : instrument.loops) loops.push_back(loopJson(loop));
  std::string loopList = "[";
  for (std::size_t i = 0; i < loops.size(); ++i) loopList += (i == 0 ? "" : ", ") + loops[i];
  return object({member("rate", number(decodeSampleRate(header, volume.kind()))),
                 member("frames", number(decodeSampleWords(header, volume.kind()))),
                 member("root_note", number(instrument.root)), member("tune_cents", number(instrument.tune)),
                 member("playback", jsonString(playbackName(instrument.playback))),
                 member("play_start", number(instrument.playStart)), member("loops", loopList + "]"),
                 member("partner", partnerJson(volume, slot))});
}

std::string fileJson(const Volume& volume, int slot, const StoredName& stored) {
  const FileEntry& entry = volume.entry(slot);
  std::string bytes = "[";
  for (std::size_t i = 0; i < stored.size(); ++i) {
    bytes += i == 0 ? "" : ", ";
    bytes += number(stored[i]);
  }
  const char letter = static_cast<char>(entry.typeLetter);
  return object({member("slot", number(slot)), member("name", diskText(entry.text())),
                 member("stored_name", bytes + "]"), member("type", diskText(std::string_view(&letter, 1))),
                 member("type_byte", number(entry.typeByte)), member("length", number(entry.length)),
                 member("start", number(entry.start)),
                 member("sample", entry.typeLetter == 'S' ? sampleJson(volume, slot) : "null")});
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  // Characters that go as they are, in runs.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    const std::size_t n = byte < 0x80 ? 1 : utf8Length(text, i);
    if (n > 1 || (n == 1 && byte >= 0x20 && byte != 0x7F && c != '"' && c != '\\')) {
      i += n;
      continue;
    }
    out.append(text.substr(run, i - run));
    if (n == 0) {
      out += "\xEF\xBF\xBD";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += format("\\u%04X", static_cast<unsigned>(byte));
    }
    i += n == 0 ? 1 : n;
    run = i;
  }
  out.append(text.substr(run));
  out += '"';
  return out;
}

const char* outcomeCodeName(OutcomeCode code) {
  switch (code) {
    case OutcomeCode::Done: return "done";
    case OutcomeCode::Formatted: return "formatted";
    case OutcomeCode::FormatFailed: return "format_failed";
    case OutcomeCode::FormatNoDisk: return "format_no_disk";
    case OutcomeCode::NotAkai: return "not_akai";
    case OutcomeCode::DiskUnreadable: return "disk_unreadable";
    case OutcomeCode::FileNotFound: return "file_not_found";
    case OutcomeCode::CannotCreate: return "cannot_create";
    case OutcomeCode::FileReadFailed: return "file_read_failed";
    case OutcomeCode::FileDamaged: return "file_damaged";
    case OutcomeCode::CannotWrite: return "cannot_write";
    case OutcomeCode::FileCopied: return "file_copied";
    case OutcomeCode::VolumeNotReadWhole: return "volume_not_read_whole";
    case OutcomeCode::VolumeDamaged: return "volume_damaged";
    case OutcomeCode::DirectoryFull: return "directory_full";
    case OutcomeCode::SoundUnreadable: return "sound_unreadable";
    case OutcomeCode::NotMono: return "not_mono";
    case OutcomeCode::RateTooHigh: return "rate_too_high";
    case OutcomeCode::DiskFull: return "disk_full";
    case OutcomeCode::WriteFailed: return "write_failed";
    case OutcomeCode::SampleCopied: return "sample_copied";
    case OutcomeCode::Inconsistent: return "inconsistent";
    case OutcomeCode::FolderUnusable: return "folder_unusable";
    case OutcomeCode::FileExists: return "file_exists";
    case OutcomeCode::FilesExtracted: return "files_extracted";
    case OutcomeCode::ExtractIncomplete: return "extract_incomplete";
    case OutcomeCode::NameTwice: return "name_twice";
    case OutcomeCode::BatchNoRoom: return "batch_no_room";
    case OutcomeCode::BatchNoSlots: return "batch_no_slots";
    case OutcomeCode::SamplesAdded: return "samples_added";
    case OutcomeCode::LoopOutside: return "loop_outside";
    case OutcomeCode::Converted: return "converted";
  }
  return "unknown";
}

std::string outcomeJson(const Outcome& outcome) {
  std::vector<std::string> failures;
  for (const Outcome& failure : outcome.failures) failures.push_back(failureJson(failure));
  std::vector<std::string> members{member("code", jsonString(outcomeCodeName(outcome.code))),
                                   member("success", succeeded(outcome) ? "true" : "false"),
                                   member("message", jsonString(outcomeMessage(outcome))),
                                   member("files", strings(outcome.written, "  ")),
                                   member("failures", array(failures, "  "))};
  if (!outcome.reason.empty()) members.push_back(member("reason", jsonString(outcome.reason)));
  return object(members);
}

std::string listingJson(const Volume& volume, int drive) {
  const std::vector<StoredName> stored = storedNames(volume);
  std::vector<std::string> files;
  for (int slot = 0; slot < volume.slots(); ++slot) {
    if (volume.entry(slot).holdsFile()) files.push_back(fileJson(volume, slot, stored[static_cast<std::size_t>(slot)]));
  }
  const std::string label(reinterpret_cast<const char*>(volume.label().data()));
  return object({member("drive", jsonString(std::string(1, static_cast<char>('A' + drive)))),
                 member("kind", jsonString(kindName(volume.kind()))),
                 member("density", jsonString(volume.density() == Density::High ? "hd" : "dd")),
                 member("label", diskText(label)), member("free_bytes", number(volume.usableBytes())),
                 member("entries", number(volume.slots())), member("read_whole", volume.readWhole() ? "true" : "false"),
                 member("files", array(files, "  "))});
}

std::string linesJson(const std::vector<std::string>& lines) { return strings(lines, "  "); }

}  // namespace tovix
