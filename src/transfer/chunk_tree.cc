#include "transfer/chunk_tree.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

namespace tovix {
namespace {

using Id = std::array<std::uint8_t, 4>;
using ReadAt = std::function<std::size_t(std::uint64_t at, std::span<std::uint8_t> into)>;

constexpr Id id(const char (&text)[5]) {
  return {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]), static_cast<std::uint8_t>(text[2]),
          static_cast<std::uint8_t>(text[3])};
}

// The size a WAV written as a stream leaves in its data chunk, not knowing the length.
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

// The file's bytes, read a window at a time: the chunk headers lie close together at its start,
// and the sound data between them is never read.
class Bytes {
 public:
  Bytes(ReadAt readAt, std::uint64_t size, bool big) : readAt_(std::move(readAt)), size_(size), big_(big) {}

  std::uint64_t size() const { return size_; }
  void setBig(bool big) { big_ = big; }

  // The bytes at `at`, all of them or none.
  bool get(std::uint64_t at, std::span<std::uint8_t> out) {
    if (at > size_ || size_ - at < out.size()) return false;
    if (at < windowAt_ || at + out.size() > windowAt_ + windowLength_) {
      windowAt_ = at;
      windowLength_ = readAt_(at, std::span(window_).first(static_cast<std::size_t>(std::min<std::uint64_t>(window_.size(), size_ - at))));
      if (windowLength_ < out.size()) return false;
    }
    std::memcpy(out.data(), window_.data() + (at - windowAt_), out.size());
    return true;
  }
  std::optional<Id> idAt(std::uint64_t at) {
    Id got{};
    if (!get(at, got)) return std::nullopt;
    return got;
  }
  // An unsigned field of `width` bytes (2, 4 or 8) in the file's byte order.
  std::optional<std::uint64_t> number(std::uint64_t at, int width) {
    std::array<std::uint8_t, 8> raw{};
    if (!get(at, std::span(raw).first(static_cast<std::size_t>(width)))) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | raw[static_cast<std::size_t>(big_ ? i : width - 1 - i)];
    return value;
  }

 private:
  ReadAt readAt_;
  std::uint64_t size_;
  bool big_;
  std::array<std::uint8_t, 4096> window_{};
  std::uint64_t windowAt_ = 0;
  std::size_t windowLength_ = 0;
};

