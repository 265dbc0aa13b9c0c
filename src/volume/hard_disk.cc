/*
 * Turns the blocks of a disk image into a HardDisk value. readHardDisk reads the first header
 * once, settles the kind from its first two blocks, then hands over to readPartitioned or
 * readS900. Both follow the same order for a partition: check its size, copy its map, then locate
 * the directory of each volume in use, since every step relies on the one before. Partitions after
 * A start where the partition table puts them or, without a usable table, where the previous
 * header's size ends. Damage is not thrown: it is kept as a DiskProblem on the volume, partition
 * or disk it spoils, or as a note when reading can go on.
 */
#include "volume/hard_disk.h"

#include <algorithm>
#include <numeric>

#include "base/text_format.h"
#include "volume/directory_codec.h"
#include "volume/partition_header.h"
#include "volume/s900_hard_disk.h"

namespace tovix {
namespace {

DiskProblem problem(DiskFault fault, std::string reason) { return {fault, std::move(reason)}; }

// `count` blocks from `first` into `bytes`, in one read; a block that does not read fails it.
Status readBlocks(NumberedBlocks& disk, std::uint32_t first, int count, std::vector<std::uint8_t>& bytes) {
  const auto size = static_cast<std::size_t>(disk.blockBytes());
  // A read that succeeds fills every byte: what the buffer held before goes unseen.
  bytes.resize(size * static_cast<std::size_t>(count));
  // A count of zero succeeds without touching the disk and leaves the buffer empty.
  return count > 0 ? disk.read(first, bytes) : status::kOk;
}

// An S900 volume's name: ASCII, its control bytes blanks, as an S900 label reads.
std::string asciiName(std::span<const std::uint8_t> bytes) {
  const auto label = decodeLabel(bytes, VolumeKind::S900);
  // The text is built from a bare pointer, so it ends at the first NUL; this relies on decodeLabel
  // leaving one in its result.
  std::string text(reinterpret_cast<const char*>(label.data()));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A type byte outside the three known ones becomes Unknown rather than an error here;
// locateDirectory reports it later, when directoryLayout gives it no blocks.
HardVolumeKind volumeKindOf(std::uint8_t type) {
  switch (type) {
    case kVolumeS1000: return HardVolumeKind::S1000;
    case kVolumeS3000: return HardVolumeKind::S3000;
    case kVolumeCd: return HardVolumeKind::Cd;
    default: return HardVolumeKind::Unknown;
  }
}

// A block a directory may take: past the header, in the partition and in the image.
DiskProblem directoryBlockProblem(const HardDiskPartition& p, const HardDiskVolume& v, std::uint32_t block,
                                  bool fromMap) {
  const std::string who = p.place(v);
  // Block numbers count from the start of the partition, so the first one allowed equals
  // headerBlocks(): 3 on a sampler partition, 4 on an S900 disk.
  if (block < static_cast<std::uint32_t>(p.headerBlocks())) {
    return problem(fromMap ? DiskFault::DirectoryPastMap : DiskFault::DirectoryOutside,
                   format("%s: its directory block %u lies in the partition header", who.c_str(), block));
  }
  // The last valid block is blocks - 1: with 100 blocks, 99 passes and 100 is refused. The fault
  // differs by where the number came from, the volume table or the map.
  if (block >= p.blocks) {
    return fromMap ? problem(DiskFault::DirectoryPastMap,
                             format("%s: the map sends its directory on to block %u, outside partition %c (%u blocks)",
                                    who.c_str(), block, p.letter, static_cast<unsigned>(p.blocks)))
                   : problem(DiskFault::DirectoryOutside,
                             format("%s: its directory block %u lies outside partition %c (%u blocks)", who.c_str(),
                                    block, p.letter, static_cast<unsigned>(p.blocks)));
  }
  // Applies to a partition cut short by the image: with 100 blocks of which 60 are held, block 70
  // passes the size test above and is caught here. sizePartition must have set blocksInImage
  // before.
  if (block >= p.blocksInImage) {
    return problem(DiskFault::DirectoryPastImage,
                   format("%s: its directory block %u lies past the end of the image", who.c_str(), block));
  }
  return {};
}

// The directory's blocks, the second one taken from the map.
void locateDirectory(const HardDiskPartition& p, HardDiskVolume& v, std::uint16_t first) {
  // Needs the partition's map and blocksInImage already in place, and the volume's name, kind and
  // type byte, which the messages and the layout use. Every failure ends in v.problem, which makes
  // the volume unreadable but leaves it in the list.
  const DirectoryLayout layout = directoryLayout(v.kind);
  if (layout.blocks == 0) {
    v.problem = problem(DiskFault::UnknownVolumeType,
                        format("%s: unknown volume type %u", p.place(v).c_str(), static_cast<unsigned>(v.typeByte)));
    return;
  }
  // Stored before it is checked, so a refused block number can still be seen in the volume;
  // directoryBlocks stays 0 to show that it does not count.
  v.directory[0] = first;
  if (DiskProblem bad = directoryBlockProblem(p, v, first, false); !bad.ok()) {
    v.problem = std::move(bad);
    return;
  }
  // Set before the map is consulted: a volume whose second block turns out wrong keeps a count of
  // 1 together with its problem, so readable() has to be asked first, not the count.
  v.directoryBlocks = 1;
  if (layout.blocks == 1) return;
  // The index is within the map because directoryBlockProblem has just held `first` below
  // p.blocks, and the map has exactly that many entries.
  const std::uint16_t next = p.map[first];
  // These entries are marks, not links to a block, so they are sorted out before the value is
  // checked as a block number. Free and bad get a message of their own; all marks from
  // kPartMapSystem up are reported as the end of the directory. An S900 volume has a one-block
  // directory and has returned by now, so only the sampler partition's marks matter.
  if (next == kPartMapFree || next == kPartMapBad || next >= kPartMapSystem) {
    v.problem = problem(DiskFault::DirectoryShort,
                        next == kPartMapFree || next == kPartMapBad
                            ? format("%s: its directory block %u is marked %s in the map", p.place(v).c_str(),
                                     static_cast<unsigned>(first), next == kPartMapFree ? "free" : "bad")
                            : format("%s: the map ends its directory at its first block, %u", p.place(v).c_str(),
                                     static_cast<unsigned>(first)));
    return;
  }
  if (DiskProblem bad = directoryBlockProblem(p, v, next, true); !bad.ok()) {
    v.problem = std::move(bad);
    return;
  }
  // A link to itself is a valid block number and passes the check above, but would make the same
  // block serve as both halves of the directory.
  if (next == first) {
    v.problem = problem(DiskFault::DirectoryPastMap,
                        format("%s: the map sends its directory from block %u back to itself", p.place(v).c_str(),
                               static_cast<unsigned>(first)));
    return;
  }
  v.directory[1] = next;
  v.directoryBlocks = 2;
}

// The partition's size against its map and the image: a size the map cannot cover is damage;
// one past the end of the image is read as far as it goes.
bool sizePartition(HardDiskPartition& p, std::uint32_t imageBlocks, int mapEntries) {
  // Uses p.s900 through headerBlocks(), so the flag has to be set before this call. Returning
  // false leaves blocksInImage as it was, which is 0 for a new partition.
  if (p.blocks < p.headerBlocks()) {
    p.problem = problem(DiskFault::BadPartitionSize, format("partition %c: size %u blocks, too small for its header",
                                                            p.letter, static_cast<unsigned>(p.blocks)));
    return false;
  }
  if (p.blocks > mapEntries) {
    p.problem = problem(DiskFault::BadPartitionSize,
                        format("partition %c: size %u blocks, more than its map holds (%d)", p.letter,
                               static_cast<unsigned>(p.blocks), mapEntries));
    return false;
  }
  // The comparison keeps the unsigned subtraction from wrapping when the partition starts past the
  // end of the image; there is then no room at all.
  const std::uint32_t room = imageBlocks > p.firstBlock ? imageBlocks - p.firstBlock : 0;
  p.blocksInImage = static_cast<std::uint16_t>(std::min<std::uint32_t>(p.blocks, room));
  // The partition stays usable, so a problem is set and the result is still true. In an image of
  // 1000 blocks, a partition of 300 from block 900 has room for 100: blocksInImage becomes 100 and
  // the fault is PastEnd.
  if (p.blocksInImage < p.blocks) {
    p.problem = problem(DiskFault::PastEnd,
                        format("partition %c: %u blocks from block %u run past the end of the image (%u blocks)",
                               p.letter, static_cast<unsigned>(p.blocks), p.firstBlock, imageBlocks));
  }
  return true;
}

// Runs only once p.map is filled, because locateDirectory looks up second directory blocks in it.
// Volumes with a faulty directory are added too, carrying their problem.
void takeVolumes(HardDiskPartition& p, const PartitionHeader& header) {
  for (const VolumeTableEntry& entry : header.volumes) {
    if (!entry.inUse()) continue;
    HardDiskVolume v;
    v.number = entry.number;
    v.nameBytes = entry.nameCodes;
    v.name = akaiName(entry.nameCodes);
    v.typeByte = entry.type;
    v.kind = volumeKindOf(entry.type);
    v.loadNumber = entry.loadNumber;
    locateDirectory(p, v, entry.directoryBlock);
    p.volumes.push_back(std::move(v));
  }
}

// Only a note when it does not hold: nothing else depends on it.
void takeCdInformation(NumberedBlocks& disk, HardDiskPartition& p, const PartitionHeader& header,
                       std::vector<DiskProblem>& notes) {
  // All the information blocks must lie in the image; for a partition cut off before their end it
  // is skipped without a note.
  if (!mayHoldCdInformation(header) || p.blocksInImage < kCdInfoFirstBlock + kCdInfoBlocks) return;
  std::vector<std::uint8_t> bytes;
  if (readBlocks(disk, p.firstBlock + kCdInfoFirstBlock, kCdInfoBlocks, bytes) != status::kOk) {
    notes.push_back(problem(DiskFault::ReadFailed, format("partition %c: its CD information does not read", p.letter)));
    return;
  }
  // Kept even when its record count does not fit, so whoever reads p.cd has to look at countFits
  // before relying on recordCount.
  p.cd = decodeCdInformation(bytes);
  if (!p.cd->countFits) {
    notes.push_back(problem(DiskFault::CdInformation,
                            format("partition %c: the CD information counts %d records, more than its blocks hold (%d)",
                                   p.letter, p.cd->recordCount, kCdMostRecords)));
  }
}

// The partition whose header is `header`, at `first` on the disk, `expected` blocks long when
// the partition table says so (0 when it does not).
HardDiskPartition takePartition(int index, std::uint32_t first, std::uint16_t expected, const PartitionHeader& header,
                                std::uint32_t imageBlocks, MapUse maps) {
  // Works from the decoded header alone and reads nothing from the disk, which lets
  // readPartitioned call it a second time for partition A. An early return leaves `readable` false
  // with the reason in `problem`, and no map or volumes.
  HardDiskPartition p;
  p.index = index;
  p.letter = static_cast<char>('A' + index);
  p.firstBlock = first;
  p.present = header.checkWords;
  p.blocks = header.blocks;
  if (!p.present) {
    // Without a header the only size known is the table's, or 0 when the headers are being
    // followed.
    p.blocks = expected;
    p.problem = problem(DiskFault::MissingPartition, format("partition %c: no partition header at block %u", p.letter, first));
    return p;
  }
  // `present` stays true and `blocks` keeps the header's size, which the walk in readPartitioned
  // may still use to find the next partition.
  if (!header.checksumMatches) {
    p.problem = problem(DiskFault::BadChecksum, format("partition %c: its header's checksum does not match its size (%u blocks)",
                                                       p.letter, static_cast<unsigned>(header.blocks)));
    return p;
  }
  if (!sizePartition(p, imageBlocks, kPartitionMapEntries)) return p;
  if (expected != 0 && expected != header.blocks) {
    // Neither can be trusted over the other: the partition keeps to the smaller, which the
    // table's checks (or the header's, just made) let through.
    p.blocks = std::min(expected, header.blocks);
    // The first sizing may have left a PastEnd that the smaller size cures, so it is cleared and
    // the sizing done again. With 1000 blocks in the image, a start at 700, a header size of 400
    // and a table size of 300, the first pass finds the partition cut short, the second finds that
    // it fits, and TableDisagrees is recorded. If it still runs past the end, PastEnd is kept
    // instead.
    p.problem = {};
    sizePartition(p, imageBlocks, kPartitionMapEntries);
    if (p.problem.ok()) {
      p.problem = problem(DiskFault::TableDisagrees,
                          format("partition %c: the partition table gives it %u blocks, its header %u", p.letter,
                                 static_cast<unsigned>(expected), static_cast<unsigned>(header.blocks)));
    }
  }
  p.readable = true;
  p.tags = header.tags;
  p.tagNames = header.tagNames;
  // Cut to the partition's size, so that any block below p.blocks can index it. sizePartition has
  // made sure the header's map is long enough.
  p.map.assign(header.map.begin(), header.map.begin() + p.blocks);
  takeVolumes(p, header);
  // The map can go only now: takeVolumes needed it, and freeBlocks() counts from it and falls back
  // to freeCounted once it is empty.
  if (maps == MapUse::Counted) {
    p.freeCounted = p.freeBlocks();
    // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
    std::vector<std::uint16_t>().swap(p.map);
  }
  return p;
}

// The places the partition table gives, when it can be used: 1-18 partitions of sizes each
// partition can have, within the disk's block numbers.
std::optional<std::vector<std::uint16_t>> tablePlaces(const std::optional<PartitionTable>& table, HardDisk& disk) {
  if (!table) {
    disk.notes.push_back(problem(DiskFault::NoPartitionTable,
                                 "no partition table in partition A: the partitions are followed by their headers"));
    return std::nullopt;
  }
  const bool countFits = table->samplerCount >= 1 && table->samplerCount <= kMaxPartitions;
  const bool sizesFit = std::all_of(table->samplerSizes.begin(), table->samplerSizes.end(), [](std::uint16_t s) {
    return s >= kPartitionHeaderBlocks && s <= kPartitionMapEntries;
  });
  // The 32-bit start value makes the sum 32 bits wide: two sizes of 40000 give 80000, which 16
  // bits would turn into 14464.
  const std::uint32_t sum = std::accumulate(table->samplerSizes.begin(), table->samplerSizes.end(), std::uint32_t{0});
  if (!countFits || !sizesFit || sum > kMaxDiskBlocks) {
    disk.notes.push_back(problem(DiskFault::NoPartitionTable,
                                 format("the partition table in partition A cannot be (%d partitions, %u blocks): the "
                                        "partitions are followed by their headers",
                                        table->samplerCount, sum)));
    return std::nullopt;
  }
  // Only a note: the places are worked out from the single sizes, and the stored total is used for
  // nothing else.
  if (sum != table->samplerTotal) {
    disk.notes.push_back(problem(DiskFault::TableDisagrees,
                                 format("the partition table's sizes add up to %u blocks, its total says %u", sum,
                                        static_cast<unsigned>(table->samplerTotal))));
  }
  if (table->ddCount > 0) {
    // The direct-to-disk area begins right behind the last sampler partition, by the sum of the
    // sizes rather than the stored total. Its length is stored in clusters and converted to
    // blocks.
    disk.ddFirstBlock = sum;
    disk.ddBlocks = static_cast<std::uint32_t>(table->ddTotalClusters) * kDdClusterBlocks;
  }
  return table->samplerSizes;
}

// Reads the header of partition `index` at block `first` into `bytes`; a partition with its
// problem when it cannot.
std::optional<HardDiskPartition> readHeader(NumberedBlocks& disk, int index, std::uint32_t first, std::uint16_t expected,
                                            std::uint32_t imageBlocks, std::vector<std::uint8_t>& bytes) {
  // An empty result means success, with the header in `bytes`; a partition comes back only when
  // there is something wrong, filled in far enough to be listed as it is.
  HardDiskPartition p;
  p.index = index;
  p.letter = static_cast<char>('A' + index);
  p.firstBlock = first;
  p.blocks = expected;
  // The first test keeps the subtraction from wrapping. In an image of 1000 blocks a header at 998
  // has only 2 of its 3 blocks and counts as missing.
  if (first >= imageBlocks || imageBlocks - first < kPartitionHeaderBlocks) {
    p.problem = problem(DiskFault::MissingPartition,
                        format("partition %c: its header at block %u lies past the end of the image (%u blocks)", p.letter,
                               first, imageBlocks));
    return p;
  }
  if (readBlocks(disk, first, kPartitionHeaderBlocks, bytes) != status::kOk) {
    // A fault other than MissingPartition, so that a walk along the headers lists this partition
    // before it stops instead of ending as if no more followed.
    p.problem = problem(DiskFault::ReadFailed, format("partition %c: its header at block %u does not read", p.letter, first));
    return p;
  }
  return std::nullopt;
}

// Overwrites `bytes` with this partition's header, so anything needed from an earlier header must
// have been decoded before the call.
HardDiskPartition partitionAt(NumberedBlocks& disk, int index, std::uint32_t first, std::uint16_t expected,
                              HardDisk& hd, std::vector<std::uint8_t>& bytes, MapUse maps) {
  if (std::optional<HardDiskPartition> unread = readHeader(disk, index, first, expected, hd.imageBlocks, bytes)) {
    return std::move(*unread);
  }
  const PartitionHeader header = decodePartitionHeader(bytes);
  HardDiskPartition p = takePartition(index, first, expected, header, hd.imageBlocks, maps);
  // Left to readable partitions because blocksInImage, which it tests, is settled only for those.
  if (p.readable) takeCdInformation(disk, p, header, hd.notes);
  return p;
}

// `head`, when given, holds the header of partition A, read already.
void readPartitioned(NumberedBlocks& disk, HardDisk& hd, MapUse maps, std::vector<std::uint8_t>* head) {
  std::vector<std::uint8_t> bytes;
  // Takes over the caller's buffer without copying; `head` is left empty.
  if (head != nullptr) {
    bytes.swap(*head);
  } else if (std::optional<HardDiskPartition> unread = readHeader(disk, 0, 0, 0, hd.imageBlocks, bytes)) {
    // Without partition A there is neither a table nor a size to go on from, so its problem
    // becomes the disk's.
    hd.problem = unread->problem;
    hd.partitions.push_back(std::move(*unread));
    return;
  }
  const PartitionHeader header = decodePartitionHeader(bytes);
  // The expected size is 0 because the table that would give it lies in this same header, and is
  // decoded only once the header has proved sound.
  HardDiskPartition a = takePartition(0, 0, 0, header, hd.imageBlocks, maps);
  if (!a.readable) {
    hd.problem = a.problem;
    hd.partitions.push_back(std::move(a));
    return;
  }
  const std::optional<std::vector<std::uint16_t>> places = tablePlaces(decodePartitionTable(bytes), hd);
  // Now that the table's size for A is known, A is built again when it differs, to settle on the
  // smaller size. The CD information waits until after this, so it is read once and against the
  // final size.
  if (places && (*places)[0] != a.blocks) a = takePartition(0, 0, (*places)[0], header, hd.imageBlocks, maps);
  takeCdInformation(disk, a, header, hd.notes);
  std::uint32_t first = a.blocks;
  hd.partitions.push_back(std::move(a));
  if (places) {
    hd.fromTable = true;
    hd.declared = static_cast<int>(places->size());
    // The table's size, not a.blocks, places partition B: if the table says 500 and A's header
    // 400, A keeps 400 blocks but B still starts at 500.
    first = (*places)[0];
    for (int i = 1; i < hd.declared; ++i) {
      const std::uint16_t size = (*places)[static_cast<std::size_t>(i)];
      // Added whether or not it could be read, so positions in the list match the table. The next
      // start depends on the table's size alone, and one damaged header does not shift the
      // partitions behind it.
      hd.partitions.push_back(partitionAt(disk, i, first, size, hd, bytes, maps));
      first += size;
    }
  } else {
    // Without a table the headers lead from one partition to the next, until a place holds no
    // header or a damaged one gives a size no partition has.
    while (static_cast<int>(hd.partitions.size()) < kMaxPartitions && first < kMaxDiskBlocks) {
      HardDiskPartition p = partitionAt(disk, static_cast<int>(hd.partitions.size()), first, 0, hd, bytes, maps);
      // Nothing at this place is the normal end of the walk, so the empty partition is dropped and
      // not reported.
      if (p.problem.fault == DiskFault::MissingPartition) break;
      // A header with a bad checksum still leads on if its size is possible. A partition that did
      // not read has size 0 and ends the walk, as does a header giving 0, which would otherwise
      // keep `first` on the same block.
      const bool next = p.present && p.blocks >= kPartitionHeaderBlocks && p.blocks <= kPartitionMapEntries;
      first += p.blocks;
      hd.partitions.push_back(std::move(p));
      if (!next) break;
    }
    hd.declared = static_cast<int>(hd.partitions.size());
  }
  // A walk along the headers counts only what it listed, so the note below then arises when its
  // last partition could not be read; with a table it covers every declared partition without a
  // header.
  hd.present = static_cast<int>(std::count_if(hd.partitions.begin(), hd.partitions.end(),
                                              [](const HardDiskPartition& p) { return p.present; }));
  if (hd.present < hd.declared) {
    hd.notes.push_back(problem(DiskFault::ShortImage, format("%d partitions declared, %d present", hd.declared, hd.present)));
  }
}

void readS900(NumberedBlocks& disk, HardDisk& hd) {
  HardDiskPartition p;
  // Set first because headerBlocks(), and through it the size and directory checks, depends on it.
  // Letter A and first block 0 are the defaults.
  p.s900 = true;
  std::vector<std::uint8_t> bytes;
  if (hd.imageBlocks < kS900HeaderBlocks) {
    p.problem = problem(DiskFault::PastEnd, format("the S900 hard disk's header runs past the end of the image (%u blocks)",
                                                   hd.imageBlocks));
    hd.problem = p.problem;
    hd.partitions.push_back(std::move(p));
    return;
  }
  if (readBlocks(disk, 0, kS900HeaderBlocks, bytes) != status::kOk) {
    p.problem = problem(DiskFault::ReadFailed, "the S900 hard disk's header does not read");
    hd.problem = p.problem;
    hd.partitions.push_back(std::move(p));
    return;
  }
  const S900HardDiskHeader header = decodeS900Header(bytes);
  p.present = true;
  p.blocks = header.blocks;
  hd.declared = hd.present = 1;
  // A disk merely cut short by the image passes, with PastEnd on the partition and hd.problem left
  // ok.
  if (!sizePartition(p, hd.imageBlocks, kS900MapEntries)) {
    hd.problem = p.problem;
    hd.partitions.push_back(std::move(p));
    return;
  }
  if (!header.sizeValid) {
    hd.notes.push_back(problem(DiskFault::BadPartitionSize, format("the S900 hard disk holds no valid size: %u blocks taken",
                                                                   static_cast<unsigned>(kS900DefaultBlocks))));
  }
  p.readable = true;
  // The map is kept whatever MapUse the caller of readHardDisk asked for, as there is only this
  // one.
  p.map.assign(header.map.begin(), header.map.begin() + p.blocks);
  for (const S900VolumeEntry& entry : header.volumes) {
    if (!entry.inUse()) continue;
    HardDiskVolume v;
    v.number = entry.number;
    // The stored name is shorter than nameBytes, whose remaining bytes keep their zeros.
    std::copy(entry.name.begin(), entry.name.end(), v.nameBytes.begin());
    v.name = asciiName(entry.name);
    v.kind = HardVolumeKind::S900;
    locateDirectory(p, v, entry.directoryBlock);
    p.volumes.push_back(std::move(v));
  }
  hd.partitions.push_back(std::move(p));
}

}  // namespace

HardDiskKind hardDiskKindOf(std::span<const std::uint8_t> firstBlocks, std::uint64_t diskBytes) {
  if (holdsCheckWords(firstBlocks)) return HardDiskKind::Partitioned;
  if (holdsS900Signature(firstBlocks, diskBytes)) return HardDiskKind::S900;
  return HardDiskKind::NotHardDisk;
}

bool mayBeHardDisk(std::span<const std::uint8_t> head, std::uint64_t diskBytes) {
  if (holdsCheckWords(head)) return true;
  // The length is tested before the byte is looked at; a head too short to reach the mark counts
  // as unmarked.
  const bool marked = head.size() > kS900SizeValid && head[kS900SizeValid] == kS900SizeValidMark;
  return marked || diskBytes > kLargestFloppyBytes;
}

HardDiskKind hardDiskKindOf(NumberedBlocks& disk) {
  std::vector<std::uint8_t> bytes;
  // A disk of a single block is judged by that block alone, which can still hold the check words.
  const int blocks = disk.blockCount() >= 2 ? 2 : static_cast<int>(disk.blockCount());
  // A read failure gives the same answer as a disk of another kind, so the result alone does not
  // tell the two apart.
  if (blocks == 0 || readBlocks(disk, 0, blocks, bytes) != status::kOk) return HardDiskKind::NotHardDisk;
  // Both factors are widened before multiplying: 600000 blocks of 8192 bytes are 4915200000 bytes,
  // more than 32 bits hold.
  return hardDiskKindOf(bytes, static_cast<std::uint64_t>(disk.blockCount()) * static_cast<std::uint64_t>(disk.blockBytes()));
}

DirectoryLayout directoryLayout(HardVolumeKind kind) {
  switch (kind) {
    case HardVolumeKind::S1000: return {VolumeKind::S3000, 1, 126};
    case HardVolumeKind::S3000:
    case HardVolumeKind::Cd: return {VolumeKind::S3000, 2, 510};
    case HardVolumeKind::S900: return {VolumeKind::S900, 1, 128};
    // Zero blocks is what locateDirectory tests to recognise an unknown volume type; a new kind
    // needs its own case here or its volumes are refused.
    default: return {VolumeKind::S3000, 0, 0};
  }
}

const char* hardVolumeKindName(HardVolumeKind kind) {
  switch (kind) {
    case HardVolumeKind::S1000: return "S1000";
    case HardVolumeKind::S3000: return "S3000";
    case HardVolumeKind::Cd: return "CD3000";
    case HardVolumeKind::S900: return "S900";
    default: return "unknown";
  }
}

int HardDiskPartition::headerBlocks() const { return s900 ? kS900HeaderBlocks : kPartitionHeaderBlocks; }

int HardDiskPartition::freeBlocks() const {
  // A partition read with its map has at least its header blocks as entries, so an empty map means
  // it was only counted, or never read; freeCounted is then 0.
  if (map.empty()) return freeCounted;
  // Counted as a sum of comparisons, which the compiler takes many entries at a time.
  int free = 0;
  for (const std::uint16_t entry : map) free += entry == kPartMapFree ? 1 : 0;
  return free;
}

std::uint16_t HardDiskPartition::fileEndMark() const { return s900 ? kS900MapEnd : kPartMapFileEnd; }

HardDisk readHardDisk(NumberedBlocks& disk, MapUse maps) {
  HardDisk hd;
  // A device with any other block size gets 0 image blocks, and that alone makes it NotHardDisk
  // below.
  hd.imageBlocks = disk.blockBytes() == kHardDiskBlockBytes ? disk.blockCount() : 0;
  hd.imageBytes = hd.imageBlocks == 0 ? 0 : std::min(disk.bytesHeld(), std::uint64_t{hd.imageBlocks} * kHardDiskBlockBytes);
  // The first blocks tell the kind; they are those of partition A's header, read once for both.
  std::vector<std::uint8_t> head;
  // The size is tested first, so no read is tried on an image too short for a whole header.
  const bool headRead = hd.imageBlocks >= kPartitionHeaderBlocks &&
                        readBlocks(disk, 0, kPartitionHeaderBlocks, head) == status::kOk;
  const std::uint64_t diskBytes = static_cast<std::uint64_t>(disk.blockCount()) * static_cast<std::uint64_t>(disk.blockBytes());
  if (hd.imageBlocks == 0) {
    hd.kind = HardDiskKind::NotHardDisk;
  } else if (headRead) {
    // Cut to two blocks so that the kind is judged from the same bytes as in the fallback below.
    hd.kind = hardDiskKindOf(std::span(head).first(2 * static_cast<std::size_t>(disk.blockBytes())), diskBytes);
  } else {
    // Reached when the image is too short or one of the header's blocks does not read. If only the
    // third is bad, the first two still show a partitioned disk; readPartitioned then gets no
    // head, tries the read again and reports ReadFailed for partition A instead of "not an Akai
    // hard disk".
    hd.kind = hardDiskKindOf(disk);
  }
  switch (hd.kind) {
    case HardDiskKind::Partitioned: readPartitioned(disk, hd, maps, headRead ? &head : nullptr); break;
    case HardDiskKind::S900: readS900(disk, hd); break;
    default: hd.problem = problem(DiskFault::NotHardDisk, "not an Akai hard disk"); break;
  }
  return hd;
}

Status readPartitionBlock(NumberedBlocks& disk, const HardDiskPartition& partition, std::uint32_t block,
                          std::span<std::uint8_t> data) {
  // blocksInImage is at most `blocks`, so one test covers both the partition and the image. For a
  // partition whose size was never accepted it is 0 and every block is refused.
  if (block >= partition.blocksInImage) return status::kSectorNotFound;
  // Turns a block number within the partition into one on the disk: block 7 of a partition
  // starting at 500 is disk block 507.
  return disk.read(partition.firstBlock + block, data);
}

}  // namespace tovix
