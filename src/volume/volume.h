// A volume as a file system over numbered blocks: loading once the medium has found its blocks
// (a floppy its density), the directory's entries, reading a file's chain, adding or replacing
// and removing files, and one commit of what changed. `load` finds a floppy volume (800 or 1600
// blocks of 1024 bytes; on other blocks it finds none); `loadHardDisk` a volume of a hard-disk
// or CD partition (blocks of 8192 bytes), whose map and volume table the disk's reader decoded.
// The map and the directory are sized from the layout; no file data are held.
//
// A hard-disk volume's commit writes the header blocks of its partition that hold a changed map
// entry or, for a new label, the volume's name in the partition's volume table (the map and the
// table live there for every volume of the partition, and the checksum covers only the size and
// check words) and the directory blocks that hold a changed record, the blocks of new files
// having gone before. A removed file's record becomes 24 zero bytes where it was: the records
// behind it stay in their places. It goes in an order that a cut anywhere leaves the disk whole
// on a disk written in place: the new files' blocks are synced, then the map entries of the
// blocks taken (and the label) written and synced, then the directory, synced, and last the map
// entries of the blocks given back. A cut leaves at worst blocks marked used that no file holds,
// never a record whose chain is not on the disk. On such a disk a new file never takes the
// blocks that a file it replaces gives back, which stay that file's until its record is gone.
//
// The system blocks and the S3000 directory are kept as they were read. A commit writes them
// back with only the bytes a job changed put in: the records of the slots it added, replaced or
// removed (of a renamed one its name bytes alone), the label when a job gave a new one, and the
// map entries of the blocks it freed or took. Every other byte (tags, OS
// versions, the label and its tail, marks of other tools) goes back as it came.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "floppy/numbered_blocks.h"
#include "volume/file_entry.h"
#include "volume/hard_disk.h"
#include "volume/held_elsewhere.h"
#include "volume/file_reader.h"
#include "volume/file_writer.h"
#include "volume/layout.h"
#include "volume/map_steps.h"

namespace tovix {

struct LoadResult {
  enum class Outcome { Loaded, NotAkai, Unreadable };
  Outcome outcome = Outcome::Loaded;
  Status status = status::kOk;           // why the disk could not be read
  Status mapStatus = status::kOk;        // a failed read of the map's blocks 3 and 4
  Status directoryStatus = status::kOk;  // a failed read of the S3000 directory

  bool loaded() const { return outcome == Outcome::Loaded; }
};

class Volume {
 public:
  explicit Volume(NumberedBlocks& blocks)
      : blocks_(blocks), entries_(static_cast<std::size_t>(layout_.slots)), map_(kMaxBlocks, kMapBeyondVolume), loadedMap_(map_) {}
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;

  LoadResult load();
  // The volume `volume` of `partition`, over the partition's blocks (the face given to the
  // constructor). An S1000 or S3000 volume of a partition whose map holds every block is written
  // back as a floppy volume is, by one commit (see the top of this file); a CD's, an S900
  // hard disk's or one not read whole is only read.
  LoadResult loadHardDisk(const HardDiskPartition& partition, const HardDiskVolume& volume);

  VolumeKind kind() const { return layout_.kind; }
  // What tells this volume from others: where its directory and map lie, where files begin.
  const VolumeLayout& layout() const { return layout_; }
  // A floppy's density, which its number of blocks tells (high on a hard disk).
  Density density() const { return layout_.density; }
  int blocks() const { return static_cast<int>(blocks_.blockCount()); }
  long bytes() const { return static_cast<long>(blocks()) * layout_.blockBytes; }
  bool holdsBlock(long b) const { return b >= 0 && b < blocks(); }
  // The label as text, 12 characters and a NUL.
  const std::array<std::uint8_t, kLabelChars + 1>& label() const { return label_; }
  // A block's bytes for each free map entry of the volume, as loaded.
  std::int32_t freeBytes() const { return free_; }
  // A block's bytes for each free block a new file can take: from the first data block of the kind
  // up to the end of the volume, as the map stands now.
  std::int32_t usableBytes() const { return freeBlocksFrom(layout_.firstDataBlock) * layout_.blockBytes; }
  // The blocks a new file may take that freeing the file in `slot` gives back: none on a disk
  // written in place, where a file's blocks are free for others only once the commit is over.
  long blocksFreedForNewFiles(int slot) const;
  // Whether this is such a disk: the blocks a job frees are not taken before its commit.
  bool keepsFreedBlocks() const { return keepsFreedBlocks_; }
  // Slots whose type byte is not 0.
  int usedSlots() const { return usedSlots_; }
  // The map and, on an S3000 volume, its directory were read without failure. A volume that
  // was not read whole is never written back.
  bool readWhole() const { return readWhole_; }

