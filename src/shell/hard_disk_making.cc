// Hard-disk volumes and images made by the writing jobs: a volume that an import or --add names
// and does not find, made in the first free entry of its partition; a volume emptied by a
// format; and a whole new image of S1000 or S3000 partitions. The structures are the volume
// layer's (volume/hard_disk_format.h); here the command line is read and the outcome told.
#include <algorithm>
#include <array>
#include <string>

#include "floppy/new_image_blocks.h"
#include "shell/find_volume.h"
#include "shell/session.h"
#include "volume/akai_chars.h"
#include "volume/directory_codec.h"
#include "volume/hard_disk_format.h"
#include "volume/held_elsewhere.h"
#include "volume/partition_header.h"

namespace tovix {
namespace {

constexpr Status kNotAnImageToFormat = 0x0C;  // a file that is no Akai disk: media type not found
constexpr std::size_t kVolumeNameChars = 12;

Outcome readOnly(const std::string& why) { return {OutcomeCode::DiskReadOnly, status::kOk, {}, 0, why}; }

// The kind a new volume of `partition` takes without --kind: that of its other volumes, then of
// the disk's, then the one its header was made for (tag names on an S3000 partition).
HardVolumeKind kindForNewVolume(const HardDisk& disk, const HardDiskPartition& partition) {
  const auto madeKind = [](const HardDiskVolume& v) { return v.kind == HardVolumeKind::S1000 || v.kind == HardVolumeKind::S3000; };
  for (const HardDiskVolume& v : partition.volumes) {
    if (madeKind(v)) return v.kind;
  }
  for (const HardDiskPartition& p : disk.partitions) {
    for (const HardDiskVolume& v : p.volumes) {
      if (p.readable && madeKind(v)) return v.kind;
    }
  }
  return partition.tags ? HardVolumeKind::S3000 : HardVolumeKind::S1000;
}

// A name as the volume table keeps it and the listing shows it: Akai codes, the blanks at its
// end left out.
std::string storedVolumeName(const std::string& typed) {
  std::array<std::uint8_t, kVolumeNameChars> codes{};
  encodeLabel(typed, VolumeKind::S3000, codes);
  return akaiName(codes);
}

bool holdsCd(const HardDisk& disk) {
  return std::any_of(disk.partitions.begin(), disk.partitions.end(), [](const HardDiskPartition& p) {
    return p.cd.has_value() ||
           std::any_of(p.volumes.begin(), p.volumes.end(), [](const HardDiskVolume& v) { return v.kind == HardVolumeKind::Cd; });
  });
}

}  // namespace

Outcome Session::makeNamedVolume(NumberedBlocks& blocks, const HardDisk& disk, std::pair<char, int>& madeIn) {
  const std::string& wanted = cmd_.volume;
  const HardDiskPartition* part = nullptr;
  std::string name = wanted;
  const HardDiskPartition* unread = nullptr;
  if (wanted.size() >= 2 && wanted[1] == '/') {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(wanted[0])));
    for (const HardDiskPartition& p : disk.partitions) {
      if (p.letter == letter && p.present) (p.readable ? part : unread) = &p;
    }
    name = wanted.substr(2);
  } else {
    std::vector<const HardDiskPartition*> readable;
    for (const HardDiskPartition& p : disk.partitions) {
      if (p.present && p.readable) readable.push_back(&p);
    }
    if (readable.size() == 1) part = readable.front();
  }
  const auto notMade = [&](const std::string& why) {
    return Outcome{OutcomeCode::VolumeNotFound, status::kOk, wanted, 0, why};
  };
  if (part == nullptr && unread != nullptr) {
    return notMade("partition " + unread->place() + " cannot be read, so no volume is made in it: " + unread->problem.reason);
  }
  if (part == nullptr) return notMade("the volume is not there, and a new one needs the letter of a partition the disk holds: --volume A/NAME");
  name = foldedLetters(name);
  if (name.size() > kVolumeNameChars || storedVolumeName(name).empty()) {
    return notMade("the volume is not there, and a new one takes a name of 1 to 12 characters, not all blanks");
  }
  if (part->s900) {
    return readOnly(cmd_.image + ": a new volume is made on S1000 and S3000 hard disks, not on an S900 one; nothing was written to it");
  }
  if (holdsCd(disk)) return readOnly(cmd_.image + ": a CD is only read; nothing was written to it");
  if (const std::string cut = cutShortText(*part); !cut.empty()) {
    return readOnly(cmd_.image + ": " + cut + "; nothing was written to it");
  }
  // The new directory takes the lowest free block of the map, which may be one a damaged map
  // marks free though another volume's file holds it; on a disk written in place the volume is
  // there before the job's own guard looks.
  const HeldElsewhere held = heldElsewhere(blocks, *part, HardDiskVolume{});
  for (std::size_t b = 0; b < part->map.size(); ++b) {
    const HeldElsewhere::Holder* other = held.at(static_cast<long>(b));
    if (part->map[b] == kPartMapFree && other != nullptr && !other->directory) {
      return {OutcomeCode::VolumeDamaged, status::kOk, {}, 0,
              "partition " + part->place() + ": block " + std::to_string(b) + " is marked free in the map but belongs to " +
                  other->name + "; nothing was written"};
    }
  }
  const HardVolumeKind kind = cmd_.volumeKind ? hardVolumeKindOf(*cmd_.volumeKind) : kindForNewVolume(disk, *part);
  const MadeVolume made = makeHardDiskVolume(blocks, *part, kind, name);
  switch (made.result) {
    case VolumeMade::Made:
      madeIn = {part->letter, made.number};
      return {};
    case VolumeMade::NoEntry:
      return {OutcomeCode::VolumeTableFull, status::kOk, part->place(), 0,
              cmd_.image + ": partition " + part->place() + " holds 100 volumes, its most; nothing was written to it"};
    case VolumeMade::NoRoom: return {OutcomeCode::DiskFull, status::kOk, {}, 0,
                                     cmd_.image + ": partition " + part->place() + " has no free block for a new volume's directory"};
    case VolumeMade::WriteFailed: return {OutcomeCode::WriteFailed, made.status};
    default: return {OutcomeCode::DiskUnreadable, made.status == status::kOk ? status::kSectorNotFound : made.status, {}, 0,
                     cmd_.image + ": partition " + part->place() + ": its header cannot be read"};
  }
}

