// Any bytes as a hard disk, a CD image or an S900 hard disk: the first two bytes say how many
// blank blocks follow the rest at the disk's end, the rest lays pieces of the disk over zeros
// (fuzz::PiecedDisk), so that an input carries the bytes of the disk's structures and files
// and none of the zeros between them. The disk is read as a listing and an extract would read it:
// the partitions, their volumes, the directories and the chains of the files (of the first few
// volumes and few hundred files). Besides not crashing or hanging, what the reader gives must
// hold what it promises: a readable partition lies in the image with a map entry for each of
// its blocks, a readable volume's directory blocks lie in its partition, and a sound chain has
// the blocks its file needs, each once, each in the partition and the image, read as such. The
// decoders are also run on bytes that do not read as a disk, as they lie, at every offset they
// read (of its first blocks). The first few readable volumes are loaded, too, as the jobs load them: a `Volume` over
// its partition's blocks, whose entries are the directory's files and whose reader reads every
// sound chain whole. The check of the whole disk runs over a disk of a few volumes as well:
// each of its findings in words, the blocks no file holds counted once each.
// In the first readable partition of S1000 or S3000 volumes a new volume is made and its first
// volume emptied, over the disk with the blocks written held beside it: the disk must read
// again with that volume there, empty.

#include <algorithm>
#include <bitset>
#include <map>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "floppy/numbered_blocks.h"
#include "floppy/partition.h"
#include "fuzz_support.h"
#include "volume/check_hard_disk.h"
#include "volume/check_volume.h"
#include "volume/cd_information.h"
#include "volume/hard_disk.h"
#include "volume/hard_disk_chain.h"
#include "volume/hard_disk_directory.h"
#include "volume/hard_disk_format.h"
#include "volume/partition_header.h"
#include "volume/s900_hard_disk.h"
#include "volume/volume.h"

