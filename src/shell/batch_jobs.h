// The jobs over many files in one run: every file of a volume into a folder, and many sound
// files onto a volume in one commit. Each tells BlocksDone as it goes, not the notes of every
// file, and returns one outcome that holds the outcome of each file that failed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/progress.h"
#include "base/spool_file.h"
#include "shell/extract_folder.h"
#include "shell/jobs.h"
#include "shell/outcome.h"
#include "transfer/instrument_regions.h"
#include "volume/volume.h"

namespace tovix {

struct ExtractRequest {
  std::string folder;
  bool force = false;  // replace files that are there
  int drive = 0;       // the drive letter the listing names
  // PC files never written (the image, the log): what would replace them fails.
  std::vector<std::string> kept{};
  // The block where the last read stopped with that status, when the drive can tell: a file
  // that fails on it names it.
  std::function<std::optional<long>(Status)> unreadBlock{};
};

// Every file of the volume into the folder, made if missing: samples as WAV, other files raw
// under their type letter, and the listing of the screen form as volume.txt. A file that fails
// leaves the others to be written.
Outcome extractVolume(const Volume& volume, const ExtractRequest& request, const Progress& progress);
// The same into a folder held open already (request.folder is not looked at).
Outcome extractVolumeIn(const Volume& volume, const ExtractFolder& folder, const ExtractRequest& request,
                        const Progress& progress);
// A text file of an extract, written as volume.txt is: refused when it is there without --force.
// The outcome holds it in `written` or in `failures`.
Outcome writeExtractText(const ExtractFolder& folder, const std::string& name, const std::string& text,
                         const ExtractRequest& request);
// One file's outcome into the outcome of the extract: written, or a failure that names `path`.
void noteExtracted(Outcome& result, Outcome file, const std::string& path, const ExtractRequest& request);
// A name of the disk as the name of a PC file or folder: the blanks that fill it out left off,
// no '/', control byte, byte above 7Eh or leading dot.
std::string safeFileName(const std::string& name);

// One PC file of an extract: the file in `slot`, or with a `partner` the stereo pair of the two
// halves as one two-channel WAV.
struct ExtractItem {
  int slot = 0;
  int partner = -1;  // the right half, when `slot` is the left one
  std::string file;  // its name in the folder
};

// The PC files of the volume's files, in slot order: each name made safe (no '/', control byte,
// byte above 7Eh or leading dot) and unique in the folder, a sample as NAME.wav, any other
// file as NAME.T after its type letter. A pair whose halves are alike but for their names is one
// file named after the pair.
std::vector<ExtractItem> extractPlan(const Volume& volume);

// An instrument an extract writes as NAME.sfz and NAME.dspreset: a program, named as its raw
// file is, or the programs that share a MIDI program number, as midi_program_NNN, a group each.
struct InstrumentItem {
  std::string stem;
  std::vector<int> programs;  // slots
};
std::vector<InstrumentItem> instrumentPlan(const Volume& volume, const std::vector<ExtractItem>& plan);

// The instruments of the plan into the folder, each file's outcome into `result`: the zones that
// sound, by the sound files the plan writes.
void extractInstruments(const Volume& volume, const std::vector<ExtractItem>& plan, const ExtractFolder& folder,
                        const ExtractRequest& request, Outcome& result);

// A program an --add makes: of the regions of an SFZ file or a Decent Sampler preset, or of
// sound files given with --program NAME.
struct ProgramInput {
  std::string file;  // the instrument file, or for --program its name
  std::string name;  // the program's name
  std::vector<InstrumentZone> regions;
  std::vector<std::size_t> sampleOf;  // of each region, its sound file in AddInputs::files
  std::vector<std::string> ignored;   // what the file holds that has no place in a program
  // The regions' tunings are all a player adds (an SFZ file's, a preset's): the samples' own
  // tunings come off the zones'. False for --program, whose zones play each sample as it is.
  bool wholeTunings = false;
  // The MIDI program number it shares with the other programs of its file, where the file
  // stands for programs of one number (an extract's midi_program_NNN).
  std::optional<int> midiProgram;
};

// A file that --extract writes raw, NAME.T after its type letter T, to go back as it was.
struct RawInput {
  std::string file;
  std::string name;
  std::uint8_t letter = 0;
  std::vector<std::uint8_t> bytes;
};

// What an --add takes, read before the volume is loaded: each folder given replaced by its
// sound files and raw files in name order, each file read; an instrument file's samples read
// with it.
struct AddInputs {
  std::vector<SoundInput> files;
  std::vector<ProgramInput> programs;
  std::vector<RawInput> raws;
  // Of a folder or an instrument that cannot be read: the job's outcome, which names it.
  std::optional<Outcome> refused;
  // The files are read for a hard-disk volume, which takes longer samples than a floppy.
  bool longSamples = false;

  // Appends a sound file read. Its samples stay in memory while those held there come to
  // little; the others, and those of a file read into temporary files of its own, are set
  // aside in the one spool (kept where they were all the same when it cannot take them), its
  // `sound` then naming their place there, from which the job writes them a piece at a time;
  // beyond what the largest volume holds they are only counted.
  void hold(SoundInput input);

 private:
  std::shared_ptr<SpoolFile> spool_ = std::make_shared<SpoolFile>();
  long inMemory_ = 0;  // samples of `files` in memory
  long held_ = 0;      // in memory and set aside
};

// Reads the files and folders given; with `program`, the sound files given make the program of
// that name. The samples of all files are kept (see AddInputs::hold) up to as many as the largest
// volume holds; beyond that they are counted only, as the job then fails for room.
// With `longSamples`, for a hard-disk volume, a file longer than a floppy takes is read whole
// (see readAddedSound).
AddInputs readAddInputs(const std::vector<std::string>& given, const std::string& program = {}, bool longSamples = false);
// One sound file of an --add, in memory; with `longSamples` one longer than a floppy takes in
// temporary files (the spool of AddInputs::hold takes it from them).
SoundInput readAddedSound(const std::string& file, bool longSamples);

struct AddRequest {
  // Sound files, SFZ files, Decent Sampler presets, raw files, and folders whose sound files and
  // raw files are taken.
  std::vector<std::string> files;
  // The files read already; when null, the job reads `files` itself.
  const AddInputs* inputs = nullptr;
  std::string program{};  // --program NAME: the sound files given make this program
};

// The sound files onto the volume as samples named after the files, in one commit. Every file
// is read, and the room and directory entries of all counted, before anything is written.
Outcome addSamples(Volume& volume, const AddRequest& request, const Progress& progress);

// The sample name a sound file gets: its file name without folder and extension.
std::string sampleNameOf(const std::string& file);

}  // namespace tovix