Outcome Session::formatHardDiskVolume(NumberedBlocks& blocks, const HardDiskPartition& partition,
                                      const HardDiskVolume& volume) {
  // A label is typed as a name is: its letters with accents folded; 12 characters are kept.
  // --format KIND LABEL, or /F LABEL of the DOS form with its kind in /F1 and /F9.
  std::string label = foldedLetters(cmd_.formatKind ? cmd_.formatLabel : cmd_.arg(2));
  if (label.size() > kVolumeNameChars) label.resize(kVolumeNameChars);
  // --volume finds a volume by its name: it needs a character, and no other volume's name.
  const std::string stored = storedVolumeName(label);
  if (stored.empty()) {
    return {OutcomeCode::VolumeNameRefused, status::kOk, label, 0,
            "a volume of a hard disk is found by its name, which needs a character other than a blank"};
  }
  for (const HardDiskVolume& other : partition.volumes) {
    if (other.number != volume.number && other.name == stored) {
      return {OutcomeCode::VolumeNameRefused, status::kOk, stored, 0,
              partition.place(other) + " has that name already; nothing was written"};
    }
  }
  const VolumeKind kind = cmd_.formatKind ? *cmd_.formatKind : static_cast<VolumeKind>(cmd_.formode);
  const MadeVolume made = emptyHardDiskVolume(blocks, partition, volume, hardVolumeKindOf(kind), label);
  const std::string place = partition.place(volume);
  switch (made.result) {
    case VolumeMade::Made: break;
    case VolumeMade::NoRoom:
      return {OutcomeCode::DiskFull, status::kOk, {}, 0,
              cmd_.image + ": partition " + partition.place() + " has no free block for the second block of an S3000 directory"};
    case VolumeMade::WriteFailed: return {OutcomeCode::FormatFailed, made.status};
    case VolumeMade::BadKind: return readOnly(cmd_.image + ": " + place + " is formatted as an S1000 or S3000 volume only");
    default:
      return {OutcomeCode::DiskUnreadable, made.status == status::kOk ? status::kSectorNotFound : made.status, {}, 0,
              cmd_.image + ": " + place + ": its directory cannot be read, so its files cannot be freed; nothing was written"};
  }
  const Status st = blocks.flush();
  if (st != status::kOk) return {OutcomeCode::FormatFailed, st};
  return {OutcomeCode::Formatted};
}

Outcome Session::newHardDisk() {
  const auto blockCount = static_cast<std::uint32_t>(*cmd_.diskBlocks);
  NewImageBlocks image(cmd_.image, kHardDiskBlockBytes, blockCount, waitingNotice());
  if (!image.isOpen()) return {OutcomeCode::FormatFailed, status::kNotReady, {}, 0, image.why()};
  // Anything but an Akai hard disk (or an empty file) may be a file of the PC's that a mistyped
  // name points at.
  if (image.existing() && image.existingBytes() > 0) {
    std::vector<std::uint8_t> first(2 * static_cast<std::size_t>(kHardDiskBlockBytes));
    if (!image.readExisting(0, first) || hardDiskKindOf(first, image.existingBytes()) == HardDiskKind::NotHardDisk) {
      return {OutcomeCode::FormatFailed, kNotAnImageToFormat, {}, 0,
              cmd_.image + ": not an Akai hard-disk image, which is all a format with --size replaces (or an empty file)"};
    }
  }
  std::string label = foldedLetters(cmd_.formatLabel);
  if (label.size() > kVolumeNameChars) label.resize(kVolumeNameChars);
  Status st = writeEmptyHardDisk(image, hardVolumeKindOf(*cmd_.formatKind), label);
  // The image takes the new disk whole, or keeps what it was.
  if (st == status::kOk) st = image.flush();
  if (st != status::kOk) return {OutcomeCode::FormatFailed, st, {}, 0, image.why()};
  return {OutcomeCode::Formatted};
}

}  // namespace tovix
