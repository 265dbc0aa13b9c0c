#include "shell/convert_job.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace tovix {
namespace {

// The faults of a medium: an image can hold them. A time-out or a changed disk is the drive's.
bool faultOfTheDisk(Status st) {
  return st == status::kUncorrectableRead || st == status::kSectorNotFound || st == status::kAddressMarkNotFound;
}

}  // namespace

Outcome convertDisk(BlockDevice& source, ImageDrive& target, const std::string& out, const Progress& progress,
                    const std::function<void()>& allRead) {
  const int perTrack = sectorsPerTrack(source.density());
  const int blocks = source.blocks();
  std::vector<std::uint8_t> sectors(static_cast<std::size_t>(blocks) * kBlockSize);
  std::vector<Status> statuses(static_cast<std::size_t>(blocks), status::kOk);
  long unread = 0;
  int firstUnread = -1;
  for (int first = 0; first < blocks; first += perTrack) {
    const auto side = std::span(sectors).subspan(static_cast<std::size_t>(first) * kBlockSize,
                                                 static_cast<std::size_t>(perTrack) * kBlockSize);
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
  if (target.replaceWith(imageFormatOf(kind, shape), shape, std::move(sectors), std::move(statuses)) != status::kOk) {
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
