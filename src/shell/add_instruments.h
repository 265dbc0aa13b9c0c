// The parts of an --add beside its sound files: SFZ files and Decent Sampler presets read with
// their samples, a program made of sound files by their root notes, the raw files of an extract,
// and all of them made into the files the volume takes, in its kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/batch_jobs.h"
#include "volume/volume.h"

namespace tovix {

enum class AddedKind { Sound, Instrument, Raw };

// What a file given to --add is, by its name: an instrument (.sfz, .dspreset), a raw file (one
// letter after its last dot), or a sound file.
AddedKind addedKindOf(const std::string& file);

// The instrument `file` read, its samples put into `inputs.files` (each once) and its program
// into `inputs.programs`; or the refusal, which names the file and line.
std::optional<Outcome> readInstrument(const std::string& file, AddInputs& inputs);
std::optional<Outcome> readRaw(const std::string& file, AddInputs& inputs);

// The program `name` of the sound files `inputs.files[i]`, i in `sounds`: each root from the
// file's smpl chunk or its name, keys split between neighbouring roots, files of one root told
// apart by their velocity marks.
std::optional<Outcome> programOfSounds(const std::string& name, const std::vector<std::size_t>& sounds, AddInputs& inputs);

// A note name or MIDI number in a file's name, as the samplers number octaves (C3 is key 60), and
// its velocity mark (_v1 to _v4, pp to ff) as a rank, 0 for none.
struct NameNote {
  std::optional<int> key;
  int layer = 0;
};
NameNote noteInName(const std::string& file);

// A file the volume takes beside its samples: a program made, or a raw file.
struct OtherFile {
  std::string file;  // where it came from, for the texts
  std::string name;  // as the volume stores it
  std::uint8_t typeByte = 0;
  std::vector<std::uint8_t> bytes;
};

// The programs and raw files of `inputs` as files of this volume, or the refusal of the first
// that does not fit it (a program whose kind differs, a region that makes no keygroup).
std::optional<Outcome> otherFiles(const Volume& volume, const AddInputs& inputs, std::vector<OtherFile>& files);

}  // namespace tovix
