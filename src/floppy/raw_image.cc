/*
 * Serves sector reads and writes on an image file through one window of whole track sides, and
 * leaves the image as it is until publish() succeeds. Two tables say where a sector's newest bytes
 * are: held_ for the window, written_ for the next version, with the image as the last resort.
 * read() and write() turn an address into a flat sector number with locate(), then moveTo() brings
 * the window over it, which may push changed sectors out through writeOut(). A failing step
 * records its cause with fail(), while the caller gets a status byte.
 */
#include "floppy/raw_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tovix {
namespace {

// The bytes of a window: as many whole track sides as fit, and one at least. A chain read in
// order, or a disk written track side after track side, costs one read or write of the file
// for every 60 blocks.
constexpr std::size_t kWindowBytes = 64 * 1024;

}  // namespace

// With 10 sectors of 1024 bytes a track side is 10240 bytes, six fit in 65536, and the window is
// 60 sectors. Being a multiple of the track side, it holds whole any transfer that stays on one
// side.
RawImage::RawImage(std::string path, int fd, MediumShape shape)
    : path_(std::move(path)),
      fd_(fd),
      shape_(shape),
      written_(shape.bytes() / static_cast<std::size_t>(shape.sectorBytes), false),
      windowSectors_(static_cast<std::size_t>(shape.sectorsPerTrack) *
                     std::max<std::size_t>(1, kWindowBytes / (static_cast<std::size_t>(shape.sectorsPerTrack) *
                                                              static_cast<std::size_t>(shape.sectorBytes)))) {}

RawImage::~RawImage() {
  if (fd_ >= 0) ::close(fd_);
  if (nextFd_ >= 0) ::close(nextFd_);
}

bool RawImage::fail(Failure failure, int error) {
  failure_ = failure;
  error_ = error;
  return false;
}

// Sectors count from 1 on a track side but from 0 in the file: with two heads and 10 sectors a
// side, cylinder 2, head 1, sector 3 gives track 5 and sector 52. `first` is left alone when the
// answer is false.
bool RawImage::locate(SectorAddress at, int count, const DiskParams& params, std::size_t& first) const {
  if (params.sectorBytes() != shape_.sectorBytes || !onOneTrackSide(at, count, shape_.sectorsPerTrack)) return false;
  const std::size_t track = static_cast<std::size_t>(at.cylinder) * kHeads + static_cast<std::size_t>(at.head);
  first = track * static_cast<std::size_t>(shape_.sectorsPerTrack) + static_cast<std::size_t>(at.sector - 1);
  return true;
}

bool RawImage::writeOut() {
  if (!windowSet_ || std::find(held_.begin(), held_.end(), Held::Changed) == held_.end()) return true;
  if (next_ == nullptr) {
    auto next = std::make_unique<ReplacedFile>(path_, ".tovix-image-", ReplacedFile::Fallback::None);
    if (!next->created()) return fail(Failure::CreateNext, next->error());
    nextFd_ = next->duplicate();
    if (nextFd_ < 0) return fail(Failure::CreateNext, errno);
    // Set only once the file and its descriptor both exist, so a failure before this leaves next_
    // null and the next call starts again.
    next_ = std::move(next);
  }
  for (std::size_t k = 0; k < held_.size();) {
    if (held_[k] != Held::Changed) {
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < held_.size() && held_[end] == Held::Changed) ++end;
    const std::span<const std::uint8_t> bytes(window_.get() + k * sectorBytes(), (end - k) * sectorBytes());
    if (!next_->putAt(bytes, static_cast<off_t>((windowFirst_ + k) * sectorBytes()))) {
      return fail(Failure::WriteNext, next_->error());
    }
    // Marked only after the whole run is stored: a run that failed stays Changed, so a later call
    // can try it again.
    for (; k < end; ++k) {
      held_[k] = Held::Read;
      written_[windowFirst_ + k] = true;
    }
  }
  return true;
}

bool RawImage::moveTo(std::size_t s) {
  const std::size_t first = s / windowSectors_ * windowSectors_;
  if (windowSet_ && first == windowFirst_) return true;
  // Must come before windowFirst_ and held_ change, since writeOut() places the old window's
  // sectors by them; on failure the old window stays.
  if (!writeOut()) return false;
  windowFirst_ = first;
  // The last window may be short: of 1600 sectors in windows of 60, the one from 1560 has 40.
  const std::size_t count = std::min(windowSectors_, sectors() - first);
  if (window_ == nullptr) window_.reset(new std::uint8_t[windowSectors_ * sectorBytes()]);
  held_.assign(count, Held::No);
  windowSet_ = true;
  return true;
}