  // The entries of the volume's directory: 64 on S900 and S1000 volumes, 510 on S3000 ones.
  int slots() const { return layout_.slots; }
  std::span<const FileEntry> entries() const { return entries_; }
  // A slot outside the directory holds no file.
  const FileEntry& entry(int slot) const { return holdsSlot(slot) ? entries_[static_cast<std::size_t>(slot)] : kNoFile; }
  bool holdsSlot(int slot) const { return slot >= 0 && slot < slots(); }
  // The map's entries from block `from` on, as many as a step holds (from a step that would run
  // past the map's end, its last step).
  void copyMap(std::size_t from, std::span<std::uint16_t, kMapStep> entries) const {
    std::copy_n(map_.begin() + static_cast<std::ptrdiff_t>(std::min(from, map_.size() - entries.size())), entries.size(),
                entries.begin());
  }
  std::uint16_t mapEntry(int b) const {
    return b >= 0 && static_cast<std::size_t>(b) < map_.size() ? map_[static_cast<std::size_t>(b)] : kMapBeyondVolume;
  }

  // Whether a job may write here: every floppy volume, and an S1000 or S3000 volume of a hard
  // disk (or, for new files, an S900 one) read whole, in a partition the disk holds whole; never
  // a CD's.
  bool writable() const { return readWhole_ && writable_; }
  // The blocks a file of `length` bytes takes in this volume: one for each block begun (1024 bytes
  // on a floppy, 8192 on a hard disk), and one for an empty file.
  long blocksFor(long length) const {
    const long size = layout_.blockBytes;
    return length <= size ? 1 : (length + size - 1) / size;
  }

  // Reading.
  // `data` holds one block of the volume's size (layout().blockBytes), or several from `b` on.
  Status readBlock(int b, std::span<std::uint8_t> data) const { return blocks_.read(static_cast<std::uint32_t>(b), data); }
  FileReader reader(std::span<std::uint8_t> block) const { return FileReader(*this, block); }
  // A buffer of one block, for a reader.
  std::vector<std::uint8_t> blockBuffer() const { return std::vector<std::uint8_t>(static_cast<std::size_t>(layout_.blockBytes)); }

  // Changing; nothing reaches the disk but the blocks of new files, until the commit.
  // The lowest slot a new file can take, and how many there are.
  std::optional<int> firstFreeSlot() const;
  int freeSlotCount() const;
  // The blocks a new file may take from block `first` on.
  int freeBlocksFrom(int first) const;
  // Frees the chain of the file in `slot`, also the blocks that other tools give to files below
  // those this tool takes. A link that leaves the volume, comes back to a block already freed,
  // or runs into the system area, a block marked as a system block or a directory's block ends
  // the walk: those entries are not the file's to give away.
  void releaseChain(int slot);
  // The blocks releaseChain would free, in chain order, the volume left as it is.
  std::vector<int> releasableChain(int slot) const;
  // Empties `slot` and frees its chain.
  void remove(int slot);
  // Gives the file in `slot` the name `name`, 12 characters as the volume stores them (blanks
  // behind the name): the commit puts in only the name bytes of its record.
  void rename(int slot, std::span<const std::uint8_t, kNameChars> name);
  // The label, as typed (a NUL ends it): the commit puts in only its 12 bytes.
  void setLabel(std::string_view label);
  // Writes block `b` of a file at once, as the blocks of new files are (a sample header that
  // takes a new name); `data` is one block of the volume's size. The system area, a directory of
  // the volume's own and, on a hard disk, the blocks its map marks as no file's are refused.
  Status rewriteFileBlock(int b, std::span<const std::uint8_t> data);
  // Puts `entry` into `slot`, its chain starting at the lowest free block where new files go,
  // and returns the writer of its bytes. The room must have been counted.
  FileWriter writeFile(int slot, FileEntry entry);
  // Writes back the system blocks and, of the S3000 directory, the blocks that hold a changed
  // record, each transfer on one track side, stopping at the first write that fails, then
  // flushes. Nothing changed: nothing written.
  Status commit();

