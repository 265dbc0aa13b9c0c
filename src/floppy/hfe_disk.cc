/*
 * Serves the sectors of an HFE image file as a drive does, and collects writes until they are
 * published as a new version of the file. load() checks the header and track table and settles the
 * disk's shape, which the other methods rely on, so it comes first. After that, side() decodes
 * track sides on demand into sides_, and write() changes them there. Changed sides are encoded
 * into a copy of the image, by spill() when too many are held and by publish() at the end, which
 * then commits the copy. The current content of a side is in memory if held, else in the copy if
 * inNext_ says so, else in the image.
 */
#include "floppy/hfe_disk.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/replaced_file.h"
#include "floppy/geometry.h"

namespace tovix {
namespace {

// The sides decoded and not written that stay in memory: a chain read that goes back and forth
// between a few finds them still there.
constexpr std::size_t kSidesKept = 2;
// The sides written that stay in memory before the oldest go into the next version.
constexpr std::size_t kChangedKept = 4;
// A side's number is cylinder * kHeads + head, so side 5 is cylinder 2, head 1. sides_ and inNext_
// are both indexed this way.
constexpr std::size_t kSides = static_cast<std::size_t>(kCylinders) * kHeads;
constexpr std::size_t kMostSlots = 10;  // a high-density side's sectors

}  // namespace

// Takes over `fd`, which the destructor closes. `size` bounds the header and table checks, the
// track reads and the copy made for the next version.
HfeDisk::HfeDisk(std::string path, int fd, std::size_t size)
    : path_(std::move(path)), fd_(fd), size_(size), sides_(kSides), inNext_(kSides, false) {}

// Publishes nothing: sides written since the last publish() are dropped here.
HfeDisk::~HfeDisk() {
  if (fd_ >= 0) ::close(fd_);
  if (nextFd_ >= 0) ::close(nextFd_);
}

// Returns false so that a caller can record the reason and leave in one statement.
bool HfeDisk::fail(Failure failure, int error) {
  failure_ = failure;
  error_ = error;
  return false;
}

namespace {

// errno of a failed read, or EIO for a file that ended early.
int readAt(int fd, std::uint8_t* into, std::size_t count, std::size_t at) {
  // pread may deliver fewer bytes than asked, so the loop goes on from where it stopped; an
  // interrupted call is repeated.
  for (std::size_t done = 0; done < count;) {
    const ssize_t got = ::pread(fd, into + done, count - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 ? errno : EIO;
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

}  // namespace

bool HfeDisk::load() {
  // A file shorter than a header gives a shorter buffer, which leaves the verdict to readHfeHeader
  // rather than to a failed read.
  std::vector<std::uint8_t> start(std::min(size_, kHfeHeaderBytes));
  if (const int error = readAt(fd_, start.data(), start.size(), 0); error != 0) return fail(Failure::ReadImage, error);
  if (!readHfeHeader(start, size_, header_)) return fail(Failure::NotWhole, 0);
  std::vector<std::uint8_t> table(hfeTableBytes(header_));
  if (const int error = readAt(fd_, table.data(), table.size(), header_.tableAt); error != 0) {
    return fail(Failure::ReadImage, error);
  }
  if (!readHfeTable(header_, table, size_, tracks_)) return fail(Failure::NotWhole, 0);

  // The first side with a sector on it says what the disk is.
  for (std::size_t number = 0; number < kSides; ++number) {
    Side found;
    OtherSizeIds others;
    // The shape is not known yet, so the side is decoded with room for the most sectors it can
    // hold, and the ids of other sector sizes are gathered too.
    if (!decode(number, kMostSlots, found, &others)) return false;
    if (!hfeShapeOfSide(found.statuses, others, scratch_.cells.count, shape_)) continue;
    if (shape_.sectorBytes != kBlockSize) {
      kind_ = Kind::OtherSize;
      return true;
    }
    kind_ = Kind::Akai;
    // Cut from ten slots to the disk's own number: on a double-density disk 10240 bytes become
    // 5120. wholeDisk() copies sides at their full length, so a longer one would run into its
    // neighbour's place.
    found.sectors.resize(perSide() * kBlockSize);
    found.statuses.resize(perSide());
    found.used = ++clock_;
    sides_[number] = std::make_unique<Side>(std::move(found));
    return true;
  }
  // No side had a sector on it, so the density can come from nothing but the bit rate in the
  // header.
  kind_ = Kind::Blank;
  shape_ = {sectorsPerTrack(header_.highDensityRate() ? Density::High : Density::Double), kBlockSize};
  return true;
}

// Keeps one track in track_, with both its sides, so decoding head 0 and then head 1 from the same
// file reads it once. The image and the next version can differ, so the file is part of the match.
bool HfeDisk::readTrack(std::size_t cylinder, bool next) {
  if (trackHeld_ == cylinder && trackFromNext_ == next) return true;
  const HfeTrack& track = tracks_[cylinder];
  // The table was checked: every side lies in the file.
  const std::size_t count = std::min(hfeTrackSpan(track), size_ - std::min(track.offset, size_));
  track_.resize(count);
  // The buffer is about to be overwritten; should the read fail halfway, it must not pass for the
  // track held before.
  trackHeld_ = SIZE_MAX;
  if (const int error = readAt(next ? nextFd_ : fd_, track_.data(), count, track.offset); error != 0) {
    return fail(next ? Failure::WriteNext : Failure::ReadImage, error);
  }
  trackHeld_ = cylinder;
  trackFromNext_ = next;
  return true;
}

// True means the side was looked at, not that its sectors read: those not found keep the status
// set here. False means the file could not be read or the side could not be decoded, with the
// reason in failure_.
bool HfeDisk::decode(std::size_t number, std::size_t slots, Side& into, OtherSizeIds* others) {
  const std::size_t cylinder = number / kHeads;
  const std::size_t head = number % kHeads;
  into.sectors.assign(slots * kBlockSize, 0);
  into.statuses.assign(slots, status::kSectorNotFound);
  // The sectors of a track or side the file lacks are not found.
  if (cylinder >= tracks_.size() || head >= header_.sides) return true;
  if (!readTrack(cylinder, inNext_[number])) return false;
  if (!decodeHfeSide(header_, tracks_[cylinder], track_, static_cast<int>(cylinder), static_cast<int>(head),
                     into.sectors, into.statuses, others, scratch_)) {
    return fail(Failure::NotWhole, 0);
  }
  return true;
}

// Drops the least recently used unchanged sides until kSidesKept are left; they can be decoded
// again. Changed sides are neither counted nor dropped, because memory holds the one copy of what
// was written.
void HfeDisk::trim() {
  for (;;) {
    std::size_t kept = 0;
    Side* oldest = nullptr;
    std::size_t oldestAt = 0;
    for (std::size_t n = 0; n < sides_.size(); ++n) {
      Side* s = sides_[n].get();
      if (s == nullptr || s->changed) continue;
      ++kept;
      if (oldest == nullptr || s->used < oldest->used) {
        oldest = s;
        oldestAt = n;
      }
    }
    if (kept <= kSidesKept) return;
    sides_[oldestAt].reset();
  }
}

// The pointer stays good until a later trim() drops the side. A null result leaves the reason in
// failure_, which is cleared first so that callers don't see an older one.
HfeDisk::Side* HfeDisk::side(std::size_t number) {
  failure_ = Failure::None;
  if (sides_[number] == nullptr) {
    auto decoded = std::make_unique<Side>();
    if (!decode(number, perSide(), *decoded, nullptr)) return nullptr;
    sides_[number] = std::move(decoded);
    // Stamped before trim(), so the new side is the most recent and an older one goes instead.
    sides_[number]->used = ++clock_;
    trim();
  }
  sides_[number]->used = ++clock_;
  return sides_[number].get();
}

Status HfeDisk::read(SectorAddress at, int count, const DiskParams& params, std::span<std::uint8_t> data) {
  if (params.sectorBytes() != shape_.sectorBytes || !onOneTrackSide(at, count, shape_.sectorsPerTrack)) {
    return status::kSectorNotFound;
  }
  const std::size_t bytes = static_cast<std::size_t>(count) * kBlockSize;
  if (data.size() < bytes) return status::kInvalidCommand;
  Side* s = side(static_cast<std::size_t>(at.cylinder) * kHeads + static_cast<std::size_t>(at.head));
  if (s == nullptr) return failure_ == Failure::NotWhole ? status::kAddressMarkNotFound : status::kNotReady;
  // The sectors before one that does not read come through; the read stops at it.
  const std::size_t first = static_cast<std::size_t>(at.sector - 1);
  std::size_t good = 0;
  while (good < static_cast<std::size_t>(count) && s->statuses[first + good] == status::kOk) ++good;
  std::copy_n(s->sectors.begin() + static_cast<std::ptrdiff_t>(first * kBlockSize), good * kBlockSize, data.begin());
  return good < static_cast<std::size_t>(count) ? s->statuses[first + good] : status::kOk;
}

Status HfeDisk::write(SectorAddress at, int count, const DiskParams& params, std::span<const std::uint8_t> data) {
  if (params.sectorBytes() != shape_.sectorBytes || !onOneTrackSide(at, count, shape_.sectorsPerTrack)) {
    return status::kSectorNotFound;
  }
  const std::size_t bytes = static_cast<std::size_t>(count) * kBlockSize;
  if (data.size() < bytes) return status::kInvalidCommand;
  // The side is decoded even if the write replaces just one sector, since the whole side is
  // encoded again later and needs its other sectors.
  Side* s = side(static_cast<std::size_t>(at.cylinder) * kHeads + static_cast<std::size_t>(at.head));
  if (s == nullptr) return failure_ == Failure::NotWhole ? status::kAddressMarkNotFound : status::kNotReady;
  const std::size_t first = static_cast<std::size_t>(at.sector - 1);
  std::copy_n(data.begin(), bytes, s->sectors.begin() + static_cast<std::ptrdiff_t>(first * kBlockSize));
  // A sector that did not read before counts as good once it is written.
  std::fill_n(s->statuses.begin() + static_cast<std::ptrdiff_t>(first), count, status::kOk);
  s->changed = true;
  changed_ = true;
  return spill() ? status::kOk : status::kWriteFault;
}

Status HfeDisk::statusOf(std::size_t block) {
  const std::size_t number = block / perSide();
  if (number >= kSides) return status::kSectorNotFound;
  const Side* s = side(number);
  return s == nullptr ? status::kNotReady : s->statuses[block % perSide()];
}

// MFM stores two bits for each data bit, hence the factor 2, and a track's length covers both
// heads, hence the half. With trackBytes of 12500, a side needs 25000 bytes and the track a length
// of at least 50000.
bool HfeDisk::fitsInPlace(std::size_t number) const {
  const std::optional<MfmLayout> layout = mfmLayoutOf(shape_);
  if (header_.stream || !layout || kind_ == Kind::OtherSize) return false;
  const std::size_t turn = static_cast<std::size_t>(layout->trackBytes) * 2;  // file bytes of a side
  const std::size_t cylinder = number / kHeads;
  return cylinder < tracks_.size() && number % kHeads < header_.sides && tracks_[cylinder].length / 2 >= turn;
}

// publish() does not ask this itself, so a caller finds out here whether the changed sides can go
// into the existing tracks.
bool HfeDisk::writesInPlace() const {
  for (std::size_t number = 0; number < kSides; ++number) {
    const Side* s = sides_[number].get();
    if (s != nullptr && s->changed && !fitsInPlace(number)) return false;
  }
  return true;
}

// Starts the next version as a full copy of the image, once; later calls find it there. next_ is
// set last, so a failure on the way leaves no half-made version behind.
bool HfeDisk::makeNext() {
  if (next_ != nullptr) return true;
  auto next = std::make_unique<ReplacedFile>(path_, ".tovix-image-", ReplacedFile::Fallback::None);
  if (!next->created()) return fail(Failure::CreateNext, next->error());
  if (!next->copyAt(fd_, 0, size_)) return fail(Failure::WriteNext, next->error());
  const unsigned rate = static_cast<unsigned>(mfmLayoutOf(shape_)->kbitsPerSecond);
  // Low byte first: a rate of 500 is stored as F4h 01h.
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(rate), static_cast<std::uint8_t>(rate >> 8)};
  if (header_.bitRate != rate && !next->putAt(bytes, kHfeBitRateAt)) return fail(Failure::WriteNext, next->error());
  // A descriptor of our own, to read spilled sides back from the copy; it outlives next_ and
  // becomes fd_ after the commit.
  nextFd_ = next->duplicate();
  if (nextFd_ < 0) return fail(Failure::CreateNext, errno);
  next_ = std::move(next);
  return true;
}

bool HfeDisk::writeOut(std::size_t cylinder) {
  const MfmLayout layout = *mfmLayoutOf(shape_);
  // The track comes from the next version, not the image: the other head's side may have been
  // spilled there earlier and would otherwise be overwritten with its old content.
  if (!makeNext() || !readTrack(cylinder, true)) return false;
  for (std::size_t head = 0; head < kHeads; ++head) {
    Side* s = sides_[cylinder * kHeads + head].get();
    if (s == nullptr || !s->changed) continue;
    putHfeSide(hfeSideBytes(encodeMfmTrack(layout, static_cast<int>(cylinder), static_cast<int>(head), s->sectors,
                                           s->statuses)),
               tracks_[cylinder], static_cast<int>(head), track_);
  }
  trackHeld_ = SIZE_MAX;  // track_ holds the new sides now, not yet the file's
  if (!next_->putAt(track_, static_cast<off_t>(tracks_[cylinder].offset))) {
    return fail(Failure::WriteNext, next_->error());
  }
  // The marks change after the write has succeeded; until then the sides still count as changed
  // and can't be trimmed away.
  for (std::size_t head = 0; head < kHeads; ++head) {
    Side* s = sides_[cylinder * kHeads + head].get();
    if (s == nullptr || !s->changed) continue;
    s->changed = false;
    inNext_[cylinder * kHeads + head] = true;
  }
  return true;
}

// Limits the memory that changed sides take: when a fifth is held, the cylinder of the least
// recently used one goes into the next version. Sides that don't fit in place are passed over and
// stay in memory. Each round clears at least one changed mark, so the loop ends.
bool HfeDisk::spill() {
  for (;;) {
    std::size_t held = 0;
    std::size_t oldest = kSides;
    for (std::size_t n = 0; n < kSides; ++n) {
      const Side* s = sides_[n].get();
      if (s == nullptr || !s->changed || !fitsInPlace(n)) continue;
      ++held;
      if (oldest == kSides || s->used < sides_[oldest]->used) oldest = n;
    }
    if (held <= kChangedKept) return true;
    if (!writeOut(oldest / kHeads)) return false;
    trim();
  }
}

bool HfeDisk::publish() {
  // An earlier failure took written sides with it; committing the rest would give an image that
  // lacks them.
  if (lost_) return false;  // failure() still says why
  failure_ = Failure::None;
  if (!changed_) return true;
  bool whole = makeNext();
  for (std::size_t cylinder = 0; whole && cylinder < tracks_.size(); ++cylinder) {
    const Side* heads[kHeads] = {sides_[cylinder * kHeads].get(), sides_[cylinder * kHeads + 1].get()};
    if (std::any_of(std::begin(heads), std::end(heads), [](const Side* s) { return s != nullptr && s->changed; })) {
      whole = writeOut(cylinder);
    }
  }
  if (whole && !next_->commit(true)) whole = fail(Failure::WriteNext, next_->error());
  if (!whole) {
    // The next version goes, with what it held: the image stays as it was, and when sides
    // written were in it alone there is nothing left to publish.
    next_.reset();
    if (nextFd_ >= 0) ::close(nextFd_);
    nextFd_ = -1;
    trackHeld_ = SIZE_MAX;
    // If nothing had reached the next version, all the changes are still in memory and publish()
    // can be tried again.
    lost_ = std::find(inNext_.begin(), inNext_.end(), true) != inNext_.end();
    return false;
  }
  // The file in place is the next version now: the sides written are its own.
  next_.reset();
  ::close(fd_);
  fd_ = nextFd_;
  nextFd_ = -1;
  trackHeld_ = SIZE_MAX;
  // makeNext() put this rate into the file's header, so the copy in memory has to follow before
  // anything more is decoded.
  header_.bitRate = static_cast<unsigned>(mfmLayoutOf(shape_)->kbitsPerSecond);
  std::fill(inNext_.begin(), inNext_.end(), false);
  changed_ = false;
  // The sides just written no longer count as changed, so they now fall under the kSidesKept
  // limit.
  trim();
  return true;
}

// Sides not in memory are decoded into one reused buffer and not kept, so a full pass leaves the
// sides held as they are. Empty `statuses` on success mean that every sector read well.
bool HfeDisk::wholeDisk(std::vector<std::uint8_t>& sectors, std::vector<Status>& statuses) {
  const std::size_t sideBytes = perSide() * kBlockSize;
  sectors.assign(kSides * sideBytes, 0);
  statuses.assign(kSides * perSide(), status::kOk);
  Side decoded;
  for (std::size_t number = 0; number < kSides; ++number) {
    const Side* s = sides_[number].get();
    if (s == nullptr) {
      if (!decode(number, perSide(), decoded, nullptr)) return false;
      s = &decoded;
    }
    std::copy(s->sectors.begin(), s->sectors.end(), sectors.begin() + static_cast<std::ptrdiff_t>(number * sideBytes));
    std::copy(s->statuses.begin(), s->statuses.end(),
              statuses.begin() + static_cast<std::ptrdiff_t>(number * perSide()));
  }
  if (std::all_of(statuses.begin(), statuses.end(), [](Status st) { return st == status::kOk; })) statuses.clear();
  return true;
}

}  // namespace tovix
