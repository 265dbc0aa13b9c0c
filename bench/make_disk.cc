// Writes the large disks of the bench, laid down byte by byte as the samplers lay out a hard
// disk: sampler partitions of 8192-byte blocks, each with its header (check words, checksum,
// volume table, map, tags; the partition table in the first), S3000 volumes of two-block
// directories, and thousands of S3000 samples in chains of blocks. The disk is written one
// partition at a time, so that even the largest takes little memory here:
//
//   tovix-bench-disk hard-disk FILE   a disk of 65535 blocks (512 MB), the most a disk numbers:
//                                     eight partitions of 7680 blocks and one of 4095, whose
//                                     volume "BENCH ADD" is empty, with room for 500 files
//   tovix-bench-disk cd FILE          a CD image of 650 MB: the same partitions made for a CD
//                                     (CD3000 volumes, the CD information in blocks 3-5), with
//                                     fewer, longer samples; the CD's last 138 MB lie past its
//                                     partitions, which number no block past 65535
//
// Prints one line: the files written and the bytes a listing needs, the headers, CD
// information and directories of every partition.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "transfer/sample_header.h"
#include "volume/akai_chars.h"
#include "volume/cd_information.h"
#include "volume/hard_disk_directory.h"
#include "volume/partition_header.h"

namespace {

using namespace tovix;

constexpr std::size_t kBlock = kHardDiskBlockBytes;
constexpr int kDirectoryBlocks = 2;
constexpr int kDirectoryRecords = 510;
constexpr int kVolumeParameters = kDirectoryRecords * kRecordBytes;  // 12240, after the records
constexpr std::uint8_t kS3000Parameters[] = {0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x32, 0x09, 0x0C, 0xFF};
constexpr std::uint32_t kCdImageBlocks = 650u * 1024 * 1024 / kBlock;  // 83200
constexpr int kAddRoomBlocks = 1200;  // left free in the last partition for the files the bench adds

struct Sample {
  std::string name;
  std::int32_t words = 0;
  std::uint16_t start = 0;
  int blocks = 0;
};

struct PlannedVolume {
  std::string name;
  std::uint16_t directory = 0;
  std::vector<Sample> samples;
};

struct Shape {
  bool cd = false;
  std::int32_t fewestWords = 0;  // the samples' sizes run through this range
  std::int32_t wordsSpread = 0;
};

void putName(std::span<std::uint8_t> bytes, std::size_t at, const std::string& name) {
  for (std::size_t i = 0; i < kNameChars; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(asciiToAkai(i < name.size() ? static_cast<unsigned char>(name[i]) : ' '));
  }
}

int blocksOf(std::int32_t words) {
  const std::size_t bytes = kS3000HeaderBytes + 2 * static_cast<std::size_t>(words);
  return static_cast<int>((bytes + kBlock - 1) / kBlock);
}

// The volumes of partition `letter`, `blocks` long, filled with samples up to `room` blocks
// left free; the last partition of the hard disk gets the empty volume for the adds as well.
std::vector<PlannedVolume> planPartition(char letter, int blocks, int firstFree, const Shape& shape, bool last) {
  constexpr int kVolumes = 4;
  std::vector<PlannedVolume> volumes;
  const int wanted = last && !shape.cd ? kVolumes - 1 : kVolumes;
  for (int v = 0; v < wanted; ++v) {
    volumes.push_back({std::string("BENCH ") + letter + std::to_string(v + 1), 0, {}});
  }
  if (last && !shape.cd) volumes.push_back({"BENCH ADD", 0, {}});
  std::uint16_t next = static_cast<std::uint16_t>(firstFree);
  for (PlannedVolume& v : volumes) {
    v.directory = next;
    next = static_cast<std::uint16_t>(next + kDirectoryBlocks);
  }
  const int room = last && !shape.cd ? kAddRoomBlocks : 0;
  // The samples go to the filled volumes in turn, as a library grows, until the partition is full.
  for (std::uint32_t i = 0;; ++i) {
    PlannedVolume& v = volumes[i % static_cast<std::uint32_t>(wanted)];
    if (v.samples.size() == static_cast<std::size_t>(kDirectoryRecords)) break;
    // Sizes spread by a step prime to the range, so that every chain length comes up.
    const std::int32_t words = shape.fewestWords + static_cast<std::int32_t>((i * 7919u) % static_cast<std::uint32_t>(shape.wordsSpread));
    const int need = blocksOf(words);
    if (next + need > blocks - room) break;
    char name[16];
    std::snprintf(name, sizeof name, "%c%u S%04u", letter, static_cast<unsigned>(i % static_cast<std::uint32_t>(wanted) + 1),
                  static_cast<unsigned>(v.samples.size() + 1));
    v.samples.push_back({name, words, next, need});
    next = static_cast<std::uint16_t>(next + need);
  }
  return volumes;
}

std::vector<std::uint8_t> header(int index, int blocks, const std::vector<PlannedVolume>& volumes,
                                 const std::vector<std::uint16_t>& sizes, const Shape& shape) {
  std::vector<std::uint8_t> h(static_cast<std::size_t>(kPartitionHeaderBytes), 0);
  putLe(h, kPartSize, blocks, 2);
  for (int i = 0; i < kCheckWordCount; ++i) putLe(h, kPartCheckWords + 2 * i, (kCheckWordStep * i) & 0xFFFF, 2);
  putLe(h, kPartChecksum, static_cast<std::int32_t>(partitionChecksum(static_cast<std::uint16_t>(blocks))), 4);
  for (int e = 0; e < kVolumeEntries; ++e) {
    const std::size_t at = static_cast<std::size_t>(kPartVolumeTable + kVolumeEntryBytes * e);
    if (e < static_cast<int>(volumes.size())) {
      putName(h, at + kVolName, volumes[static_cast<std::size_t>(e)].name);
      h[at + kVolType] = shape.cd ? kVolumeCd : kVolumeS3000;
      putLe(h, at + kVolDirectory, volumes[static_cast<std::size_t>(e)].directory, 2);
    } else {
      char unused[16];
      std::snprintf(unused, sizeof unused, "VOLUME %03d", e + 1);
      putName(h, at + kVolName, unused);
    }
  }
  const auto map = [&h](int b, int value) { putLe(h, kPartMap + 2 * b, value, 2); };
  const int system = shape.cd ? kCdInfoFirstBlock + kCdInfoBlocks : kPartitionHeaderBlocks;
  for (int b = 0; b < system; ++b) map(b, kPartMapSystem);
  for (const PlannedVolume& v : volumes) {
    map(v.directory, v.directory + 1);
    map(v.directory + 1, kPartMapDirectoryEnd);
    for (const Sample& s : v.samples) {
      for (int k = 0; k + 1 < s.blocks; ++k) map(s.start + k, s.start + k + 1);
      map(s.start + s.blocks - 1, kPartMapFileEnd);
    }
  }
  if (index == 0) {
    for (int i = 0; i < kTableCheckWordCount; ++i) putLe(h, kPartTable + 2 * i, (kTableCheckWordStep * i) & 0xFFFF, 2);
    h[kPartTable + kTableSamplerCount] = static_cast<std::uint8_t>(sizes.size());
    int total = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      putLe(h, kPartTable + kTableSamplerSizes + 2 * i, sizes[i], 2);
      total += sizes[i];
    }
    putLe(h, kPartTable + kTableSamplerSizes + 2 * sizes.size(), total, 2);
  }
  std::memcpy(h.data() + kPartTagsMark, "TAGS", 4);
  for (int t = 0; t < kTagCount; ++t) putName(h, static_cast<std::size_t>(kPartTagNames + 12 * t), std::string("TAG ") + static_cast<char>('A' + t));
  return h;
}