namespace {

using namespace tovix;

// A listing of a disk of many volumes of many files reads every directory and follows every
// chain; here a few volumes and a few hundred chains a disk show the same code, at a speed that
// leaves the fuzzer time for other disks. The volumes past them are in the disk as read, each
// with its entry of the volume table, and are only not looked into.
constexpr int kMostChains = 128;
constexpr int kMostVolumes = 12;
constexpr int kMostLoadedVolumes = 4;
constexpr int kMostCheckedVolumes = 4;

void expectPartition(const HardDisk& hd, const HardDiskPartition& p) {
  if (p.map.size() != p.blocks) fuzz::fail("a readable partition's map is not one entry a block");
  if (p.blocksInImage > p.blocks) fuzz::fail("a partition holds more blocks in the image than it has");
  if (p.firstBlock + p.blocksInImage > hd.imageBlocks) fuzz::fail("a partition's blocks run past the image");
  if (p.blocks < p.headerBlocks()) fuzz::fail("a readable partition is smaller than its header");
  if (p.blocksInImage < p.blocks && p.problem.fault != DiskFault::PastEnd && p.problem.fault != DiskFault::TableDisagrees) {
    fuzz::fail("a partition cut by the image says nothing of it");
  }
}

void expectVolume(const HardDiskPartition& p, const HardDiskVolume& v) {
  if (v.directoryBlocks < 1 || v.directoryBlocks > 2) fuzz::fail("a readable volume has no directory blocks");
  for (int k = 0; k < v.directoryBlocks; ++k) {
    const std::uint16_t b = v.directory[static_cast<std::size_t>(k)];
    if (b < p.headerBlocks() || b >= p.blocksInImage) fuzz::fail("a volume's directory block lies outside its partition");
  }
  if (v.directoryBlocks == 2 && v.directory[0] == v.directory[1]) fuzz::fail("a directory's two blocks are one");
}

void expectChain(NumberedBlocks& disk, const HardDiskPartition& p, const DirectoryRecord& file, const FileChain& chain,
                 std::vector<std::uint8_t>& block) {
  if (!chain.problem.ok()) {
    if (chain.problem.reason.empty()) fuzz::fail("a chain's problem has no words");
    return;
  }
  if (static_cast<int>(chain.blocks.size()) != blocksForLength(file.entry.length)) {
    fuzz::fail("a sound chain does not hold the blocks its file needs");
  }
  std::bitset<kS900MapEntries> seen;
  for (const std::uint16_t b : chain.blocks) {
    if (b < p.headerBlocks() || b >= p.blocksInImage) fuzz::fail("a sound chain leaves its partition");
    if (seen.test(b)) fuzz::fail("a sound chain passes a block twice");
    seen.set(b);
  }
  // The first and the last block: the file's bytes are there to read.
  for (const std::uint16_t b : {chain.blocks.front(), chain.blocks.back()}) {
    if (readPartitionBlock(disk, p, b, block) != status::kOk) fuzz::fail("a block of a sound chain does not read");
  }
}

// The volume as a job loads it: the directory's files in their slots, checked without a crash,
// and a chain the disk's reader finds sound read whole along the volume's map.
void expectLoadedVolume(NumberedBlocks& disk, const HardDiskPartition& p, const HardDiskVolume& v,
                        const VolumeDirectory& dir, const std::vector<FileChain>& followed) {
  Partition part(disk, p.firstBlock, p.blocks);
  Volume volume(part);
  if (!volume.loadHardDisk(p, v).loaded()) fuzz::fail("a readable volume does not load");
  if (volume.usedSlots() != static_cast<int>(dir.files.size())) fuzz::fail("a loaded volume holds other files than its directory");
  if (static_cast<int>(volume.entries().size()) != directoryLayout(v.kind).records) fuzz::fail("a loaded volume has other slots than its directory");
  static_cast<void>(checkVolume(volume));
  std::vector<std::uint8_t> block = volume.blockBuffer();
  for (std::size_t i = 0; i < followed.size(); ++i) {
    const DirectoryRecord& file = dir.files[i];
    if (!followed[i].problem.ok()) continue;
    FileReader reader = volume.reader(block);
    if (!reader.open(file.entry.start, 0)) fuzz::fail("a sound chain does not open in the volume");
    for (long left = file.entry.length; left > 0;) {
      const std::span<const std::uint8_t> bytes = reader.take(left);
      if (bytes.empty()) fuzz::fail("a sound chain does not read whole in the volume");
      left -= static_cast<long>(bytes.size());
    }
  }
}

// The decoders straight over the input, which may be shorter than what they read.
void decodeBytes(std::span<const std::uint8_t> bytes) {
  const PartitionHeader header = decodePartitionHeader(bytes);
  if (header.map.size() != std::min<std::size_t>(header.blocks, kPartitionMapEntries)) {
    fuzz::fail("a header's map is not one entry a block");
  }
  static_cast<void>(decodePartitionTable(bytes));
  static_cast<void>(tagName(bytes, 0));
  const S900HardDiskHeader s900 = decodeS900Header(bytes);
  if (s900.map.size() != std::min<std::size_t>(s900.blocks, kS900MapEntries)) fuzz::fail("an S900 map is not one entry a block");
  const CdInformation cd = decodeCdInformation(bytes);
  if (cd.records.size() > kCdMostRecords) fuzz::fail("more CD records than the blocks hold");
  for (const HardVolumeKind kind : {HardVolumeKind::S1000, HardVolumeKind::S3000, HardVolumeKind::S900}) {
    const DirectoryLayout layout = directoryLayout(kind);
    const VolumeDirectory dir = decodeVolumeDirectory(bytes, layout);
    if (dir.files.size() > static_cast<std::size_t>(layout.records)) fuzz::fail("more records than the directory holds");
  }
}

// A disk that takes writes: the blocks written are held, the others read from below.
class WrittenOver final : public NumberedBlocks {
 public:
  explicit WrittenOver(NumberedBlocks& below) : below_(below) {}
  int blockBytes() const override { return below_.blockBytes(); }
  std::uint32_t blockCount() const override { return below_.blockCount(); }
  Status read(std::uint32_t block, std::span<std::uint8_t> data) override {
    const auto size = static_cast<std::size_t>(blockBytes());
    if (data.size() % size != 0 || block > blockCount() || data.size() / size > blockCount() - block) return status::kSectorNotFound;
    for (std::size_t k = 0; k < data.size() / size; ++k) {
      const auto part = data.subspan(k * size, size);
      const auto it = written_.find(block + static_cast<std::uint32_t>(k));
      if (it != written_.end()) {
        std::copy(it->second.begin(), it->second.end(), part.begin());
      } else if (const Status st = below_.read(block + static_cast<std::uint32_t>(k), part); st != status::kOk) {
        return st;
      }
    }
    return status::kOk;
  }
  Status write(std::uint32_t block, std::span<const std::uint8_t> data) override {
    const auto size = static_cast<std::size_t>(blockBytes());
    if (data.size() % size != 0 || block > blockCount() || data.size() / size > blockCount() - block) return status::kSectorNotFound;
    for (std::size_t k = 0; k < data.size() / size; ++k) {
      const auto part = data.subspan(k * size, size);
      written_[block + static_cast<std::uint32_t>(k)].assign(part.begin(), part.end());
    }
    return status::kOk;
  }

