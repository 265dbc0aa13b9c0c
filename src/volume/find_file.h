// Finding a file by name in the directory. A capital letter in the directory matches its letter
// in either case; on S1000 and S3000 volumes the name asked for is first turned into the
// characters the volume can store, so a name finds the file it was written as.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "volume/volume.h"

namespace tovix {

// The characters of `name` as a volume of this kind stores them: its letters with accents
// folded to ASCII ones, then each through the Akai character set on S1000 and S3000 volumes,
// as they are on S900 volumes.
std::string storedCharacters(const std::string& name, VolumeKind kind);

// Whether a look-up may take the one name for the other: the same once each small letter (and
// the 5 signs above 'z' - 20h) is taken as its capital and the blanks behind are cut.
bool namesAlike(const std::string& one, const std::string& other);

// The first slot of type letter `wanted` whose name begins with `name`.
std::optional<int> findByPrefix(const Volume& volume, const std::string& name, int wanted);
std::optional<int> findByPrefix(std::span<const FileEntry> entries, const std::string& name, int wanted);

// The file of type letter `wanted` that reading takes for `name`: the first whose whole name is
// `name`, and only when there is none, the first whose name begins with `name`. Each is looked
// for with `name` in the characters the volume stores, then as it was given: a name another
// tool wrote may hold characters outside the Akai set (small letters, codes above 40), and
// asked for as the listing shows it, it is found as it is.
std::optional<int> findToRead(const Volume& volume, const std::string& name, int wanted);
// The first slot of type letter `wanted` whose whole name is `name`, in the characters the
// volume stores or as given; never a prefix.
std::optional<int> findWholeName(std::span<const FileEntry> entries, VolumeKind kind, const std::string& name,
                                 int wanted);
std::optional<int> findToRead(std::span<const FileEntry> entries, VolumeKind kind, const std::string& name,
                              int wanted);

// The first sample slot whose whole name is `name`, the blanks and NULs that fill out the slot
// ignored.
std::optional<int> findSampleByName(const Volume& volume, const std::string& name);
// The same over the entries alone.
std::optional<int> findSampleByName(std::span<const FileEntry> entries, const std::string& name);

// The sample slots of a directory by name, for a job that looks up many names in a directory it
// does not change meanwhile (an extract pairing the halves of stereo samples, the zones of its
// programs): each look-up answers as findSampleByName over the same entries, without a pass
// over the whole directory. The entries must outlive it, unchanged.
class SampleNames {
 public:
  explicit SampleNames(std::span<const FileEntry> entries);
  std::optional<int> find(const std::string& name) const;

 private:
  std::span<const FileEntry> entries_;
  // A name with its small letters (and the 5 signs above 'Z' + 20h) as their capitals and the
  // blanks behind it cut: the slots whose names may match it, in slot order.
  std::unordered_map<std::string, std::vector<int>> slots_;
};

// Every slot that holds a file, of any type, whose whole name is `name`: looked for with `name`
// in the characters the volume stores, then as it was given. Never a prefix.
std::vector<int> findAllByName(const Volume& volume, const std::string& name);

}  // namespace tovix
