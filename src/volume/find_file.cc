/*
 * Searches decoded directory entries in slot order, so each pass for a single file takes the
 * lowest slot that matches. Two tests decide a match, one on whole names and one on beginnings,
 * and both rest on the same comparison of single characters. A look-up for reading tries the
 * stricter test first, and under each test the stored spelling before the given one. For repeated
 * look-ups an index groups sample slots under a folded key, and the whole-name test then picks
 * among them.
 */
#include "volume/find_file.h"

#include "volume/akai_chars.h"

namespace tovix {
namespace {

// The order of the arguments matters: a stored K (4Bh) matches an asked k (6Bh), but a stored k
// does not match an asked K.
bool sameChar(std::uint8_t stored, unsigned char asked) {
  return stored == asked || (stored >= 0x41 && stored <= 0x5F && asked == stored + 0x20);
}

int nameLength(const FileEntry& slot) {
  int length = 0;
  while (length < kNameChars && slot.name[length] != 0) ++length;
  return length;
}

// Past its end a name reads as NUL, so beginsWith can look one position ahead without a length
// check.
unsigned char charOf(const std::string& name, std::size_t i) {
  return i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
}

// Position by position; the slot is found once the slot's name or `name` ends right behind a
// position that matched. A slot name always ends by position 12.
bool beginsWith(const FileEntry& slot, const std::string& name) {
  for (std::size_t i = 0; i < kNameChars; ++i) {
    // An empty `name` reads as NUL at position 0, so it finds only a slot whose name is empty too.
    if (!sameChar(slot.name[i], charOf(name, i))) return false;
    // Either side may be the shorter: an asked KICK finds KICK 2, and a stored KICK ended by a NUL
    // is found by KICKDRUM.
    if (slot.name[i + 1] == 0 || charOf(name, i + 1) == 0) return true;
  }
  return false;
}

bool equalsName(const FileEntry& slot, const std::string& name) {
  int length = nameLength(slot);
  while (length > 0 && slot.name[length - 1] == ' ') --length;
  std::size_t asked = name.size();
  while (asked > 0 && (name[asked - 1] == ' ' || name[asked - 1] == '\0')) --asked;
  // Equal lengths also keep the loop below inside `name`, and an asked name still longer than 12
  // characters fails here.
  if (static_cast<std::size_t>(length) != asked) return false;
  for (int i = 0; i < length; ++i) {
    if (!sameChar(slot.name[i], static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// Names that equalsName may take for one another have one key: each character that a capital
// letter (41h-5Fh) in the directory matches 20h above it is taken as that capital.
char foldedKeyChar(unsigned char c) { return static_cast<char>(c >= 0x61 && c <= 0x7F ? c - 0x20 : c); }

// Must cut and fold just as keyOfName does, or SampleNames::find would miss slots that equalsName
// accepts.
std::string keyOfSlot(const FileEntry& slot) {
  int length = nameLength(slot);
  while (length > 0 && slot.name[length - 1] == ' ') --length;
  std::string key(static_cast<std::size_t>(length), '\0');
  for (int i = 0; i < length; ++i) key[static_cast<std::size_t>(i)] = foldedKeyChar(slot.name[i]);
  return key;
}

std::string keyOfName(const std::string& name) {
  std::size_t asked = name.size();
  while (asked > 0 && (name[asked - 1] == ' ' || name[asked - 1] == '\0')) --asked;
  std::string key(asked, '\0');
  for (std::size_t i = 0; i < asked; ++i) key[i] = foldedKeyChar(static_cast<unsigned char>(name[i]));
  return key;
}

std::optional<int> findByName(std::span<const FileEntry> entries, const std::string& name, int wanted) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].typeLetter == wanted && equalsName(entries[i], name)) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace

bool namesAlike(const std::string& one, const std::string& other) { return keyOfName(one) == keyOfName(other); }

std::string storedCharacters(const std::string& name, VolumeKind kind) {
  const std::string folded = foldedLetters(name);
  if (kind == VolumeKind::S900) return folded;
  std::string stored;
  for (const char c : folded) {
    // The trip to an Akai code and back leaves the character a reader of the volume would see.
    stored += static_cast<char>(akaiToAscii(asciiToAkai(static_cast<unsigned char>(c))));
  }
  return stored;
}

std::optional<int> findByPrefix(std::span<const FileEntry> entries, const std::string& name, int wanted) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].typeLetter == wanted && beginsWith(entries[i], name)) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::optional<int> findSampleByName(std::span<const FileEntry> entries, const std::string& name) {
  return findByName(entries, name, kSampleLetter);
}

std::optional<int> findWholeName(std::span<const FileEntry> entries, VolumeKind kind, const std::string& name,
                                 int wanted) {
  // The stored spelling is tried over the whole directory first, so it wins even from a higher
  // slot than one matching the name as given.
  if (const std::optional<int> slot = findByName(entries, storedCharacters(name, kind), wanted)) return slot;
  return findByName(entries, name, wanted);
}

std::optional<int> findToRead(std::span<const FileEntry> entries, VolumeKind kind, const std::string& name,
                              int wanted) {
  // With KICK 2 in slot 0 and KICK in slot 1, asking for KICK gives slot 1; a prefix search alone
  // would stop at slot 0.
  if (const std::optional<int> slot = findWholeName(entries, kind, name, wanted)) return slot;
  const std::string stored = storedCharacters(name, kind);
  if (const std::optional<int> slot = findByPrefix(entries, stored, wanted)) return slot;
  return findByPrefix(entries, name, wanted);
}

std::optional<int> findByPrefix(const Volume& volume, const std::string& name, int wanted) {
  return findByPrefix(volume.entries(), name, wanted);
}

std::optional<int> findSampleByName(const Volume& volume, const std::string& name) {
  return findSampleByName(volume.entries(), name);
}

std::optional<int> findToRead(const Volume& volume, const std::string& name, int wanted) {
  return findToRead(volume.entries(), volume.kind(), name, wanted);
}

SampleNames::SampleNames(std::span<const FileEntry> entries) : entries_(entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].typeLetter == kSampleLetter) slots_[keyOfSlot(entries[i])].push_back(static_cast<int>(i));
  }
}

std::optional<int> SampleNames::find(const std::string& name) const {
  const auto found = slots_.find(keyOfName(name));
  if (found == slots_.end()) return std::nullopt;
  // Sharing a key is not yet a match: a stored k and an asked K fold alike, yet equalsName refuses
  // them. Slots were added in ascending order, so the first accepted is the one findSampleByName
  // gives.
  for (const int slot : found->second) {
    if (equalsName(entries_[static_cast<std::size_t>(slot)], name)) return slot;
  }
  return std::nullopt;
}

std::vector<int> findAllByName(const Volume& volume, const std::string& name) {
  std::vector<int> slots;
  for (const std::string& asked : {storedCharacters(name, volume.kind()), name}) {
    for (int i = 0; i < volume.slots(); ++i) {
      if (volume.entry(i).holdsFile() && equalsName(volume.entry(i), asked)) slots.push_back(i);
    }
    // Stopping here keeps a slot that matches both spellings from being listed twice.
    if (!slots.empty()) break;
  }
  return slots;
}

}  // namespace tovix
