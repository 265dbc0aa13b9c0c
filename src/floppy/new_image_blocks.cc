/*
 * Builds a new disk image in memory and puts it in place in a single step. The constructor takes
 * hold of the name through holdName, and held_ then gates every block read, write and flush.
 * Writes go into the map written_ and reads answer from it alone, so the old file's bytes are seen
 * only through readExisting. A flush that succeeds sets published_, after which writes are refused
 * while reads still answer from the map.
 */
#include "floppy/new_image_blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/file_lock.h"
#include "base/replaced_file.h"

namespace tovix {
namespace {

// An inode number is unique only within its device, so both must match.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

NewImageBlocks::NewImageBlocks(const std::string& path, int blockBytes, std::uint32_t blockCount,
                               std::function<void(const std::string&)> waiting)
    : path_(path), waiting_(std::move(waiting)), blockBytes_(blockBytes), blockCount_(blockCount) {
  held_ = holdName();
}

NewImageBlocks::~NewImageBlocks() {
  if (oldFd_ >= 0) ::close(oldFd_);
}

// A file that is there, locked for this run alone (one put in its place while this run waited
// is opened and locked again); or the name of a missing one, by its name lock.
bool NewImageBlocks::holdName() {
  bool told = false;
  auto tell = [&] {
    if (!told && waiting_) waiting_(path_);
    told = true;
  };
  // Each turn starts over from the name, since a file can appear or be replaced there while this
  // run waits for a lock.
  for (;;) {
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0) {
      if (errno != ENOENT) {
        why_ = path_ + ": " + std::strerror(errno);
        return false;
      }
      // The first try does not wait, so the caller is told only when another run holds the name,
      // and before the wait begins.
      int error = name_.take(path_, false);
      if (error == EWOULDBLOCK) {
        tell();
        error = name_.take(path_, true);
      }
      // A folder where no lock can be made may still take the image; its making says so if not.
      if (::stat(path_.c_str(), &named) != 0) return true;
      // A file has appeared since the first stat; it is guarded by its own lock, which the next
      // turn takes.
      name_.release();
      continue;
    }
    if (!S_ISREG(named.st_mode)) {
      why_ = path_ + ": " + (S_ISDIR(named.st_mode) ? std::string(std::strerror(EISDIR)) : notRegularText(named.st_mode));
      return false;
    }
    oldFd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (oldFd_ < 0) {
      why_ = path_ + ": " + std::strerror(errno);
      return false;
    }
    struct stat held {};
    // The name may have changed hands since the stat, so the type is checked again on the
    // descriptor itself.
    if (::fstat(oldFd_, &held) != 0 || !S_ISREG(held.st_mode)) {
      why_ = path_ + ": " + notRegularText(held.st_mode);
      ::close(oldFd_);
      oldFd_ = -1;
      return false;
    }
    int error = lockFile(oldFd_, true, false);
    if (error == EWOULDBLOCK) {
      tell();
      while ((error = lockFile(oldFd_, true, true)) == EINTR) {
      }
    }
    if (error != 0) {
      why_ = path_ + ": cannot be locked: " + std::strerror(error);
      ::close(oldFd_);
      oldFd_ = -1;
      return false;
    }
    struct stat now {};
    // If the holder renamed inode 11 over the name while this run waited on inode 10, the two
    // differ and the next turn opens inode 11. The size is taken only now, as the earlier holder
    // may have changed it.
    if (::fstat(oldFd_, &held) == 0 && ::stat(path_.c_str(), &now) == 0 && sameFile(held, now)) {
      oldBytes_ = static_cast<std::uint64_t>(held.st_size);
      return true;
    }
    ::close(oldFd_);
    oldFd_ = -1;
  }
}

bool NewImageBlocks::readExisting(std::uint64_t at, std::span<std::uint8_t> data) const {
  std::fill(data.begin(), data.end(), 0);
  if (oldFd_ < 0) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t got = ::pread(oldFd_, data.data() + done, data.size() - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    // The end of the file is no failure: the zeros filled in above stand for the rest.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

Status NewImageBlocks::read(std::uint32_t block, std::span<std::uint8_t> data) {
  const auto size = static_cast<std::size_t>(blockBytes_);
  // Comparing with the blocks left avoids a sum that could overflow: of 2880 blocks, 2 from block
  // 2879 on gives 2 > 1 and is refused. The test of block before it keeps the subtraction from
  // wrapping.
  if (!held_ || data.size() % size != 0 || block > blockCount_ || data.size() / size > blockCount_ - block) {
    return status::kSectorNotFound;
  }
  for (std::size_t k = 0; k < data.size() / size; ++k) {
    const auto part = data.subspan(k * size, size);
    const auto it = written_.find(block + static_cast<std::uint32_t>(k));
    if (it == written_.end()) {
      std::fill(part.begin(), part.end(), 0);
    } else {
      std::copy(it->second.begin(), it->second.end(), part.begin());
    }
  }
  return status::kOk;
}

Status NewImageBlocks::write(std::uint32_t block, std::span<const std::uint8_t> data) {
  const auto size = static_cast<std::size_t>(blockBytes_);
  if (!held_ || published_ || data.size() % size != 0 || block > blockCount_ || data.size() / size > blockCount_ - block) {
    return status::kSectorNotFound;
  }
  for (std::size_t k = 0; k < data.size() / size; ++k) {
    const auto part = data.subspan(k * size, size);
    written_[block + static_cast<std::uint32_t>(k)].assign(part.begin(), part.end());
  }
  return status::kOk;
}

Status NewImageBlocks::flush() {
  if (!held_) return status::kWriteProtected;
  if (published_) return status::kOk;
  ReplacedFile file(path_, ".tovix-image-", ReplacedFile::Fallback::None);
  const std::string verb = oldFd_ >= 0 ? "cannot replace " : "cannot create ";
  if (!file.created()) {
    why_ = verb + path_ + ": " + file.reason();
    return status::kWriteProtected;
  }
  const auto size = static_cast<std::uint64_t>(blockBytes_);
  for (const auto& [block, bytes] : written_) {
    if (!file.putAt(bytes, static_cast<off_t>(block * size))) break;
  }
  // The last block gives the file its size, written or not.
  if (blockCount_ > 0 && !written_.contains(blockCount_ - 1)) {
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(size));
    // With 1440 blocks of 1024 bytes the zeros go at 1439 * 1024 = 1473536, which makes the file
    // 1474560 bytes long.
    file.putAt(zeros, static_cast<off_t>((blockCount_ - 1) * size));
  }
  // A write that failed fails the commit, which leaves nothing behind.
  if (!file.commit(true)) {
    why_ = verb + path_ + ": " + file.reason();
    return status::kWriteFault;
  }
  published_ = true;
  return status::kOk;
}

}  // namespace tovix
