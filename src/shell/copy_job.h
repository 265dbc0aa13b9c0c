// --copy-to: files of one volume onto another volume, of an image or a hard disk, in one commit.
// A file goes as it is stored onto a volume of its own kind; a sample onto another kind is
// laid out again for it (an S1000 header of 150 bytes and an S3000 one of 192 over the same
// words, or the S900's 12-bit cells and the others' 16-bit words each into the other), its
// loops, root and tuning with it. The source is read whole first, so that its disk can be let
// go before the target is waited for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/outcome.h"
#include "transfer/sample_info.h"
#include "volume/volume.h"

namespace tovix {

struct FileToCopy {
  FileEntry entry;   // as the source holds it
  VolumeKind kind = VolumeKind::S1000;  // of the source volume
  std::vector<std::uint8_t> bytes;      // the file as stored
  // Of a sample: what its header tells, and its words, for a volume of another kind.
  bool sample = false;
  SampleInfo info;
  std::vector<std::int16_t> words;
  // Of a sample whose header counts more words than the file holds: why it is damaged. Onto its
  // own kind it goes as it is stored; onto another, whose header is made from the words, it is
  // left out, since it would arrive as a shorter sample that looks whole.
  std::string damaged;
};

// The files of the whole names `names` (with `stereo` a name is a pair's: both halves), read
// from `source`, which must be read whole and sound. A name that holds no file is FileNotFound
// and nothing is read further.
Outcome readFilesToCopy(const Volume& source, const std::vector<std::string>& names, bool stereo,
                        std::vector<FileToCopy>& files);

// The files onto `target`, each by its name as that volume stores it: a name a file of the same
// type holds is NameTaken unless `replace`, the room and the directory's entries are counted before anything is
// written, and one commit ends it. `place` names the target in the outcome. A damaged sample
// bound for another kind is left out, named among the failures (ExtractIncomplete, the files
// copied and those left out); when it is all there is, the outcome is FileDamaged.
Outcome copyFilesOnto(Volume& target, const std::vector<FileToCopy>& files, bool replace, const std::string& place);

}  // namespace tovix
