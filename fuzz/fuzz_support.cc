/*
 * Builds the disks, volumes, sound files and hard-disk inputs that fuzz targets feed to the tool,
 * runs a job over them and aborts the process when something does not hold. An input's bytes
 * become a memory disk, a Job runs a command line over it, and differenceFromDisk compares what
 * the Volume would write with what the disk holds. ReusedDisk notes each successful write and each
 * format call, so that putBack can undo them between jobs. PiecedDisk reads the sparse form of a
 * hard disk that piecedDiskInput writes, so the two must agree on its layout. Failures of the
 * harness itself end in fail, which does not return.
 */
#include "fuzz_support.h"

#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

#include "base/text_format.h"
#include "shell/texts.h"
#include "transfer/wav_header.h"
#include "volume/akai_chars.h"

namespace tovix::fuzz {
namespace {

// The parser gets the program's name in slot 0, as in argv, so callers of Job pass only what
// follows it.
std::vector<std::string> withProgram(const std::vector<std::string>& args) {
  std::vector<std::string> all{"tovix"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

// The first byte of `blocks` blocks from block `first` where `encoded` and the disk differ.
std::string firstDifference(std::span<const std::uint8_t> encoded, const std::vector<std::uint8_t>& image,
                            Density density, int first, const char* what) {
  // The division drops a remainder, so `encoded` should be a whole number of blocks for all of it
  // to be compared.
  const int blocks = static_cast<int>(encoded.size()) / kBlockSize;
  for (int k = 0; k < blocks; ++k) {
    const std::size_t at = blockOffset(first + k, density);
    // Most blocks are alike: compared whole first, byte by byte only to say where they differ.
    const std::uint8_t* block = encoded.data() + static_cast<std::size_t>(k) * kBlockSize;
    // The bound is tested before memcmp, which would otherwise read past a short image. A block
    // that reaches past the end goes to the byte loop instead.
    if (at + kBlockSize <= image.size() && std::memcmp(block, image.data() + at, kBlockSize) == 0) continue;
    for (int i = 0; i < kBlockSize; ++i) {
      const std::uint8_t mine = encoded[static_cast<std::size_t>(k) * kBlockSize + static_cast<std::size_t>(i)];
      // Bytes past the image's end count as zero, so a short image compares as if padded: only an
      // encoded byte that is not zero differs there.
      const std::uint8_t disk = at + static_cast<std::size_t>(i) < image.size() ? image[at + static_cast<std::size_t>(i)] : 0;
      if (mine != disk) {
        return format("%s: byte %d of block %d would be written as %02X, the disk holds %02X", what, i, first + k,
                      static_cast<unsigned>(mine), static_cast<unsigned>(disk));
      }
    }
  }
  return {};
}

// Records of an empty main directory as the samplers leave it: blanks for names on the S900 and
// S1000 (ASCII and Akai codes), the kind in byte 23 on the S1000; on the S3000 the marker
// directory that sends a reader on to the S3000 directory.
void putEmptyDirectory(std::span<std::uint8_t> area, VolumeKind kind) {
  for (int r = 0; r < kSlots; ++r) {
    const std::span<std::uint8_t> record = area.subspan(static_cast<std::size_t>(r) * kRecordBytes, kRecordBytes);
    switch (kind) {
      case VolumeKind::S900: std::fill_n(record.begin() + kRecName, kS900NameChars, ' '); break;
      case VolumeKind::S1000:
        // The blank is translated here because an S1000 name is held in Akai codes; the S900 case
        // above stores the ASCII blank as it is.
        std::fill_n(record.begin() + kRecName, kNameChars, static_cast<std::uint8_t>(asciiToAkai(' ')));
        std::fill_n(record.begin() + kRecTags, 4, 0x20);
        record[kRecKind] = static_cast<std::uint8_t>(kind);
        break;
      case VolumeKind::S3000:
        std::fill_n(record.begin() + kRecName, kNameChars, 0x20);
        record[kRecS3000Mark] = kS3000MarkerRecord;
        // Only record 0 carries the marker type; the other records have the same mark and kind,
        // with type 0.
        record[kRecType] = r == 0 ? kS3000Marker : 0;
        record[kRecKind] = static_cast<std::uint8_t>(kind);
        break;
    }
  }
}

// The first 64 records of an S3000 directory, empty: blank names, byte 15 the mark of a file
// record, the kind in byte 23. The rest of the directory stays zero.
void putEmptyS3000Directory(std::span<std::uint8_t> directory) {
  for (int r = 0; r < kSlots; ++r) {
    const std::span<std::uint8_t> record = directory.subspan(static_cast<std::size_t>(r) * kRecordBytes, kRecordBytes);
    std::fill_n(record.begin() + kRecName, kNameChars, static_cast<std::uint8_t>(asciiToAkai(' ')));
    record[kRecS3000Mark] = kS3000FileRecord;
    record[kRecKind] = static_cast<std::uint8_t>(VolumeKind::S3000);
  }
}

// An S3000 volume has no digit of its own: it takes the default case, the bare /F.
const char* formatOption(VolumeKind kind) {
  switch (kind) {
    case VolumeKind::S900: return "/F9";
    case VolumeKind::S1000: return "/F1";
    default: return "/F";
  }
}

}  // namespace

// Pads with zeros or cuts to the size the density calls for, so the bytes always match the shape
// given to the drive.
MemoryDrive memoryDisk(std::vector<std::uint8_t> image, Density density) {
  image.resize(imageBytes(density), 0);
  return MemoryDrive(shapeOf(density), std::move(image));
}

// The disk is built from the member image_, since the parameter has been moved from by then. This
// relies on image_ and density_ being declared before disk_.
ReusedDisk::ReusedDisk(std::vector<std::uint8_t> image, Density density)
    : image_(std::move(image)), density_(density), disk_(memoryDisk(image_, density)) {
  // memoryDisk padded only its own copy. The kept image needs the same size, because putBack
  // compares the two sizes and copies ranges at equal offsets.
  image_.resize(imageBytes(density), 0);
}

Status ReusedDisk::reset(const DiskParams& params) { return drive_->reset(params); }

Status ReusedDisk::read(SectorAddress at, int count, const DiskParams& params, std::span<std::uint8_t> data) {
  return drive_->read(at, count, params, data);
}

Status ReusedDisk::flush() { return drive_->flush(); }

Status ReusedDisk::write(SectorAddress at, int count, const DiskParams& params, std::span<const std::uint8_t> data) {
  const Status st = drive_->write(at, count, params, data);
  // The range is noted in bytes, counted from the start of the disk. With two heads and 5 sectors
  // of 1024 bytes a track, cylinder 2, head 1, sector 3 is track 5, sector index 27, byte 27648.
  // Sectors count from 1, hence the subtraction.
  if (st == status::kOk) {
    const MediumShape shape = disk_.shape();
    const std::size_t track = static_cast<std::size_t>(at.cylinder) * kHeads + static_cast<std::size_t>(at.head);
    const std::size_t first = track * static_cast<std::size_t>(shape.sectorsPerTrack) + static_cast<std::size_t>(at.sector - 1);
    const auto bytes = static_cast<std::size_t>(shape.sectorBytes);
    written_.emplace_back(first * bytes, static_cast<std::size_t>(count) * bytes);
  }
  return st;
}

Status ReusedDisk::formatTrack(int cylinder, int head, const DiskParams& params) {
  // Set before the call, so a format that fails also makes putBack build the disk afresh.
  formatted_ = true;
  return drive_->formatTrack(cylinder, head, params);
}

void ReusedDisk::putBack() {
  const MediumShape shape = shapeOf(density_);
  // Copying ranges back works only while disk and image have the same layout. After a format call,
  // or with another shape or size, the whole disk is made again and the noted ranges are dropped.
  if (formatted_ || disk_.shape().sectorsPerTrack != shape.sectorsPerTrack ||
      disk_.shape().sectorBytes != shape.sectorBytes || disk_.bytes().size() != image_.size()) {
    disk_ = memoryDisk(image_, density_);
  } else {
    // Ranges may overlap or repeat: each copy takes its bytes from the unchanged image, so their
    // order does not matter.
    for (const auto& [at, count] : written_) {
      std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(at), count,
                  disk_.bytes().begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Cleared after the copying, so that changed() speaks only of the jobs that follow.
    disk_.setChanged(false);
  }
  written_.clear();
  formatted_ = false;
}

void ReusedDisk::take(const std::uint8_t* bytes, std::size_t size) {
  // Input longer than the disk is cut to the disk's size.
  const std::size_t now = std::min(size, image_.size());
  std::copy_n(bytes, now, image_.begin());
  // A shorter input must not leave the end of the previous one behind. After 5000 bytes and then
  // 3000, bytes 3000 to 4999 are zeroed here, and the range noted below covers all 5000.
  if (taken_ > now) {
    std::fill(image_.begin() + static_cast<std::ptrdiff_t>(now), image_.begin() + static_cast<std::ptrdiff_t>(taken_), 0);
  }
  // The start that changed goes back to the disk as the sectors written do.
  written_.emplace_back(0, std::max(now, taken_));
  taken_ = now;
  putBack();
}

void QuietOutput::take(std::string_view text) {
  // Goes through the text in steps of the buffer's size, each overwriting the last: 1100
  // characters are copied as 512, 512 and 76. An empty text copies nothing.
  for (std::size_t at = 0; at < text.size(); at += piece_.size()) {
    std::memcpy(piece_.data(), text.data() + at, std::min(piece_.size(), text.size() - at));
  }
}

// cmd_ is declared before session_, so the command line is parsed before the session is built on
// it. The drive and the output are the caller's and must outlive the job, whose destructor still
// restores the drive.
Job::Job(Drive& drive, const std::vector<std::string>& args, Output& output)
    : cmd_(parseCommandLine(withProgram(args))), session_(cmd_, &drive, output, nullptr) {
  session_.setUp();
}

Job::~Job() { session_.restore(); }

// Any number but 1 gives "A:".
std::string driveLetter(int drv) { return drv == 1 ? "B:" : "A:"; }

std::string differenceFromDisk(const Volume& volume, const std::vector<std::uint8_t>& image, int areaBlocks) {
  const Density density = volume.density();
  const std::array<std::uint8_t, kSystemAreaBytes> area = volume.encodedSystemArea();
  // `areaBlocks` must not exceed the blocks of the encoded area, since first() may not take more
  // than the span holds.
  std::string difference = firstDifference(std::span(area).first(static_cast<std::size_t>(areaBlocks) * kBlockSize),
                                           image, density, 0, "system area");
  // The directory is looked at only when the system area agrees, so the earliest difference is the
  // one reported.
  if (difference.empty() && volume.kind() == VolumeKind::S3000) {
    const std::array<std::uint8_t, kS3000DirectoryBytes> directory = volume.encodedS3000Directory();
    difference = firstDifference(directory, image, density, s3000DirectoryBlock(density), "S3000 directory");
  }
  return difference;
}

TempFolder::TempFolder(const char* prefix) {
  // An empty TMPDIR is treated like one that is not set.
  const char* top = std::getenv("TMPDIR");
  std::string pattern = (std::filesystem::path(top != nullptr && *top != 0 ? top : "/tmp") /
                         (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the six X in place, so it needs a writable string, and `pattern` holds the
  // real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a folder from " + pattern);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::empty() const {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

HeldFile::HeldFile(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
  // A failure ends the process here, so the other methods can count on an open descriptor.
  if (fd_ < 0) fail(std::string("cannot make the file in memory ") + name);
}

HeldFile::~HeldFile() { ::close(fd_); }

std::size_t HeldFile::size() const {
  // Where the offset is left does not matter: a job sets it before it writes, and bytes() reads
  // at offsets of its own.
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) fail("cannot look at a file in memory");
  return static_cast<std::size_t>(end);
}

void HeldFile::hold(std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. A result of
  // zero counts as a failure, or the loop would never end.
  while (done < data.size()) {
    const ssize_t put = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (put <= 0) fail("cannot write a file in memory");
    done += static_cast<std::size_t>(put);
  }
  // Cuts off what a longer earlier content left: 4 bytes held after 10 leave a file of 4. Empty
  // data skips the loop and empties the file here.
  if (::ftruncate(fd_, static_cast<off_t>(data.size())) != 0) fail("cannot cut a file in memory");
}

const std::vector<std::uint8_t>& HeldFile::bytes() {
  // Sized to the file as it is now. The reference returned is to this same buffer, so the next
  // call changes what an earlier caller sees.
  bytes_.resize(size());
  std::size_t done = 0;
  while (done < bytes_.size()) {
    const ssize_t got = ::pread(fd_, bytes_.data() + done, bytes_.size() - done, static_cast<off_t>(done));
    if (got <= 0) fail("cannot read a file in memory");
    done += static_cast<std::size_t>(got);
  }
  return bytes_;
}

void writeBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) fail("cannot create " + path);
  // With no bytes fwrite is not called, so `data` may be null then.
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  // fclose comes first in the condition so that the file is closed even after a failed write. It
  // also flushes, so an error in writing buffered bytes may show only here.
  if (std::fclose(f) != 0 || !written) fail("cannot write " + path);
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> emptyVolume(VolumeKind kind, Density density, const char* label) {
  if (density == Density::High) {
    MemoryDrive drive;
    QuietOutput output;
    Job format(drive, {formatOption(kind), label}, output);
    if (format.run().code != OutcomeCode::Formatted) fail("the format job failed on a disk in memory");
    // The bytes are copied into the result before `format` goes out of scope and restores the
    // drive.
    return drive.bytes();
  }

  // The directory, the map of 800 blocks and the label fill blocks 0-3; on an S3000 volume its
  // own directory follows in blocks 4-15. Blocks 0-3 are marked as system blocks on an S1000
  // volume, blocks 0-15 on an S3000 one; the S900 marks none.
  std::vector<std::uint8_t> image(kDoubleDensityImageBytes, 0);
  const std::span<std::uint8_t> area(image.data() + blockOffset(0, density), kSystemAreaBytes);
  putEmptyDirectory(area, kind);
  const int blocks = blocksOf(density);
  const int system = kind == VolumeKind::S900    ? 0
                     : kind == VolumeKind::S1000 ? systemAreaBlocks(density)
                                                 : systemAreaBlocks(density) + kS3000DirectoryBlocks;
  for (int b = 0; b < system; ++b) {
    // Map entries are two bytes each, low byte first: block 3 has its entry at kMapOffset + 6 and
    // + 7.
    area[kMapOffset + 2 * b] = kMapSystem & 0xFF;
    area[kMapOffset + 2 * b + 1] = kMapSystem >> 8;
  }
  const std::size_t at = labelOffset(blocks);
  const std::size_t length = std::strlen(label);
  // A label shorter than the field is filled up with Akai blanks, a longer one is cut. The cast to
  // unsigned char keeps characters above 127 from turning negative.
  for (std::size_t i = 0; i < kLabelChars; ++i) {
    area[at + i] = static_cast<std::uint8_t>(asciiToAkai(i < length ? static_cast<unsigned char>(label[i]) : ' '));
  }
  const auto tail = labelTail(kind);
  std::copy(tail.begin(), tail.end(), area.begin() + static_cast<std::ptrdiff_t>(at + kLabelChars));
  if (kind == VolumeKind::S3000) {
    const int first = s3000DirectoryBlock(density);
    std::array<std::uint8_t, kS3000DirectoryBytes> directory{};
    putEmptyS3000Directory(directory);
    for (int k = 0; k < kS3000DirectoryBlocks; ++k) {
      // Built in one piece, then placed block by block, because blockOffset alone decides where
      // each block lies in the image.
      std::copy_n(directory.begin() + k * kBlockSize, kBlockSize,
                  image.begin() + static_cast<std::ptrdiff_t>(blockOffset(first + k, density)));
    }
  }
  return image;
}

std::vector<std::uint8_t> toneWav(int fs, int count, int period) {
  const auto head = wavHeader(fs, 2 * count);
  std::vector<std::uint8_t> wav(head.begin(), head.end());
  for (int i = 0; i < count; ++i) {
    // `period` is the samples in one cycle and must not be zero. The peak of 30000 stays inside 16
    // bits. A period of 4 gives 0, 30000, 0, -30000; the last is 8AD0 as a word, stored as D0 8A.
    const double v = std::sin(2.0 * 3.141592653589793 * i / period) * 30000.0;
    const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v)));
    wav.push_back(static_cast<std::uint8_t>(word & 0xFF));
    wav.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  return wav;
}

std::string problemsOf(const Volume& volume, const VolumeCheck& check) {
  TextOutput text;
  showCheck(volume, check, text);
  return text.text();
}

void fail(const std::string& what) {
  // Where the sanitizers report: standard error, or the copy of it that libFuzzer keeps when it
  // closes the target's own (-close_fd_mask=2).
  __sanitizer_report_error_summary(("\n==== fault: " + what).c_str());
  // abort runs no destructors, so a TempFolder alive at this point stays on the disk.
  std::abort();
}

PiecedDisk::PiecedDisk(std::span<const std::uint8_t> input) {
  // An input too short for the blank count leaves a disk of no blocks.
  if (input.size() < 2) return;
  const std::uint32_t blank = input[0] | static_cast<std::uint32_t>(input[1]) << 8;
  std::size_t at = 2;
  // A piece needs its five header bytes; a shorter rest is ignored, and so is everything after
  // kMostPieces pieces. The condition also keeps the subtraction on the length from wrapping.
  while (at + 5 <= input.size() && pieces_.size() < kMostPieces) {
    const std::uint64_t offset = input[at] | static_cast<std::uint64_t>(input[at + 1]) << 8 | static_cast<std::uint64_t>(input[at + 2]) << 16;
    const std::size_t length = std::min<std::size_t>(input[at + 3] | static_cast<std::size_t>(input[at + 4]) << 8, input.size() - at - 5);
    // The piece refers to the input's bytes without copying them, so the input must outlive the
    // disk.
    pieces_.push_back({offset, input.subspan(at + 5, length)});
    // The furthest end of all pieces, which may come in any order and overlap. A piece of length
    // zero still moves it.
    end_ = std::max(end_, offset + length);
    at += 5 + length;
  }
  // Rounds up to whole blocks before adding the blank ones. The input 01 00, 05 00 00, 02 00, AA
  // BB has one piece ending at byte 7, so one block plus one blank makes 2.
  blocks_ = static_cast<std::uint32_t>((end_ + kBlock - 1) / kBlock) + blank;
}

Status PiecedDisk::read(std::uint32_t block, std::span<std::uint8_t> data) {
  return eachBlock(block, data, kBlock, blocks_, [this](std::uint32_t b, std::span<std::uint8_t> one) {
    // The caller's buffer may hold old bytes, and whatever no piece covers must read as zero.
    std::fill(one.begin(), one.end(), 0);
    const std::uint64_t from = static_cast<std::uint64_t>(b) * kBlock;
    for (const Piece& piece : pieces_) {
      // Copies the part of the piece that falls in this block. A piece of 4 bytes at 8190 gives
      // its first two to the end of block 0 and the others to the start of block 1. Where pieces
      // overlap, the later one in the input wins.
      const std::uint64_t start = std::max(from, piece.at);
      const std::uint64_t stop = std::min(from + kBlock, piece.at + piece.bytes.size());
      if (start >= stop) continue;
      std::copy_n(piece.bytes.begin() + static_cast<std::ptrdiff_t>(start - piece.at), stop - start,
                  one.begin() + static_cast<std::ptrdiff_t>(start - from));
    }
    return status::kOk;
  });
}

std::vector<std::uint8_t> PiecedDisk::head(std::size_t most) {
  const std::size_t bytes = static_cast<std::size_t>(std::min<std::uint64_t>(end_, most));
  // Reading goes by whole blocks, so the buffer is rounded up and cut afterwards: 9000 bytes
  // wanted are read as 16384. The blocks lie below end_ and so within the disk, which is why the
  // status is not looked at.
  std::vector<std::uint8_t> whole((bytes + kBlock - 1) / kBlock * kBlock);
  if (!whole.empty()) static_cast<void>(read(0, whole));
  whole.resize(bytes);
  return whole;
}

std::vector<std::uint8_t> piecedDiskInput(std::span<const std::uint8_t> disk, std::uint16_t blank) {
  constexpr std::size_t kJoined = 32;  // zeros between two runs that are one piece
  constexpr std::size_t kLongest = 0xFFFF;
  // Zeros at the disk's end make no piece, and the reader counts blocks only up to the last piece.
  // Blank blocks there must be counted in `blank` for the disk to come back at its full size.
  std::vector<std::uint8_t> input{static_cast<std::uint8_t>(blank), static_cast<std::uint8_t>(blank >> 8)};
  std::size_t at = 0;
  while (at < disk.size()) {
    if (disk[at] == 0) {
      ++at;
      continue;
    }
    std::size_t end = at;  // past the last byte that is not zero
    // The run ends after kJoined zeros in a row or at the longest length two bytes can hold. With
    // bytes set at 100, 110 and 200, the first piece covers 100 to 110, its zeros included, and
    // 200 starts another.
    for (std::size_t i = at; i < disk.size() && i - at < kLongest && i - end < kJoined; ++i) {
      if (disk[i] != 0) end = i + 1;
    }
    // The header as PiecedDisk reads it, low bytes first: offset 100 and length 11 become 64 00 00
    // 0B 00. Three bytes of offset reach only the first 16 MiB, and the reader takes at most
    // kMostPieces pieces, so a disk beyond either limit does not come back whole.
    for (const std::size_t v : {at, at >> 8, at >> 16, end - at, (end - at) >> 8}) input.push_back(static_cast<std::uint8_t>(v));
    input.insert(input.end(), disk.begin() + static_cast<std::ptrdiff_t>(at), disk.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
  }
  return input;
}

}  // namespace tovix::fuzz
