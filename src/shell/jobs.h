// The jobs of a run, over a loaded volume or the bare disk. Each tells its progress through the
// callback and returns its outcome; none prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/progress.h"
#include "floppy/block_device.h"
#include "shell/outcome.h"
#include "shell/sample_options.h"
#include "transfer/sound_file.h"
#include "volume/volume.h"

namespace tovix {

struct ExportRequest {
  std::string name;  // the Akai file to find
  std::string file;  // the PC file to create
  int wanted = kSampleLetter;  // type letter
  bool raw = false;
  // The stereo pair `name` names (its base name or either half) as one two-channel WAV.
  bool stereo = false;
  // When not -1, a descriptor the caller holds open that takes the copy in place of `file`
  // (which still names it in the texts).
  int descriptor = -1;
  // When not -1, a folder the caller holds open: the copy becomes the file `inFolder` there,
  // and without `replace` a file that is there by then is kept (FileExists). `file` still names
  // it in the texts.
  int folder = -1;
  std::string inFolder{};
  bool replace = true;
  // The folder is one the run made and has not put in place yet: the file takes its name at once.
  bool unseenFolder = false;
};

// A sound file read before the volume is loaded: a run holds the image's lock only while it
// works on the disk, never while it reads (or waits on) a PC file.
struct SoundInput {
  std::string file;
  SoundRead read{};
  SoundFile sound{};
  // False when the samples were left out and only counted: with the files read before, more than
  // any volume holds.
  bool kept = true;
  // What a program made of it gives its header in place of what the file tells: the key that
  // plays it at its own pitch, and its loop.
  std::optional<int> root{};
  std::optional<FrameRange> loop{};
};

SoundInput readSoundInput(const std::string& file, ChannelChoice channel = ChannelChoice::Both,
                          SampleKeeping keeping = SampleKeeping::InMemory);

struct ImportRequest {
  std::string file;  // the PC file to read
  std::string name;  // the sample's name on the volume
  // False for one file of many that go in one commit, which the caller makes.
  bool commit = true;
  // In place of what the file tells: the root note, and one loop.
  std::optional<int> root{};
  std::optional<FrameRange> loop{};
  // Of a stereo file, both channels make a pair NAME-L and NAME-R; or one of them, or their
  // mean, a mono sample.
  ChannelChoice channel = ChannelChoice::Both;
  // The file read already (as `channel` asks); when null, the job reads `file` itself.
  const SoundInput* input = nullptr;
};

// Loads the volume of the disk in drive `drive` (0 for A:); Done when it is loaded.
Outcome loadVolume(Volume& volume, int drive, const Progress& progress);

// Formats the disk at `density`, or without one at the density the disk reads at (high density
// when it reads at neither).
Outcome formatDisk(BlockDevice& device, int drive, VolumeKind kind, const std::string& label,
                   std::optional<Density> density, const Progress& progress);

// One file of the volume into a PC file, a sample as a mono 16-bit WAV (with a `smpl` chunk
// after the data when it has loops, a root note or a tuning) or, raw, any file byte for byte.
Outcome exportFile(const Volume& volume, const ExportRequest& request, const Progress& progress);
// The same for the file in `slot`, found already (the request's name is not looked at).
Outcome exportSlot(const Volume& volume, int slot, const ExportRequest& request, const Progress& progress);

// A sound file onto the volume as a sample, or a stereo one as a pair of samples, replacing the
// samples of those names or taking free slots; the directory, map and label go back to the
// disk last, both halves of a pair in one commit. Loop points outside the sample are refused
// before anything is written.
Outcome importSample(Volume& volume, const ImportRequest& request, const Progress& progress);
// The names, as the volume stores them, of the samples an import of a file of `channels`
// makes under `name`: one, or the left and right half of a pair.
std::vector<std::string> storedSampleNames(const std::string& name, int channels, VolumeKind kind);
// The refusal of a sound file whose loop (as "START-END") does not lie within its frames.
Outcome loopOutsideOutcome(const std::string& file, const std::string& loop, long frames);
// What standard error is told of a sound file that holds fewer frames than its header claims;
// empty for one that holds them all.
std::string shortFileNote(const std::string& file, const SoundFile& sound);

// Delete, rename and relabel (disk_work_job.cc). Each needs a volume read whole (delete and
// rename also sound chains), takes whole names only, checks every name before it changes
// anything and commits once. With `stereo` a name is the base name of a pair: both halves.
// Every file that carries a name is taken.
Outcome deleteFiles(Volume& volume, const std::vector<std::string>& names, bool stereo);
// NEW held by another file is refused (NameTaken); a sample's header takes the new name too.
Outcome renameFiles(Volume& volume, const std::string& from, const std::string& to, bool stereo);
Outcome relabelVolume(Volume& volume, const std::string& label);

// On a hard-disk volume whose partition's other volumes were walked (other_volumes.cc): the
// refusal (VolumeDamaged, nothing written) of a job that would free the chain of a file in
// `freed` that another volume holds a block of as well, or, when it `takes` blocks, of one that
// may take a block the map marks free though another volume's file holds it. A cross-link
// the job does not touch is not looked at.
// "File not found!" of a job given whole names, naming the one that is no file's.
Outcome noFileNamed(const std::string& name);

std::optional<Outcome> linkedAcrossVolumes(const Volume& volume, const std::vector<int>& freed, bool takes);

}  // namespace tovix
