// --show NAME: the keygroups and velocity zones of one program of the volume on the screen.
#pragma once

#include <string>

#include "shell/outcome.h"
#include "shell/output.h"
#include "volume/volume.h"

namespace tovix {

// Finds the program `name` as a read finds a file, reads and decodes it and shows it on
// `output`; a name that finds no program is FileNotFound, a file that does not read or decode
// FileDamaged (or FileReadFailed), its reason saying why.
Outcome showProgram(const Volume& volume, const std::string& name, Output& output);

}  // namespace tovix
