#include "shell/convert_job.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "base/spool_file.h"
#include "floppy/memory_drive.h"
#include "volume/format_volume.h"

namespace tovix {
namespace {

// The faults of a medium: an image can hold them. A time-out or a changed disk is the drive's.
bool faultOfTheDisk(Status st) {
  return st == status::kUncorrectableRead || st == status::kSectorNotFound || st == status::kAddressMarkNotFound;
}

// The bytes of the file in `slot` of `source`, along its chain, into `writer`.
Outcome copyChain(const Volume& source, int slot, FileWriter& writer) {
  std::array<std::uint8_t, kBlockSize> block;
  FileReader reader = source.reader(block);
  const FileEntry& entry = source.entry(slot);
  if (!reader.open(entry.start, 0)) return {OutcomeCode::FileReadFailed, reader.readStatus()};
  for (long left = entry.length; left > 0;) {
    std::span<const std::uint8_t> bytes = reader.take(left);
    if (bytes.empty()) {
      if (reader.fault() == ChainFault::ReadFailed) return {OutcomeCode::FileReadFailed, reader.readStatus()};
      return {OutcomeCode::FileDamaged};
    }
    left -= static_cast<long>(bytes.size());
    while (!bytes.empty()) {
      const long taken = writer.put(bytes);
      if (taken < 0) return {OutcomeCode::WriteFailed, writer.status()};
      bytes = bytes.subspan(static_cast<std::size_t>(taken));
    }
  }
  if (!writer.finish()) return {OutcomeCode::WriteFailed, writer.status()};
  return {};
}

std::string labelText(const Volume& volume) {
  std::string label(reinterpret_cast<const char*>(volume.label().data()));
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

}  // namespace

Outcome relayVolume(const Volume& source, Density density, ImageDrive& target, const std::string& out,
                    const std::function<void()>& allRead) {
  if (!source.readWhole()) return {OutcomeCode::VolumeNotReadWhole};
  const MediumShape shape{sectorsPerTrack(density), kBlockSize};
  MemoryDrive drive(shape, std::vector<std::uint8_t>(shape.bytes()));
  BlockDevice device(drive);
  device.find();  // the density of the blank disk
  if (const Status st = writeEmptyVolume(device, source.kind(), labelText(source)); st != status::kOk) {
    return {OutcomeCode::WriteFailed, st};
  }
  Volume volume(device);
  if (!volume.load().loaded()) return {OutcomeCode::WriteFailed, status::kWriteFault};
  long needed = 0;
  for (const FileEntry& entry : source.entries()) needed += entry.holdsFile() ? blocksForLength(entry.length) : 0;
  const long room = volume.freeBlocksFrom(volume.layout().firstDataBlock);
  if (needed > room) return {OutcomeCode::DensityNoRoom, status::kOk, {}, (needed - room) * kBlockSize};
  for (int slot = 0; slot < source.slots(); ++slot) {
    if (!source.entry(slot).holdsFile()) continue;
    FileWriter writer = volume.writeFile(slot, source.entry(slot));
    if (Outcome copied = copyChain(source, slot, writer); copied.code != OutcomeCode::Done) {
      copied.subject = source.entry(slot).text();
      return copied;
    }
  }
  if (const Status st = volume.commit(); st != status::kOk) return {OutcomeCode::WriteFailed, st};
  if (allRead) allRead();
  const ImageKind kind = imageKindNamed(out).value_or(ImageKind::Raw);
  if (target.replaceWith(imageFormatOf(kind, shape), shape, std::move(drive.bytes()), {}) != status::kOk) {
    return {OutcomeCode::CannotCreate, status::kOk, out, 0, target.problem()};
  }
  Outcome done{OutcomeCode::Converted, status::kOk, out};
  done.written.push_back(out);
  return done;
}

Outcome convertDisk(BlockDevice& source, ImageDrive& target, const std::string& out, const Progress& progress,
                    const std::function<void()>& allRead) {
  const int perTrack = sectorsPerTrack(source.density());
  const int blocks = source.blocks();
  const std::size_t sideBytes = static_cast<std::size_t>(perTrack) * kBlockSize;
  // The disk is read whole before OUT is waited for: into a temporary file of no name a track
  // side at a time, or into memory where no such file can be made or written.
  SpoolFile spool;
  bool spooled = true;
  std::vector<std::uint8_t> sectors(sideBytes);
  std::vector<Status> statuses(static_cast<std::size_t>(blocks), status::kOk);
  long unread = 0;
  int firstUnread = -1;
  for (int first = 0; first < blocks; first += perTrack) {
    const std::size_t at = static_cast<std::size_t>(first) * kBlockSize;
    const auto side = std::span(sectors).subspan(spooled ? 0 : at, sideBytes);
    const Status st = source.read(first, perTrack, side);
    // A read stops at the first sector that fails: the others of the side are read one by one.
    for (int k = 0; st != status::kOk && k < perTrack; ++k) {
      const auto one = side.subspan(static_cast<std::size_t>(k) * kBlockSize, kBlockSize);
      const Status alone = source.read(first + k, 1, one);
      if (alone == status::kOk) continue;
      if (!faultOfTheDisk(alone)) return {OutcomeCode::DiskUnreadable, alone};
      std::fill(one.begin(), one.end(), std::uint8_t{0});
      statuses[static_cast<std::size_t>(first + k)] = alone;
      if (firstUnread < 0) firstUnread = first + k;
      ++unread;
    }
    if (spooled && !spool.put(std::as_bytes(side))) {
      // The temporary file takes no more (or none could be made): the sides so far back into
      // memory, and on there.
      std::vector<std::uint8_t> whole(static_cast<std::size_t>(blocks) * kBlockSize);
      std::copy(side.begin(), side.end(), whole.begin() + static_cast<std::ptrdiff_t>(at));
      if (!spool.get(0, std::as_writable_bytes(std::span(whole).first(at)))) {
        return {OutcomeCode::WriteFailed, status::kWriteFault};
      }
      sectors = std::move(whole);
      spooled = false;
    }
    progress({Step::BlocksDone, first + perTrack, blocks});
  }

  if (allRead) allRead();

  const ImageKind kind = imageKindNamed(out).value_or(ImageKind::Raw);
  const std::string whereFirst = "block " + std::to_string(firstUnread);
  if (unread > 0 && kind == ImageKind::Raw) {
    return {OutcomeCode::DiskUnreadable, statuses[static_cast<std::size_t>(firstUnread)], {}, 0,
            out + ": " + whereFirst + " of the disk does not read, and a raw image has no place for a block that "
                                      "does not read (an .hfe image keeps it so)"};
  }
  const MediumShape shape{perTrack, kBlockSize};
  if (unread == 0) statuses.clear();
  const SectorSource fromSpool = [&spool](std::size_t at, std::span<std::uint8_t> out) {
    if (!spool.get(at, std::as_writable_bytes(out))) {
      errno = EIO;
      return false;
    }
    return true;
  };
  const Status replaced =
      spooled ? target.replaceWith(imageFormatOf(kind, shape), shape, fromSpool, statuses)
              : target.replaceWith(imageFormatOf(kind, shape), shape, std::move(sectors), std::move(statuses));
  if (replaced != status::kOk) {
    return {OutcomeCode::CannotCreate, status::kOk, out, 0, target.problem()};
  }
  Outcome done{OutcomeCode::Converted, status::kOk, out};
  done.written.push_back(out);
  // A success all the same: what the disk gave is in the image, and what it did not give is not.
  if (unread > 0) {
    done.reason = out + ": " + std::to_string(unread) + " block(s) of the disk do not read (the first is " +
                  whereFirst + "), nor do they in the image";
  }
  return done;
}

}  // namespace tovix
