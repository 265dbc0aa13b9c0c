// Bytes read out of a sample file along its chain, and how the reading ended: what the reader
// of each coding gives the export and the volume check.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "volume/file_reader.h"
#include "volume/volume.h"

namespace tovix {

// Where the bytes read go, a block's worth at a time; with no function they are only counted.
class ByteOut {
 public:
  using Put = std::function<void(std::span<const std::uint8_t>)>;
  explicit ByteOut(Put put = {}) : put_(std::move(put)) {}

  // One 16-bit word, low byte first.
  void word(std::uint8_t low, std::uint8_t high) {
    if (used_ == buffer_.size()) flush();
    buffer_[used_++] = low;
    buffer_[used_++] = high;
  }
  // Bytes as they are, the words of a 16-bit sample or a file copied whole.
  void bytes(std::span<const std::uint8_t> bytes) {
    flush();
    if (put_) put_(bytes);
  }
  void flush() {
    if (put_ && used_ != 0) put_(std::span(buffer_).first(used_));
    used_ = 0;
  }

 private:
  Put put_;
  std::array<std::uint8_t, kBlockSize> buffer_{};
  std::size_t used_ = 0;
};

// How reading the data ended: the first fault of the chain, and the words given out.
struct WordsRead {
  ChainFault fault = ChainFault::None;
  Status status = status::kOk;
  long words = 0;
};

// The bytes of `entry` from `from` to its end along the chain, as they are: a file copied whole,
// or the words of a 16-bit sample. `words` counts them in pairs.
WordsRead copyFileBytes(const Volume& volume, const FileEntry& entry, long from, ByteOut& out);

}  // namespace tovix