  // Blocks 0-4 and the S3000 directory as a commit would write them now. A double-density
  // volume's system area ends with block 3: its block 4 is never written from here.
  std::array<std::uint8_t, kSystemAreaBytes> encodedSystemArea() const;
  std::array<std::uint8_t, kS3000DirectoryBytes> encodedS3000Directory() const;
  bool changed() const;
  // Of a hard-disk volume, the blocks the other volumes of its partition hold, as a writing job
  // that frees or takes blocks had them walked (empty on a floppy, and until then).
  const HeldElsewhere& heldElsewhere() const { return heldElsewhere_; }
  void setHeldElsewhere(HeldElsewhere held) { heldElsewhere_ = std::move(held); }
  // Whether block `b` is one of this hard-disk volume's own directory blocks (never on a floppy,
  // whose directory has its place).
  bool holdsOwnDirectory(long b) const {
    return layout_.directory == DirectoryPlace::Chain && b >= layout_.ownBlocks() &&
           std::find(directoryBlocks_.begin(), directoryBlocks_.end(), b) != directoryBlocks_.end();
  }
  // A hard-disk volume's directory blocks one after another, as read (empty on a floppy).
  std::span<const std::uint8_t> chainDirectory() const { return chainDirectory_; }

 private:
  friend class FileWriter;

  bool findBlocks(LoadResult& result);
  bool slotFree(int slot) const;
  void decodeMap();
  void encodeNames(std::span<std::uint8_t> records) const;
  std::size_t countInMap(std::size_t from, std::size_t to, std::uint16_t value) const;
  Status readS3000Directory();
  Status writeS3000Directory();
  Status writeBack();
  Status writeBackHardDisk();
  Status writeChangedBlocks(int first, std::span<const std::uint8_t> was, std::span<const std::uint8_t> now);
  Status writeMapEntries(std::vector<std::uint8_t>& header, bool taken);
  Status writeHardDiskDirectory();
  bool takesBlock(std::size_t b) const {
    return map_[b] == kMapFree && (!keepsFreedBlocks_ || loadedMap_[b] == kMapFree) && !holdsDirectory(b);
  }
  bool holdsDirectory(std::size_t b) const { return b < directoryHeld_.size() && directoryHeld_[b]; }

  Status writeBlock(int b, std::span<const std::uint8_t> data) { return blocks_.write(static_cast<std::uint32_t>(b), data); }
  void setMapEntry(int b, std::uint16_t value) { map_[static_cast<std::size_t>(b)] = value; }
  int nextFreeBlock(int from) const;

  static constexpr FileEntry kNoFile{};

  NumberedBlocks& blocks_;
  VolumeLayout layout_ = floppyLayout(VolumeKind::S900, Density::High);
  // A floppy's system area and S3000 directory as read; a hard-disk volume keeps neither.
  std::array<std::uint8_t, kSystemAreaBytes> systemArea_{};
  std::array<std::uint8_t, kS3000DirectoryBytes> s3000Directory_{};
  // As long as the layout's directory, and its map (whole steps of entries, the ones past the
  // volume never free).
  std::vector<std::uint8_t> chainDirectory_;
  // A hard-disk volume's directory blocks, in the partition, and its entry in the partition's
  // volume table, whose name is the volume's label.
  std::array<std::uint16_t, 2> directoryBlocks_{};
  int volumeEntry_ = -1;
  bool writable_ = true;
  // The disk is written in place: blocks freed by the job are not taken before the commit.
  bool keepsFreedBlocks_ = false;
  // Of a hard-disk partition, the blocks that any of its volumes' directories lie in: never
  // taken nor given back by a file, whatever the map says of them (a damaged map may mark one
  // free, or run a file's chain into one); and those of them marked free, which the map would
  // count as room.
  std::vector<bool> directoryHeld_;
  std::vector<std::size_t> directoryMarkedFree_;
  HeldElsewhere heldElsewhere_;
  std::vector<FileEntry> entries_;
  std::vector<std::uint16_t> map_;
  std::vector<std::uint16_t> loadedMap_;
  std::bitset<kMostSlots> changedSlots_;
  std::bitset<kMostSlots> renamedSlots_;  // only the name bytes of their records change
  bool labelChanged_ = false;
  std::array<std::uint8_t, kLabelChars + 1> label_{};
  std::int32_t free_ = 0;
  int usedSlots_ = 0;
  bool readWhole_ = false;
};

}  // namespace tovix