bool RawImage::readImage(std::uint8_t* into, std::size_t bytes, std::size_t at, int fd) {
  for (std::size_t done = 0; done < bytes;) {
    const ssize_t got = ::pread(fd, into + done, bytes - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return fail(Failure::ReadImage, got < 0 ? errno : EIO);  // a file that ended early
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool RawImage::fill() {
  for (std::size_t k = 0; k < held_.size();) {
    // Changed sectors are stepped over, or the file's older bytes would replace what was just
    // written in the window.
    if (held_[k] != Held::No) {
      ++k;
      continue;
    }
    // A run of sectors that are not held, all of them in the next version or none.
    const bool inNext = written_[windowFirst_ + k];
    std::size_t end = k;
    while (end < held_.size() && held_[end] == Held::No && written_[windowFirst_ + end] == inNext) ++end;
    if (!readImage(window_.get() + k * sectorBytes(), (end - k) * sectorBytes(), (windowFirst_ + k) * sectorBytes(),
                   inNext ? nextFd_ : fd_)) {
      return false;
    }
    for (; k < end; ++k) held_[k] = Held::Read;
  }
  return true;
}

bool RawImage::readsStraight(std::size_t first, int count) const {
  // readEnd_ is 0 before the first read, so readAny_ keeps a first read of sector 0 from passing
  // for the next link of a chain.
  if (count == 1 && readAny_ && first == readEnd_) return false;
  for (std::size_t s = first; s < first + static_cast<std::size_t>(count); ++s) {
    const bool inWindow = windowSet_ && s >= windowFirst_ && s - windowFirst_ < held_.size();
    if (written_[s] || (inWindow && held_[s - windowFirst_] != Held::No)) return false;
  }
  return true;
}

Status RawImage::read(SectorAddress at, int count, const DiskParams& params, std::span<std::uint8_t> data) {
  failure_ = Failure::None;
  std::size_t first = 0;
  if (!locate(at, count, params, first)) return status::kSectorNotFound;
  const std::size_t bytes = static_cast<std::size_t>(count) * sectorBytes();
  if (data.size() < bytes) return status::kInvalidCommand;
  // Asked before readEnd_ moves on, as the answer compares this read with the end of the one
  // before.
  const bool straight = readsStraight(first, count);
  readAny_ = true;
  readEnd_ = first + static_cast<std::size_t>(count);
  if (straight) return readImage(data.data(), bytes, first * sectorBytes(), fd_) ? status::kOk : status::kNotReady;
  if (!moveTo(first)) return status::kWriteFault;
  const std::size_t k = first - windowFirst_;
  const auto held = std::span(held_).subspan(k, static_cast<std::size_t>(count));
  if (std::find(held.begin(), held.end(), Held::No) != held.end() && !fill()) return status::kNotReady;
  std::copy_n(window_.get() + k * sectorBytes(), bytes, data.begin());
  return status::kOk;
}

Status RawImage::write(SectorAddress at, int count, const DiskParams& params, std::span<const std::uint8_t> data) {
  failure_ = Failure::None;
  std::size_t first = 0;
  if (!locate(at, count, params, first)) return status::kSectorNotFound;
  const std::size_t bytes = static_cast<std::size_t>(count) * sectorBytes();
  if (data.size() < bytes) return status::kInvalidCommand;
  if (!moveTo(first)) return status::kWriteFault;
  const std::size_t k = first - windowFirst_;
  std::copy_n(data.begin(), bytes, window_.get() + k * sectorBytes());
  std::fill_n(held_.begin() + static_cast<std::ptrdiff_t>(k), count, Held::Changed);
  changed_ = true;
  return status::kOk;
}

bool RawImage::publish() {
  if (lost_) return false;  // failure() still says why
  failure_ = Failure::None;
  bool whole = writeOut();
  if (next_ == nullptr) return whole;  // nothing was written, or nothing is lost: it may be tried again
  for (std::size_t s = 0; whole && s < sectors();) {
    if (written_[s]) {
      ++s;
      continue;
    }
    std::size_t end = s;
    while (end < sectors() && !written_[end]) ++end;
    whole = next_->copyAt(fd_, static_cast<off_t>(s * sectorBytes()), (end - s) * sectorBytes()) ||
            fail(Failure::WriteNext, next_->error());
    s = end;
  }
  if (whole && !next_->commit(true)) whole = fail(Failure::WriteNext, next_->error());
  if (!whole) {
    // The next version goes, with what it held: the image stays as it was, and there is
    // nothing left to publish.
    next_.reset();
    lost_ = true;
    return false;
  }
  // The file in place is the next version now: what the window holds is in it.
  next_.reset();
  ::close(fd_);
  // The descriptor follows the file through the rename, so it now reads the image; written_ is
  // cleared with it, or reads would go to nextFd_, now -1.
  fd_ = nextFd_;
  nextFd_ = -1;
  std::fill(written_.begin(), written_.end(), false);
  changed_ = false;
  return true;
}

}  // namespace tovix
