/*
 * Turns the leading sample options into a SampleOptions value. takeSampleOption recognises one
 * option at the given position, moves past it and its value, and hands the text to the matching
 * parser; a parser's nullopt becomes the usage error. sampleOptionsError weighs the collected
 * options against the job, so it belongs after the last option is taken.
 */
#include "shell/sample_options.h"

#include <cctype>
#include <charconv>

namespace tovix {
namespace {

// The whole of `text` as a number of at most 9 digits.
std::optional<long> wholeNumber(std::string_view text) {
  long value = 0;
  // Nine digits reach 999999999, which fits a 32-bit long. from_chars would accept a minus, so
  // signs are refused here and a result is never negative.
  if (text.empty() || text.size() > 9 || text[0] == '-' || text[0] == '+') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The value of option `name` at `i`: "--name=VALUE", or "--name" and the next argument.
std::optional<std::string> valueOf(const std::vector<std::string>& args, std::size_t& i, const std::string& name) {
  const std::string& a = args[i];
  if (a == name) {
    // Moves past both arguments before the bound is tested: with the name last of 3 arguments, i
    // goes from 2 to 4, so a caller must test i with <, not !=.
    i += 2;
    return i - 1 < args.size() ? std::optional<std::string>(args[i - 1]) : std::nullopt;
  }
  if (a.rfind(name + "=", 0) != 0) return std::nullopt;
  ++i;
  return a.substr(name.size() + 1);
}

}  // namespace

std::optional<int> parseNote(const std::string& text) {
  // A number above 127 is refused here and not tried as a note name.
  if (const std::optional<long> key = wholeNumber(text)) {
    if (*key <= 127) return static_cast<int>(*key);
    return std::nullopt;
  }
  static constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G above C
  if (text.empty()) return std::nullopt;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (letter < 'A' || letter > 'G') return std::nullopt;
  int key = kSemitones[letter - 'A'];
  std::size_t at = 1;
  // Only the second character can be an accidental, so in "bb3" the first b is the note and the
  // second the flat: 11 - 1 + 12 * 5 = 70.
  if (at < text.size() && (text[at] == '#' || text[at] == 'b')) key += text[at++] == '#' ? 1 : -1;
  std::string_view octave(text);
  octave.remove_prefix(at);
  const bool below = !octave.empty() && octave[0] == '-';
  if (below) octave.remove_prefix(1);
  const std::optional<long> number = octave.size() == 1 ? wholeNumber(octave) : std::nullopt;
  if (!number) return std::nullopt;
  key += 12 * (static_cast<int>(below ? -*number : *number) + 2);  // C-2 is key 0
  // The octave may be any single digit, signed or not, so this test sets the real limits: G8 gives
  // 7 + 120 = 127 and passes, G#8 gives 128 and Cb-2 gives -1.
  if (key < 0 || key > 127) return std::nullopt;
  return key;
}

std::optional<FrameRange> parseLoop(const std::string& text) {
  const std::size_t dash = text.find('-');
  if (dash == std::string::npos) return std::nullopt;
  // The split is at the first dash; in "5--9" the second part is "-9", which wholeNumber refuses.
  const std::optional<long> start = wholeNumber(std::string_view(text).substr(0, dash));
  const std::optional<long> end = wholeNumber(std::string_view(text).substr(dash + 1));
  if (!start || !end || *start >= *end) return std::nullopt;
  return FrameRange{*start, *end};
}

std::optional<ChannelChoice> parseChannel(const std::string& text) {
  if (text == "left") return ChannelChoice::Left;
  if (text == "right") return ChannelChoice::Right;
  if (text == "mix") return ChannelChoice::Mix;
  return std::nullopt;
}

bool takeSampleOption(const std::vector<std::string>& args, std::size_t& i, SampleOptions& options,
                      std::string& usageError) {
  const std::string& a = args[i];
  if (a == "--stereo") {
    options.stereo = true;
    ++i;
    return true;
  }
  for (const char* name : {"--root", "--loop", "--channel"}) {
    const std::string option(name);
    if (a != option && a.rfind(option + "=", 0) != 0) continue;
    const std::optional<std::string> value = valueOf(args, i, option);
    const std::string text = value.value_or("");
    // The parse result is stored within the condition, so a repeated option replaces the earlier
    // value, and a bad one leaves the field empty.
    if (option == "--root" && (options.root = parseNote(text)) == std::nullopt) {
      usageError = "option --root needs a MIDI key 0 to 127 or a note name such as C3 or F#2, not \"" + text + "\"";
    } else if (option == "--loop" && (options.loop = parseLoop(text)) == std::nullopt) {
      usageError = "option --loop needs START-END in frames, START below END, not \"" + text + "\"";
    } else if (option == "--channel" && (options.channel = parseChannel(text)) == std::nullopt) {
      usageError = "option --channel needs left, right or mix, not \"" + text + "\"";
    }
    // True means the option was recognised, not that its value was usable; the caller learns that
    // from usageError.
    return true;
  }
  return false;
}

std::string sampleOptionsError(const SampleOptions& options, bool writesSample, bool readsSample) {
  if ((options.root || options.loop || options.channel) && !writesSample) {
    return "--root, --loop and --channel go with a sample written (/W) only";
  }
  if (options.stereo && !readsSample) return "--stereo goes with a sample copied out only";
  return {};
}

}  // namespace tovix
