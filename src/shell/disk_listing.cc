/*
 * Builds one report in three output forms, the form being asked of the shared output at each step.
 * The constructor writes the head, then each partition is followed by its volumes, and finish()
 * ends the report. Screen text is sent out piece by piece as the calls arrive. Log and JSON text
 * gathers in builders and is handed over in finish(), so leaving that call out loses both. Three
 * flags carry the state between calls: whether a partition is open, and whether the next partition
 * or volume is the first and so takes no comma.
 */
#include "shell/disk_listing.h"

#include <algorithm>

#include "shell/json_output.h"
#include "volume/partition_header.h"

namespace tovix {
namespace {

long blockBytesOf(const HardDisk&) { return kHardDiskBlockBytes; }

// A name in one line of the log form: a line end in it shows as a space.
std::string inOneLine(std::string name) {
  // Each line-end character becomes one space, so the length is kept and a CR LF pair gives two
  // spaces.
  std::replace(name.begin(), name.end(), '\n', ' ');
  std::replace(name.begin(), name.end(), '\r', ' ');
  return name;
}

// A count in `width` columns, 0 as well: `padded` leaves a 0 out, as printf's %.0ld does, and an
// empty volume would lose its column.
void putCount(TextBuilder& text, long count, int width) {
  if (count != 0) {
    text.padded(count, width);
    return;
  }
  // A count of 0 in width 3 is two spaces and the digit. The test keeps a width of 0 from turning
  // width - 1 into a huge unsigned length.
  if (width > 1) text.put(std::string(static_cast<std::size_t>(width - 1), ' '));
  text.put('0');
}

}  // namespace

// The S900 kind is settled first, whatever the partitions hold. Otherwise a single partition with
// CD information, or a single volume of the CD kind, makes the whole disk a CD.
const char* diskKindName(const HardDisk& disk) {
  if (disk.kind == HardDiskKind::S900) return "s900_hard_disk";
  const bool cd = std::any_of(disk.partitions.begin(), disk.partitions.end(), [](const HardDiskPartition& p) {
    return p.cd.has_value() || std::any_of(p.volumes.begin(), p.volumes.end(),
                                           [](const HardDiskVolume& v) { return v.kind == HardVolumeKind::Cd; });
  });
  return cd ? "cd" : "hard_disk";
}

DiskListing::DiskListing(Output& output, const HardDisk& disk) : output_(output) {
  // The bytes the image holds: a last block cut short is said to be.
  const long blockBytes = static_cast<long>(disk.imageBlocks) * blockBytesOf(disk);
  // The smaller figure is shown: bytes past the last counted block are left out, and a total below
  // blockBytes is what makes the screen form mention the cut.
  const long bytes = std::min(blockBytes, static_cast<long>(disk.imageBytes));
  const char* kind = diskKindName(disk);
  const long partitions = disk.present;
  if (output_.jsonForm()) {
    // The object and its partitions array stay open here; finish() writes the closing brackets.
    json_.put("{\"kind\": ");
    json_.put(jsonString(kind));
    json_.put(", \"blocks\": ");
    json_.number(static_cast<long>(disk.imageBlocks));
    json_.put(", \"bytes\": ");
    json_.number(bytes);
    json_.put(", \"partitions\": [");
  } else if (output_.logForm()) {
    text_.put("[Disk]\nkind=");
    text_.put(kind);
    text_.put("\nbytes=");
    text_.number(bytes);
    text_.put("\npartitions=");
    text_.number(partitions);
    text_.put("\n\n[Partitions]\n");
  } else {
    const std::string name = disk.kind == HardDiskKind::S900 ? "S900 hard disk"
                             : std::string(kind) == "cd"     ? "CD-ROM"
                                                             : "S1000/S3000 hard disk";
    text_.put("\n Disk is an Akai ");
    text_.put(name);
    text_.put(", ");
    text_.number(static_cast<long>(disk.imageBlocks));
    text_.put(" blocks (");
    text_.number(bytes);
    text_.put(bytes < blockBytes ? " bytes, the last block cut short) in " : " bytes) in ");
    text_.number(partitions);
    text_.put(partitions == 1 ? " partition\n" : " partitions\n");
    output_.screen(text_.take());
  }
}

void DiskListing::partition(const HardDiskPartition& p) {
  // Closes the partition before this one, if any, so the caller never ends a partition itself. In
  // JSON this must come before the comma.
  endPartition();
  const long blocks = p.blocks;
  const long freeBytes = static_cast<long>(p.freeBlocks()) * kHardDiskBlockBytes;
  if (output_.jsonForm()) {
    if (!firstPartition_) json_.put(", ");
    json_.put("{\"letter\": ");
    json_.put(jsonString(std::string(1, p.letter)));
    json_.put(", \"blocks\": ");
    json_.number(blocks);
    json_.put(", \"free_bytes\": ");
    json_.number(freeBytes);
    json_.put(", \"volumes\": [");
  } else if (output_.logForm()) {
    text_.put(p.letter);
    text_.put(' ');
    text_.number(blocks);
    text_.put(' ');
    text_.number(freeBytes);
    text_.put('\n');
  } else {
    text_.put("\n Partition ");
    text_.put(p.letter);
    text_.put(": ");
    text_.number(blocks);
    text_.put(" blocks (");
    text_.number(blocks * kHardDiskBlockBytes);
    text_.put(" bytes), ");
    text_.number(freeBytes);
    text_.put(" bytes free\n");
    output_.screen(text_.take());
  }
  partitionOpen_ = true;
  firstPartition_ = false;
  // Each partition opens a new volumes array, whose first entry must have no comma before it.
  firstVolume_ = true;
}

void DiskListing::volume(const HardDiskPartition& p, const HardDiskVolume& v, const Volume* loaded) {
  if (!output_.jsonForm()) {
    // A null volume becomes an empty optional, not 0, so the screen form can tell an unreadable
    // volume from an empty one.
    volumeFiles(p, v, loaded != nullptr ? std::optional<long>(loaded->usedSlots()) : std::nullopt);
    return;
  }
  if (!firstVolume_) json_.put(", ");
  json_.put("{\"number\": ");
  json_.number(v.number);
  json_.put(", \"name\": ");
  json_.put(jsonString(v.name));
  json_.put(", \"kind\": ");
  json_.put(jsonString(hardVolumeKindName(v.kind)));
  json_.put(", \"readable\": ");
  // An unreadable volume also gets an empty files array, so this flag is what sets it apart from a
  // volume without files.
  json_.put(loaded != nullptr ? "true" : "false");
  json_.put(", \"files\": ");
  json_.put(loaded != nullptr ? filesJson(*loaded) : std::string("[]"));
  json_.put('}');
  firstVolume_ = false;
}

void DiskListing::volumeFiles(const HardDiskPartition& p, const HardDiskVolume& v, std::optional<long> files) {
  const char* kind = hardVolumeKindName(v.kind);
  if (output_.logForm()) {
    // Volume rows go to a builder of their own because text_ is still gathering partition rows,
    // and the log puts all volumes in a later section.
    volumesLog_.put(p.letter);
    volumesLog_.put(' ');
    volumesLog_.padded(v.number, 3);
    volumesLog_.put(' ');
    volumesLog_.put(kind);
    volumesLog_.put(' ');
    // An unreadable volume counts as 0 in the log, the same as an empty one.
    putCount(volumesLog_, files.value_or(0), 3);
    volumesLog_.put(' ');
    volumesLog_.put(inOneLine(v.name));
    volumesLog_.put('\n');
  } else {
    text_.put("   ");
    text_.padded(v.number, 3);
    text_.put("  ");
    text_.put(kind);
    // Fills the kind to 8 columns: 5 characters get 3 spaces. From 7 characters on it is one
    // space, and the cap keeps the unsigned subtraction from wrapping.
    text_.put(std::string(8 - std::min<std::size_t>(7, std::string_view(kind).size()), ' '));
    // The name goes out through a different call, so the text before it has to be sent first to
    // keep the row in order.
    output_.screen(text_.take());
    std::string name = v.name;
    // Short names are padded to 12 characters; longer ones keep their full length and push the
    // count to the right.
    name.resize(std::max<std::size_t>(name.size(), 12), ' ');
    output_.screenChars(name);
    text_.put("  ");
    if (!files) {
      text_.put("cannot be read\n");
    } else {
      putCount(text_, *files, 3);
      text_.put(*files == 1 ? " file\n" : " files\n");
    }
    output_.screen(text_.take());
  }
  firstVolume_ = false;
}

void DiskListing::endPartition() {
  // Makes the call harmless before the first partition and when nothing is open, so brackets are
  // never closed twice.
  if (!partitionOpen_) return;
  if (output_.jsonForm()) json_.put("]}");
  partitionOpen_ = false;
}

void DiskListing::finish() {
  // The last partition has no successor to close it. Its brackets must come before those of the
  // partitions array and the disk object.
  endPartition();
  if (output_.jsonForm()) {
    json_.put("]}");
    output_.json("disk", json_.take());
  } else if (output_.logForm()) {
    text_.put("\n[Volumes]\n");
    text_.put(volumesLog_.view());
    output_.log(text_.take());
  }
}

}  // namespace tovix
