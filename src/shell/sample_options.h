// The leading options that say how a sample is made or copied out: --root NOTE, --loop
// START-END and --channel left|right|mix for a sample written, --stereo for one copied out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "transfer/sound_file.h"

namespace tovix {

struct FrameRange {
  long start = 0;  // the first frame of the loop
  long end = 0;    // the frame playback jumps back from
};

// A MIDI key, 0 to 127, as its number or as a name: a letter A to G, then '#' or 'b', then the
// octave, -2 to 8, numbered as the samplers show keys (C3 is key 60).
std::optional<int> parseNote(const std::string& text);
// START-END, two frame numbers, START below END.
std::optional<FrameRange> parseLoop(const std::string& text);
std::optional<ChannelChoice> parseChannel(const std::string& text);

struct SampleOptions {
  std::optional<int> root;
  std::optional<FrameRange> loop;
  std::optional<ChannelChoice> channel;
  bool stereo = false;
};

// Takes the option at `i` (with its value, either behind '=' or the next argument) when it is
// one of these, moving `i` on; an unusable value sets `usageError`.
bool takeSampleOption(const std::vector<std::string>& args, std::size_t& i, SampleOptions& options,
                      std::string& usageError);
// Why the options do not go with the job: --root, --loop and --channel with a sample written,
// --stereo with a sample copied out; "" when they do.
std::string sampleOptionsError(const SampleOptions& options, bool writesSample, bool readsSample);

}  // namespace tovix