std::vector<std::uint8_t> directory(const PlannedVolume& v) {
  std::vector<std::uint8_t> area(kDirectoryBlocks * kBlock, 0);
  for (std::size_t r = 0; r < v.samples.size(); ++r) {
    const Sample& s = v.samples[r];
    FileEntry entry;
    std::fill_n(entry.name.begin(), kNameChars, ' ');
    std::copy(s.name.begin(), s.name.end(), entry.name.begin());
    entry.typeLetter = 'S';
    entry.typeByte = kS3000SampleType;
    entry.length = kS3000HeaderBytes + 2 * s.words;
    entry.start = s.start;
    encodeHardDiskRecord(entry, VolumeKind::S3000, std::span(area).subspan(r * kRecordBytes).first<kRecordBytes>());
  }
  std::copy(std::begin(kS3000Parameters), std::end(kS3000Parameters), area.begin() + kVolumeParameters);
  return area;
}

// The file of a sample, its last block filled up with zeros: the S3000 header, then a tone
// whose period follows the sample's place.
std::vector<std::uint8_t> sampleBytes(const Sample& s, std::uint32_t seed) {
  std::vector<std::uint8_t> file(static_cast<std::size_t>(s.blocks) * kBlock, 0);
  std::array<std::uint8_t, kNameChars> name{};
  std::fill(name.begin(), name.end(), ' ');
  std::copy(s.name.begin(), s.name.end(), name.begin());
  const int at = encodeSampleHeader(VolumeKind::S3000, name, s.words, 44100, file);
  const std::int32_t period = 40 + static_cast<std::int32_t>(seed % 200);
  for (std::int32_t i = 0; i < s.words; ++i) {
    const std::int32_t phase = i % period;
    const std::int32_t value = (phase < period / 2 ? phase : period - phase) * 60000 / period - 15000;  // a triangle
    putLe(file, static_cast<std::size_t>(at) + 2 * static_cast<std::size_t>(i), value & 0xFFFF, 2);
  }
  return file;
}

