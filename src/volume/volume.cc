#include "volume/volume.h"

#include <algorithm>

#include "base/little_endian.h"
#include "volume/directory_codec.h"
#include "volume/hard_disk_directory.h"
#include "volume/map_steps.h"
#include "volume/partition_header.h"
#include "volume/s900_hard_disk.h"

namespace tovix {
namespace {

template <typename Bytes>
auto recordOf(Bytes& bytes, int slot) {
  return std::span(bytes).subspan(static_cast<std::size_t>(slot) * kRecordBytes).template first<kRecordBytes>();
}

}  // namespace

// The blocks of the medium (a floppy's density); a medium with none this tool reads is no Akai
// disk.
bool Volume::findBlocks(LoadResult& result) {
  const BlocksFound found = blocks_.find();
  // The map and the directory are held for a floppy's blocks, and no more.
  const bool floppy = blocks_.blockBytes() == kBlockSize &&
                      (blocks() == floppyBlocks(Density::High) || blocks() == floppyBlocks(Density::Double));
  if (found.outcome == BlocksFound::Outcome::Found && floppy) return true;
  if (found.outcome != BlocksFound::Outcome::Unreadable) {
    result.outcome = LoadResult::Outcome::NotAkai;
  } else {
    result.outcome = LoadResult::Outcome::Unreadable;
    result.status = found.status;
  }
  return false;
}

static_assert(kMapOffset + 2 * kMaxBlocks <= kSystemAreaBytes, "the map lies in the system area");

// The map's entries from `from` up to `to` that hold `value`.
std::size_t Volume::countInMap(std::size_t from, std::size_t to, std::uint16_t value) const {
  std::size_t n = 0;
  std::size_t b = from;
  for (; b < to && to - b >= kMapStep; b += kMapStep) {
    std::array<std::uint16_t, kMapStep> step;
    std::copy_n(map_.begin() + static_cast<std::ptrdiff_t>(b), kMapStep, step.begin());
    for (const std::uint16_t entry : step) n += same(entry, value);
  }
  for (; b < to; ++b) n += same(map_[b], value);
  return n;
}

void Volume::decodeMap() {
  map_.resize(kMaxBlocks);
  const std::size_t n = static_cast<std::size_t>(blocks());
  getLe16s(std::span(systemArea_).subspan(layout_.mapOffset, 2 * n), std::span(map_).first(n));
  std::fill(map_.begin() + static_cast<std::ptrdiff_t>(n), map_.end(), kMapBeyondVolume);
  free_ = static_cast<std::int32_t>(countInMap(0, n, kMapFree)) * layout_.blockBytes;
  loadedMap_ = map_;
}

// The S3000 directory's 12 blocks in one read: every part is read even when one fails, so that
// as much of the directory as can be read is listed.
Status Volume::readS3000Directory() {
  return blocks_.read(layout_.directoryBlock,
                      std::span(s3000Directory_).first(static_cast<std::size_t>(layout_.directoryBlocks) * kBlockSize));
}

// Only the blocks that hold a changed record, as the samplers write them: runs of such blocks,
// stopping at the first write that fails.
Status Volume::writeS3000Directory() {
  std::bitset<kS3000DirectoryBlocks> touched;
  for (int i = 0; i < slots(); ++i) {
    if (!changedSlots_.test(static_cast<std::size_t>(i)) && !renamedSlots_.test(static_cast<std::size_t>(i))) continue;
    touched.set(static_cast<std::size_t>(i * kRecordBytes / kBlockSize));
    touched.set(static_cast<std::size_t>(((i + 1) * kRecordBytes - 1) / kBlockSize));
  }
  const std::array<std::uint8_t, kS3000DirectoryBytes> directory = encodedS3000Directory();
  const int first = layout_.directoryBlock;
  const int blocks = layout_.directoryBlocks;
  for (int k = 0; k < blocks;) {
    if (!touched.test(static_cast<std::size_t>(k))) {
      ++k;
      continue;
    }
    int count = 1;
    while (k + count < blocks && touched.test(static_cast<std::size_t>(k + count))) ++count;
    const auto part = std::span(directory).subspan(static_cast<std::size_t>(k) * kBlockSize,
                                                   static_cast<std::size_t>(count) * kBlockSize);
    if (const Status st = blocks_.write(first + k, part); st != status::kOk) return st;
    k += count;
  }
  return status::kOk;
}

LoadResult Volume::load() {
  LoadResult result;
  systemArea_.fill(0);
  s3000Directory_.fill(0);
  chainDirectory_.clear();
  directoryHeld_.clear();
  directoryMarkedFree_.clear();
  changedSlots_.reset();
  renamedSlots_.reset();
  labelChanged_ = false;
  readWhole_ = false;
  writable_ = true;
  if (!findBlocks(result)) return result;

  // Blocks 3 and 4 first, then 0 to 2 in front of them.
  result.mapStatus = blocks_.read(3, std::span(systemArea_).subspan(3 * kBlockSize));
  const Status headStatus = blocks_.read(0, std::span(systemArea_).first(3 * kBlockSize));
  if (headStatus != status::kOk) {
    result.outcome = LoadResult::Outcome::Unreadable;
    result.status = headStatus;
    return result;
  }
  decodeMap();

  VolumeKind kind = systemArea_[kRecKind] == 0 ? VolumeKind::S900 : VolumeKind::S1000;
  if (systemArea_[kRecType] == kS3000Marker) kind = VolumeKind::S3000;
  layout_ = floppyLayout(kind, floppyDensity(blocks()));
  if (layout_.directory == DirectoryPlace::BehindSystemArea) result.directoryStatus = readS3000Directory();
  label_ = decodeLabel(std::span(systemArea_).subspan(layout_.labelOffset, kLabelChars), kind);
  const std::span<const std::uint8_t> records = layout_.directory == DirectoryPlace::BehindSystemArea
                                                    ? std::span<const std::uint8_t>(s3000Directory_)
                                                    : std::span<const std::uint8_t>(systemArea_);
  usedSlots_ = 0;
  // Most of a long directory is zeros, which all decode alike.
  constexpr std::array<std::uint8_t, kRecordBytes> kZeros{};
  const FileEntry zeros = decodeRecord(kZeros, kind);
  entries_.assign(static_cast<std::size_t>(slots()), FileEntry{});
  for (int i = 0; i < slots(); ++i) {
    const ConstRecord record = recordOf(records, i);
    entries_[i] = std::equal(record.begin(), record.end(), kZeros.begin()) ? zeros : decodeRecord(record, kind);
    if (entries_[i].typeByte != 0) ++usedSlots_;
  }
  readWhole_ = result.mapStatus == status::kOk && result.directoryStatus == status::kOk;
  return result;
}

namespace {

// The layout of a volume of a hard-disk partition: blocks of the disk's size, the partition
// header in front of everything, the directory in blocks of its own that the map chains.
VolumeLayout hardDiskLayout(const HardDiskPartition& partition, const HardDiskVolume& volume, int blockBytes) {
  const DirectoryLayout directory = directoryLayout(volume.kind);
  const VolumeKind kind = volume.kind == HardVolumeKind::S900    ? VolumeKind::S900
                          : volume.kind == HardVolumeKind::S1000 ? VolumeKind::S1000
                                                                 : VolumeKind::S3000;
  const int header = partition.headerBlocks();
  return {kind,
          Density::High,
          blockBytes,
          partition.blocks,
          header,
          0,
          0,
          directory.records,
          DirectoryPlace::Chain,
          volume.directory[0],
          volume.directoryBlocks,
          header,
          header,
          partition.fileEndMark()};
}

}  // namespace

LoadResult Volume::loadHardDisk(const HardDiskPartition& partition, const HardDiskVolume& volume) {
  LoadResult result;
  changedSlots_.reset();
  renamedSlots_.reset();
  labelChanged_ = false;
  readWhole_ = false;
  // A CD is only read.
  writable_ = partition.s900 ? volume.kind == HardVolumeKind::S900 && partition.blocks <= kS900MapEntries
                             : (volume.kind == HardVolumeKind::S1000 || volume.kind == HardVolumeKind::S3000) &&
                                   partition.blocks <= kPartitionMapEntries;
  directoryBlocks_ = volume.directory;
  volumeEntry_ = volume.number - 1;
  keepsFreedBlocks_ = blocks_.writesInPlace();
  // The floppy's system area and S3000 directory are not this volume's: nothing reads them.
  layout_ = hardDiskLayout(partition, volume, blocks_.blockBytes());
  // A partition that runs past the end of the disk is only read: its map gives blocks that are
  // not there, and a disk shorter than its header says is not the disk the header was made for.
  if (partition.blocksInImage < partition.blocks) writable_ = false;
  const DirectoryLayout coding = directoryLayout(volume.kind);
  entries_.assign(static_cast<std::size_t>(slots()), FileEntry{});
  map_.assign((partition.map.size() + kMapStep - 1) / kMapStep * kMapStep, kMapBeyondVolume);
  std::copy(partition.map.begin(), partition.map.end(), map_.begin());
  loadedMap_ = map_;
  directoryHeld_.assign(map_.size(), false);
  directoryMarkedFree_.clear();
  for (const HardDiskVolume& v : partition.volumes) {
    for (int k = 0; k < v.directoryBlocks; ++k) {
      const std::size_t b = v.directory[static_cast<std::size_t>(k)];
      if (b >= map_.size() || directoryHeld_[b]) continue;
      directoryHeld_[b] = true;
      if (map_[b] == kMapFree) directoryMarkedFree_.push_back(b);
    }
  }
  free_ = static_cast<std::int32_t>(countInMap(0, partition.map.size(), kMapFree)) * layout_.blockBytes;
  label_.fill(0);
  std::copy_n(volume.name.begin(), std::min<std::size_t>(volume.name.size(), kLabelChars), label_.begin());
  usedSlots_ = 0;
  if (!volume.readable() || coding.blocks == 0 || blocks_.blockBytes() != kHardDiskBlockBytes) {
    result.outcome = LoadResult::Outcome::NotAkai;
    return result;
  }
  // The directory's blocks one after another, as the volume table and the map give them.
  const auto blockBytes = static_cast<std::size_t>(blocks_.blockBytes());
  std::vector<std::uint8_t>& area = chainDirectory_;
  area.assign(blockBytes * static_cast<std::size_t>(volume.directoryBlocks), 0);
  for (int k = 0; k < volume.directoryBlocks; ++k) {
    const Status st = blocks_.read(volume.directory[static_cast<std::size_t>(k)],
                                   std::span(area).subspan(blockBytes * static_cast<std::size_t>(k), blockBytes));
    if (st != status::kOk && k == 0) {
      result.outcome = LoadResult::Outcome::Unreadable;
      result.status = st;
      return result;
    }
    if (st != status::kOk) result.directoryStatus = st;
  }
  readWhole_ = result.directoryStatus == status::kOk;
  for (const DirectoryRecord& record : decodeVolumeDirectory(area, coding).files) {
    entries_[static_cast<std::size_t>(record.number)] = record.entry;
    ++usedSlots_;
  }
  return result;
}

bool Volume::slotFree(int i) const {
  if (entries_[static_cast<std::size_t>(i)].holdsFile()) return false;
  // A hard-disk record is free when all its bytes are zero: one that is not (a deleted file,
  // the filler where a directory's reading stopped) is left as it is.
  if (layout_.directory == DirectoryPlace::Chain) {
    constexpr std::array<std::uint8_t, kRecordBytes> kZeros{};
    const auto at = static_cast<std::size_t>(i) * kRecordBytes;
    return at + kRecordBytes <= chainDirectory_.size() &&
           std::equal(kZeros.begin(), kZeros.end(), chainDirectory_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return true;
}

std::optional<int> Volume::firstFreeSlot() const {
  for (int i = 0; i < slots(); ++i) {
    if (slotFree(i)) return i;
  }
  return std::nullopt;
}

int Volume::freeSlotCount() const {
  int free = 0;
  for (int i = 0; i < slots(); ++i) free += slotFree(i);
  return free;
}

int Volume::freeBlocksFrom(int first) const {
  if (first >= blocks()) return 0;
  const auto from = static_cast<std::size_t>(std::max(first, 0));
  const auto to = static_cast<std::size_t>(blocks());
  if (!keepsFreedBlocks_) {
    const auto heldFree = std::count_if(directoryMarkedFree_.begin(), directoryMarkedFree_.end(),
                                        [from, to](std::size_t b) { return b >= from && b < to; });
    return static_cast<int>(countInMap(from, to, kMapFree) - static_cast<std::size_t>(heldFree));
  }
  int n = 0;
  for (std::size_t b = from; b < to; ++b) n += takesBlock(b);
  return n;
}

long Volume::blocksFreedForNewFiles(int slot) const {
  if (keepsFreedBlocks_) return 0;
  const int first = layout_.firstDataBlock;
  const std::vector<int> chain = releasableChain(slot);
  return std::count_if(chain.begin(), chain.end(), [first](int b) { return b >= first; });
}

int Volume::nextFreeBlock(int from) const {
  for (int b = std::max(from, 0); b < blocks(); ++b) {
    if (takesBlock(static_cast<std::size_t>(b))) return b;
  }
  return -1;
}

std::vector<int> Volume::releasableChain(int slot) const {
  std::vector<int> chain;
  if (!holdsSlot(slot)) return chain;
  std::vector<bool> seen(static_cast<std::size_t>(blocks()));
  for (int b = entries_[slot].start; holdsBlock(b) && b >= layout_.systemBlocks && !seen[static_cast<std::size_t>(b)] &&
                                     map_[b] != kMapFree && map_[b] != kMapSystem && !holdsDirectory(static_cast<std::size_t>(b));
       b = map_[b]) {
    seen[static_cast<std::size_t>(b)] = true;
    chain.push_back(b);
  }
  return chain;
}

void Volume::releaseChain(int slot) {
  for (const int b : releasableChain(slot)) map_[b] = kMapFree;
}

void Volume::remove(int slot) {
  if (!holdsSlot(slot)) return;
  releaseChain(slot);
  if (entries_[slot].typeByte != 0) --usedSlots_;
  entries_[slot] = FileEntry{};
  changedSlots_.set(static_cast<std::size_t>(slot));
}

FileWriter Volume::writeFile(int slot, FileEntry entry) {
  if (!holdsSlot(slot) || !writable_) return FileWriter(*this, -1);
  const int first = nextFreeBlock(layout_.firstDataBlock);
  entry.start = static_cast<std::uint16_t>(std::max(first, 0));
  if (entries_[slot].typeByte == 0 && entry.typeByte != 0) ++usedSlots_;
  entries_[slot] = entry;
  changedSlots_.set(static_cast<std::size_t>(slot));
  return FileWriter(*this, first);
}

void Volume::rename(int slot, std::span<const std::uint8_t, kNameChars> name) {
  if (!holdsSlot(slot)) return;
  std::copy(name.begin(), name.end(), entries_[slot].name.begin());
  renamedSlots_.set(static_cast<std::size_t>(slot));
}

void Volume::setLabel(std::string_view label) {
  std::array<std::uint8_t, kLabelChars> codes;
  encodeLabel(label, kind(), codes);
  label_ = decodeLabel(codes, kind());
  labelChanged_ = true;
}

Status Volume::rewriteFileBlock(int b, std::span<const std::uint8_t> data) {
  if (!holdsBlock(b) || b < layout_.ownBlocks() || data.size() != static_cast<std::size_t>(layout_.blockBytes)) {
    return status::kInvalidCommand;
  }
  if (layout_.directory == DirectoryPlace::Chain) {
    const std::uint16_t entry = map_[static_cast<std::size_t>(b)];
    const bool directory = std::find(directoryBlocks_.begin(), directoryBlocks_.end(), b) != directoryBlocks_.end() ||
                           holdsDirectory(static_cast<std::size_t>(b));
    // An S900 disk ends a file's chain with the mark that ends a directory: its directories
    // are told by the volume table alone.
    const bool noFiles = kind() == VolumeKind::S900
                             ? entry == kS900MapSystem
                             : entry == kPartMapSystem || entry == kPartMapDirectoryEnd || entry == kPartMapBad;
    if (directory || entry == kMapFree || noFiles) return status::kInvalidCommand;
  }
  return blocks_.write(static_cast<std::uint32_t>(b), data);
}

bool Volume::changed() const { return changedSlots_.any() || renamedSlots_.any() || labelChanged_ || map_ != loadedMap_; }

// A renamed slot that no job added, replaced or removed: its name bytes alone.
void Volume::encodeNames(std::span<std::uint8_t> records) const {
  for (int i = 0; i < slots(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (k * kRecordBytes + kRecordBytes > records.size()) break;
    if (renamedSlots_.test(k) && !changedSlots_.test(k)) {
      encodeName(std::span(entries_[k].name).first<kNameChars>(), kind(), recordOf(records, i));
    }
  }
}

std::array<std::uint8_t, kSystemAreaBytes> Volume::encodedSystemArea() const {
  std::array<std::uint8_t, kSystemAreaBytes> area = systemArea_;
  // A hard-disk volume has no such area: its map, of up to 7680 entries, lies in its partition's
  // header, which writeBackHardDisk encodes.
  if (layout_.directory == DirectoryPlace::Chain) return area;
  if (layout_.directory == DirectoryPlace::SystemArea) {
    for (int i = 0; i < slots(); ++i) {
      if (changedSlots_.test(static_cast<std::size_t>(i))) encodeRecord(entries_[i], kind(), recordOf(area, i));
    }
    encodeNames(std::span(area).first(kDirectoryBytes));
  }
  if (labelChanged_) {
    std::array<std::uint8_t, kLabelChars> codes;
    encodeLabel(reinterpret_cast<const char*>(label_.data()), kind(), codes);
    std::copy(codes.begin(), codes.end(), area.begin() + layout_.labelOffset);
  }
  // Every entry, the unchanged ones too: an entry as loaded encodes to the bytes it came from.
  const std::size_t n = static_cast<std::size_t>(blocks());
  putLe16s(std::span(map_).first(n), std::span(area).subspan(layout_.mapOffset, 2 * n));
  return area;
}

std::array<std::uint8_t, kS3000DirectoryBytes> Volume::encodedS3000Directory() const {
  std::array<std::uint8_t, kS3000DirectoryBytes> directory = s3000Directory_;
  if (layout_.directory != DirectoryPlace::BehindSystemArea) return directory;
  for (int i = 0; i < slots(); ++i) {
    if (changedSlots_.test(static_cast<std::size_t>(i))) encodeRecord(entries_[i], kind(), recordOf(directory, i));
  }
  encodeNames(directory);
  return directory;
}

// A floppy takes every write as it comes: once one has failed nothing more is written, so that
// no directory goes to the disk over a block map that did not.
Status Volume::writeBack() {
  std::array<std::uint8_t, kSystemAreaBytes> area = encodedSystemArea();
  if (const Status st = blocks_.write(0, std::span(area).first(3 * kBlockSize)); st != status::kOk) return st;
  // Blocks 3 and 4 of a high-density volume, block 3 alone of a double-density one.
  const auto tail = std::span(area).subspan(3 * kBlockSize, static_cast<std::size_t>(layout_.systemBlocks - 3) * kBlockSize);
  if (const Status st = blocks_.write(3, tail); st != status::kOk) return st;
  return layout_.directory == DirectoryPlace::BehindSystemArea ? writeS3000Directory() : status::kOk;
}

// The blocks from `first` on whose bytes differ between `was` and `now`, each written whole;
// stops at the first write that fails.
Status Volume::writeChangedBlocks(int first, std::span<const std::uint8_t> was, std::span<const std::uint8_t> now) {
  const auto size = static_cast<std::size_t>(layout_.blockBytes);
  for (std::size_t at = 0; at + size <= now.size(); at += size) {
    if (std::equal(now.begin() + static_cast<std::ptrdiff_t>(at), now.begin() + static_cast<std::ptrdiff_t>(at + size),
                   was.begin() + static_cast<std::ptrdiff_t>(at))) {
      continue;
    }
    const Status st = blocks_.write(static_cast<std::uint32_t>(first) + static_cast<std::uint32_t>(at / size),
                                    now.subspan(at, size));
    if (st != status::kOk) return st;
  }
  return status::kOk;
}

// The header blocks with the map entries this volume changed put in over the header as it is
// on the disk now (as loaded, the other volumes' entries could be older): those of the blocks
// taken (`taken`), or those of the blocks given back. `header` is the header as written so far.
// An S900 hard disk keeps its map at 0x2000 of its 4 header blocks, and its first 3326 entries
// again behind the size field, which must agree with it.
Status Volume::writeMapEntries(std::vector<std::uint8_t>& header, bool taken) {
  std::vector<std::uint8_t> newHeader = header;
  const bool s900 = kind() == VolumeKind::S900;
  const int n = std::min(blocks(), s900 ? kS900MapEntries : kPartitionMapEntries);
  constexpr int kS900CopiedEntries = (kHardDiskBlockBytes - kS900MapCopy) / 2;
  for (int b = 0; b < n; ++b) {
    const auto k = static_cast<std::size_t>(b);
    if (map_[k] != loadedMap_[k] && (map_[k] != kMapFree) == taken) {
      putLe(newHeader, static_cast<std::size_t>((s900 ? kS900Map : kPartMap) + 2 * b), map_[k], 2);
      if (s900 && b < kS900CopiedEntries) putLe(newHeader, static_cast<std::size_t>(kS900MapCopy + 2 * b), map_[k], 2);
    }
  }
  if (taken && labelChanged_) {
    // The volume's name in the volume table: 12 Akai codes, or on an S900 disk 10 ASCII
    // characters, blanks behind.
    std::array<std::uint8_t, kLabelChars> codes;
    encodeLabel(reinterpret_cast<const char*>(label_.data()), kind(), codes);
    const auto at = static_cast<std::ptrdiff_t>(
        s900 ? kS900VolumeTable + kS900VolumeEntryBytes * volumeEntry_ + kS900VolName
             : kPartVolumeTable + kVolumeEntryBytes * volumeEntry_ + kVolName);
    std::copy_n(codes.begin(), s900 ? kS900NameChars : kLabelChars, newHeader.begin() + at);
  }
  const Status st = writeChangedBlocks(0, header, newHeader);
  header = std::move(newHeader);
  return st;
}

// The directory blocks that hold a changed record.
Status Volume::writeHardDiskDirectory() {
  std::vector<std::uint8_t> directory = chainDirectory_;
  for (int i = 0; i < slots(); ++i) {
    const auto at = static_cast<std::size_t>(i) * kRecordBytes;
    if (!changedSlots_.test(static_cast<std::size_t>(i)) || at + kRecordBytes > directory.size()) continue;
    encodeHardDiskRecord(entries_[static_cast<std::size_t>(i)], kind(), std::span(directory).subspan(at).first<kRecordBytes>());
  }
  encodeNames(directory);
  const auto size = static_cast<std::size_t>(layout_.blockBytes);
  for (std::size_t k = 0; k < directoryBlocks_.size() && (k + 1) * size <= directory.size(); ++k) {
    const auto was = std::span<const std::uint8_t>(chainDirectory_).subspan(k * size, size);
    const auto now = std::span<const std::uint8_t>(directory).subspan(k * size, size);
    if (const Status st = writeChangedBlocks(directoryBlocks_[k], was, now); st != status::kOk) return st;
  }
  chainDirectory_ = std::move(directory);
  return status::kOk;
}

// In four steps, each on the disk before the next is begun: the new files' blocks (written as
// they filled), the map entries of the blocks they took (and a new label, in the volume table),
// the records, and the map entries of the blocks given back. Each step stops at its first write
// that fails, and no later one is made.
Status Volume::writeBackHardDisk() {
  const bool s900 = kind() == VolumeKind::S900;
  const int volumeEntries = s900 ? kS900VolumeEntries : kVolumeEntries;
  if (!writable_ || !readWhole_ || (labelChanged_ && (volumeEntry_ < 0 || volumeEntry_ >= volumeEntries))) {
    return status::kWriteProtected;
  }
  std::vector<std::uint8_t> header(static_cast<std::size_t>(s900 ? kS900HeaderBytes : kPartitionHeaderBytes));
  if (const Status st = blocks_.read(0, header); st != status::kOk) return st;
  if (const Status st = blocks_.sync(); st != status::kOk) return st;
  if (const Status st = writeMapEntries(header, true); st != status::kOk) return st;
  if (const Status st = blocks_.sync(); st != status::kOk) return st;
  if (const Status st = writeHardDiskDirectory(); st != status::kOk) return st;
  if (const Status st = blocks_.sync(); st != status::kOk) return st;
  return writeMapEntries(header, false);
}

Status Volume::commit() {
  if (changed()) {
    const Status st = layout_.directory == DirectoryPlace::Chain ? writeBackHardDisk() : writeBack();
    if (st != status::kOk) return st;
  }
  // The image changes all at once, and only when everything reached it.
  const Status st = blocks_.flush();
  if (st == status::kOk) {
    systemArea_ = encodedSystemArea();
    s3000Directory_ = encodedS3000Directory();
    loadedMap_ = map_;
    changedSlots_.reset();
    renamedSlots_.reset();
    labelChanged_ = false;
  }
  return st;
}

}  // namespace tovix
