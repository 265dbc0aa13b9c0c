/*
 * Finds one program file by name on a loaded volume, decodes it and prints its keygroups; a step
 * that fails returns its own outcome before anything is shown.
 */
#include "shell/show_program.h"

#include "shell/texts.h"
#include "transfer/program_file.h"
#include "volume/find_file.h"

namespace tovix {

Outcome showProgram(const Volume& volume, const std::string& name, Output& output) {
  const std::optional<int> slot = findToRead(volume, name, kProgramLetter);
  if (!slot) return {OutcomeCode::FileNotFound, status::kOk, name, 0, name + ": no program of that name on the volume"};
  const ProgramRead read = readProgram(volume, volume.entry(*slot));
  // Returned without a reason, so that Session::withReason can fill in the image's own problem or
  // the block that did not read.
  if (read.fault == ChainFault::ReadFailed) return {OutcomeCode::FileReadFailed, read.status};
  if (read.fault != ChainFault::None || read.decoded.fault != ProgramFault::None) {
    const std::string file = fileName(volume.entry(*slot));
    return {OutcomeCode::FileDamaged, status::kOk, file, 0, file + ": " + programErrorText(read)};
  }
  showProgramKeygroups(read.decoded.program, output);
  return {};
}

}  // namespace tovix