// The library walks on over a chunk whose four letters are printable and stops at one whose
// are not.
bool printable(const Id& chunk) {
  return std::all_of(chunk.begin(), chunk.end(), [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

std::string named(const Id& chunk) {
  std::string text = "'";
  for (const std::uint8_t c : chunk) {
    if (c >= 0x20 && c <= 0x7E && c != '\\') {
      text += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      text += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return text + "'";
}

std::string tooLong(const Id& chunk, std::uint64_t at, std::uint64_t size) {
  return "the " + named(chunk) + " chunk at byte " + std::to_string(at) + " claims " + std::to_string(size) + " bytes";
}

// What the walk finds of the sound on its way.
struct Found {
  bool wave = false;
  bool rf64 = false;
  std::optional<std::uint64_t> dataBytes;  // as the data chunk (or an RF64's ds64) claims them
  std::uint16_t formatTag = 0;
  std::uint16_t blockAlign = 0;
  std::optional<std::uint64_t> commFrames;  // an AIFF's
  std::uint64_t ds64Riff = 0;
  std::uint64_t ds64Data = 0;
};

long long claimedFrames(const Found& found) {
  if (!found.wave) return found.commFrames ? static_cast<long long>(*found.commFrames) : -1;  // 32 bits
  constexpr std::uint16_t kCodings[] = {0x0001, 0x0003, 0x0006, 0x0007, 0xFFFE};  // PCM, float, A-law, mu-law, extensible
  const bool framed = std::find(std::begin(kCodings), std::end(kCodings), found.formatTag) != std::end(kCodings);
  if (!found.dataBytes || !framed || found.blockAlign == 0) return -1;
  return static_cast<long long>(std::min<std::uint64_t>(*found.dataBytes / found.blockAlign, 1ULL << 62));
}

class Walk {
 public:
  Walk(Bytes& file, std::uint64_t containerEnd) : file_(file), containerEnd_(containerEnd) {}

  Found found{};

  // The chunks from `pos` to the end of the file, as the library walks them: past the end the
  // container claims too, since it does.
  std::string chunks(std::uint64_t pos) {
    const Id dataId = found.wave ? id("data") : id("SSND");
    const std::uint64_t end = file_.size();
    while (pos + 8 <= end) {
      const std::optional<Id> chunk = file_.idAt(pos);
      if (!chunk || !printable(*chunk)) break;
      const std::uint64_t size = *file_.number(pos + 4, 4);
      const std::uint64_t body = pos + 8;
      std::uint64_t length = size;
      if (*chunk == dataId) {
        // The library takes as much of the sound as the file holds, however much is claimed.
        const bool unknown = size == kUnknownSize && !(found.rf64 && found.ds64Data != 0);
        length = size == kUnknownSize && !unknown ? found.ds64Data : size;
        found.dataBytes = found.wave && unknown ? std::nullopt : std::optional(length);
      } else {
        if (pos < containerEnd_ && size > end) {
          return tooLong(*chunk, pos, size) + ", more than the " + std::to_string(end) + " of the whole file";
        }
        noteHeader(*chunk, body, size);
        if (found.wave && (*chunk == id("LIST") || *chunk == id("INFO"))) {
          std::uint64_t resume = 0;
          if (std::string problem = list(*chunk, pos, size, resume); !problem.empty()) return problem;
          if (resume != 0) {
            pos = resume;
            continue;
          }
        }
      }
      if (length >= end - body) break;  // the last chunk, whole or cut short (an RF64 size may be any)
      pos = body + length + (length & 1);
    }
    return {};
  }

 private:
  void noteHeader(const Id& chunk, std::uint64_t body, std::uint64_t size) {
    if (chunk == id("fmt ") && size >= 14) {
      found.formatTag = static_cast<std::uint16_t>(file_.number(body, 2).value_or(0));
      found.blockAlign = static_cast<std::uint16_t>(file_.number(body + 12, 2).value_or(0));
    } else if (chunk == id("COMM") && size >= 6) {
      found.commFrames = file_.number(body + 2, 4);
    } else if (chunk == id("ds64") && found.rf64 && size >= 16) {
      found.ds64Riff = file_.number(body, 8).value_or(0);
      found.ds64Data = file_.number(body + 8, 8).value_or(0);
      if (found.ds64Riff != 0) containerEnd_ = std::min(found.ds64Riff, ~std::uint64_t{0} - 8) + 8;
    }
  }

  // The sub-chunks of a LIST (or INFO) chunk of `size` bytes at `pos`, walked as the library
  // walks them: its list type and the markers INFO, adtl and exif are four bytes with no size,
  // four zero bytes end the list, and at a data chunk the walk of the file goes on from there
  // (`resume`). A sub-chunk may run past a list cut short by the end of the file, but may not
  // claim more than the list holds.
  std::string list(const Id& chunk, std::uint64_t pos, std::uint64_t size, std::uint64_t& resume) {
    const std::uint64_t body = pos + 8;
    if (size <= 8) return {};  // the library only skips it
    const std::uint64_t end = std::min(body + size, file_.size());
    const std::uint64_t most = std::min(size, file_.size());
    std::uint64_t at = body;
    while (at + 4 <= end) {
      const Id sub = *file_.idAt(at);
      if (sub == Id{}) break;
      if (sub == id("INFO") || sub == id("adtl") || sub == id("exif")) {
        at += 4;
        continue;
      }
      if (sub == id("data")) {
        resume = at;
        return {};
      }
      if (at + 8 > end) break;
      const std::uint64_t length = *file_.number(at + 4, 4);
      if (length > most) {
        return tooLong(sub, at, length) + ", more than the " + std::to_string(most) + " of the " + named(chunk) +
               " chunk at byte " + std::to_string(pos);
      }
      at += 8 + length + (length & 1);
    }
    return {};
  }

  Bytes& file_;
  std::uint64_t containerEnd_;
};

ChunkTree check(const ReadAt& readAt, std::uint64_t size) {
  Bytes file(readAt, size, false);
  const std::optional<Id> outer = file.idAt(0);
  const std::optional<Id> form = file.idAt(8);
  if (!outer || !form) return {};
  Found found;
  if (*form == id("WAVE") && (*outer == id("RIFF") || *outer == id("RF64") || *outer == id("BW64"))) {
    found.wave = true;
    found.rf64 = *outer != id("RIFF");
  } else if (*form == id("WAVE") && *outer == id("RIFX")) {
    found.wave = true;
    file.setBig(true);
  } else if (*outer == id("FORM") && (*form == id("AIFF") || *form == id("AIFC"))) {
    file.setBig(true);
  } else {
    return {};
  }
  const std::uint64_t claimed = *file.number(4, 4);
  // An RF64 file gives its size in its ds64 chunk; till that is read, the file's end stands for it.
  Walk walk(file, found.rf64 && claimed == kUnknownSize ? size : claimed + 8);
  walk.found = found;
  ChunkTree tree;
  tree.problem = walk.chunks(12);
  tree.claimedFrames = claimedFrames(walk.found);
  return tree;
}

}  // namespace

ChunkTree checkChunkTree(std::span<const std::uint8_t> file) {
  return check(
      [file](std::uint64_t at, std::span<std::uint8_t> into) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), file.size() - at));
        std::memcpy(into.data(), file.data() + at, n);
        return n;
      },
      file.size());
}

ChunkTree checkChunkTree(int fd, std::uint64_t size) {
  return check(
      [fd](std::uint64_t at, std::span<std::uint8_t> into) {
        std::size_t done = 0;
        while (done < into.size()) {
          const ssize_t got = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(at + done));
          if (got < 0 && errno == EINTR) continue;
          if (got <= 0) break;
          done += static_cast<std::size_t>(got);
        }
        return done;
      },
      size);
}

}  // namespace tovix