 private:
  NumberedBlocks& below_;
  std::map<std::uint32_t, std::vector<std::uint8_t>> written_;
};

// The volume numbered `number` of partition `letter`, read whole, holds no file.
void expectEmptyVolume(NumberedBlocks& disk, char letter, int number, const char* what) {
  const HardDisk again = readHardDisk(disk);
  if (!again.ok()) fuzz::fail(std::string("the disk does not read after ") + what);
  for (const HardDiskPartition& p : again.partitions) {
    if (p.letter != letter) continue;
    if (!p.readable) fuzz::fail(std::string("the partition does not read after ") + what);
    for (const HardDiskVolume& v : p.volumes) {
      if (v.number != number) continue;
      if (!v.readable() || !readVolumeDirectory(disk, p, v).files.empty()) fuzz::fail(std::string("not empty after ") + what);
      return;
    }
  }
  fuzz::fail(std::string("the volume is gone after ") + what);
}

// A volume made in the first partition that holds S1000 or S3000 volumes, and its first such
// volume emptied.
void makeAndEmpty(NumberedBlocks& disk, const HardDisk& hd) {
  for (const HardDiskPartition& p : hd.partitions) {
    if (!p.readable || p.s900 || p.cd) continue;
    const auto v = std::find_if(p.volumes.begin(), p.volumes.end(), [](const HardDiskVolume& v) {
      return v.readable() && (v.kind == HardVolumeKind::S1000 || v.kind == HardVolumeKind::S3000);
    });
    if (v == p.volumes.end()) continue;
    WrittenOver made(disk);
    const MadeVolume m = makeHardDiskVolume(made, p, HardVolumeKind::S3000, "NEW");
    if (m.result == VolumeMade::Made) expectEmptyVolume(made, p.letter, m.number, "a volume was made");
    WrittenOver emptied(disk);
    if (emptyHardDiskVolume(emptied, p, *v, v->kind, "EMPTIED").result == VolumeMade::Made) {
      expectEmptyVolume(emptied, p.letter, v->number, "a volume was emptied");
    }
    return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  fuzz::PiecedDisk disk(std::span(data, size));
  // The bytes the decoders of a disk's first structures read, the longest an S900 header.
  const std::vector<std::uint8_t> image = disk.head(kS900HeaderBlocks * kHardDiskBlockBytes);
  const HardDisk hd = readHardDisk(disk);
  if (hd.kind != hardDiskKindOf(image, static_cast<std::uint64_t>(disk.blockCount()) * kHardDiskBlockBytes)) {
    fuzz::fail("the disk's kind is not the kind of its first bytes");
  }
  if (!hd.ok()) {
    if (hd.problem.reason.empty()) fuzz::fail("a disk that does not read says nothing of it");
    // Bytes that are no disk, or a damaged one: the decoders over them as they lie. Those of a
    // disk that reads went through the same decoders block by block already.
    decodeBytes(image);
    return 0;
  }
  if (hd.present > hd.declared || hd.partitions.size() > static_cast<std::size_t>(kMaxPartitions)) {
    fuzz::fail("more partitions than the disk declares or can have");
  }
  std::vector<std::uint8_t> block(kHardDiskBlockBytes);
  int chains = 0;
  int loaded = 0;
  std::size_t files = 0;
  int volumes = 0;
  std::uint32_t partitionBlocks = 0;
  for (const HardDiskPartition& p : hd.partitions) {
    if (!p.readable) continue;
    expectPartition(hd, p);
    partitionBlocks += p.blocks;
    for (const HardDiskVolume& v : p.volumes) {
      if (volumes == kMostVolumes) break;
      const VolumeDirectory dir = readVolumeDirectory(disk, p, v);
      files += dir.files.size();
      ++volumes;
      if (!v.readable()) {
        if (dir.problem.ok() || v.problem.reason.empty()) fuzz::fail("an unreadable volume's directory reads");
        continue;
      }
      expectVolume(p, v);
      std::vector<FileChain> followed;
      for (const DirectoryRecord& file : dir.files) {
        if (chains == kMostChains) break;
        ++chains;
        followed.push_back(followChain(p, v, file));
        expectChain(disk, p, file, followed.back(), block);
      }
      if (loaded < kMostLoadedVolumes) {
        ++loaded;
        expectLoadedVolume(disk, p, v, dir, followed);
      }
    }
  }
  // The check reads every directory and follows every chain again: a disk of a few volumes
  // and a few hundred files shows its code, at a speed that leaves time for other disks.
  if (volumes <= kMostCheckedVolumes && files <= static_cast<std::size_t>(kMostChains)) {
    const HardDiskCheck check = checkHardDisk(disk, hd);
    for (const std::vector<DiskProblem>* findings : {&check.problems, &check.unused}) {
      for (const DiskProblem& finding : *findings) {
        if (finding.ok() || finding.reason.empty()) fuzz::fail("a finding of the check has no words");
      }
    }
    if (check.unusedBlocks < 0 || static_cast<std::uint32_t>(check.unusedBlocks) > partitionBlocks) {
      fuzz::fail("the check counts more unused blocks than the partitions hold");
    }
  }
  makeAndEmpty(disk, hd);
  return 0;
}
