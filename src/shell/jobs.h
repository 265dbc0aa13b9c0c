// The jobs of a run, over a loaded volume or the bare disk. Each tells its progress through the
// callback and returns its outcome; none prints.
#pragma once

#include <string>

#include "base/progress.h"
#include "floppy/block_device.h"
#include "shell/outcome.h"
#include "volume/volume.h"

namespace tovix {

struct ExportRequest {
  std::string name;  // the Akai file to find
  std::string file;  // the PC file to create
  int wanted = 'S';  // type letter
  bool raw = false;
};

struct ImportRequest {
  std::string file;  // the PC file to read
  std::string name;  // the sample's name on the volume
};

// Loads the volume of the disk in drive `drive` (0 for A:); Done when it is loaded.
Outcome loadVolume(Volume& volume, int drive, const Progress& progress);

Outcome formatDisk(BlockDevice& device, int drive, VolumeKind kind, const std::string& label,
                   const Progress& progress);

// One file of the volume into a PC file, a sample as a mono 16-bit WAV or, raw, any file byte
// for byte.
Outcome exportFile(const Volume& volume, const ExportRequest& request, const Progress& progress);
// The same for the file in `slot`, found already (the request's name is not looked at).
Outcome exportSlot(const Volume& volume, int slot, const ExportRequest& request, const Progress& progress);

// A mono sound file onto the volume as a sample, replacing the sample of that name or taking a
// free slot; the directory, map and label go back to the disk last.
Outcome importSample(Volume& volume, const ImportRequest& request, const Progress& progress);

}  // namespace tovix