bool put(std::FILE* out, std::uint64_t at, std::span<const std::uint8_t> bytes) {
  return ::fseeko(out, static_cast<off_t>(at), SEEK_SET) == 0 && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "hard-disk") != 0 && std::strcmp(argv[1], "cd") != 0)) {
    std::fprintf(stderr, "usage: tovix-bench-disk hard-disk|cd FILE\n");
    return 2;
  }
  Shape shape;
  shape.cd = std::strcmp(argv[1], "cd") == 0;
  // Hard disk: 2-64 KB a sample; CD: 20-200 KB, as sample CDs hold longer sounds.
  shape.fewestWords = shape.cd ? 10000 : 1000;
  shape.wordsSpread = shape.cd ? 90000 : 31000;
  const std::vector<std::uint16_t> sizes = {7680, 7680, 7680, 7680, 7680, 7680, 7680, 7680, 4095};
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  static char buffer[1 << 20];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  std::uint64_t first = 0;
  std::uint64_t files = 0;
  std::uint64_t listed = 0;
  bool written = true;
  for (std::size_t p = 0; p < sizes.size() && written; ++p) {
    const char letter = static_cast<char>('A' + p);
    const int firstFree = shape.cd ? kCdInfoFirstBlock + kCdInfoBlocks : kPartitionHeaderBlocks;
    const std::vector<PlannedVolume> volumes = planPartition(letter, sizes[p], firstFree, shape, p + 1 == sizes.size());
    const std::uint64_t base = first * kBlock;
    written = put(out, base, header(static_cast<int>(p), sizes[p], volumes, sizes, shape));
    listed += kPartitionHeaderBytes;
    if (shape.cd) {
      // The CD's label, and no copies of the records: more files than its three blocks hold.
      std::vector<std::uint8_t> info(kCdInfoBytes, 0);
      putName(info, kCdLabel, "BENCH CD");
      written = written && put(out, base + kCdInfoFirstBlock * kBlock, info);
      listed += kCdInfoBytes;
    }
    for (const PlannedVolume& v : volumes) {
      written = written && put(out, base + v.directory * kBlock, directory(v));
      listed += kDirectoryBlocks * kBlock;
      for (const Sample& s : v.samples) {
        written = written && put(out, base + s.start * kBlock, sampleBytes(s, static_cast<std::uint32_t>(files)));
        ++files;
      }
    }
    first += sizes[p];
  }
  const std::uint64_t imageBlocks = shape.cd ? kCdImageBlocks : first;
  if (!written || std::fflush(out) != 0 || ::ftruncate(::fileno(out), static_cast<off_t>(imageBlocks * kBlock)) != 0 ||
      std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  std::printf("%llu %llu\n", static_cast<unsigned long long>(files), static_cast<unsigned long long>(listed));
  return 0;
}
