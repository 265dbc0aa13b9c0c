#include "transfer/import_sample.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/text_format.h"
#include "floppy/block_transfer.h"
#include "floppy/status.h"
#include "transfer/s900_packing.h"
#include "transfer/sample_header.h"
#include "transfer/slot_names.h"
#include "transfer/sound_file.h"
#include "volume/check_volume.h"
#include "volume/layout.h"
#include "volume/save_volume.h"

namespace tovix {
namespace {

// New files never go below these: the system blocks of each kind.
int firstDataBlock(int kind) { return kind == kS900 ? 5 : 17; }


int freeBlocksFrom(const Volume& volume, int first) {
  return static_cast<int>(std::count(volume.map.begin() + first, volume.map.begin() + volume.blocks(), kMapFree));
}

// Frees the chain of a replaced sample, also the blocks that other tools give to files below
// those this tool takes. A link that leaves the volume, comes back to a block already freed,
// or runs into the system area or a block marked as a system block ends the walk: those
// entries are not the sample's to give away.
void freeChain(Volume& volume, int start) {
  for (int b = start; volume.holdsBlock(b) && b >= systemAreaBlocks(volume.dens) && volume.map[b] != kMapFree &&
                      volume.map[b] != kMapSystem;) {
    const int next = volume.map[b];
    volume.map[b] = kMapFree;
    b = next;
  }
}

std::optional<int> firstFreeSlot(const Volume& volume) {
  for (int i = 0; i < kSlots; ++i) {
    if (volume.entry[i].type == 0) return i;
  }
  return std::nullopt;
}

// The sample data as the volume keeps them.
std::vector<std::uint8_t> sampleData(const SoundFile& sound, int kind) {
  if (kind == kS900) return packS900(sound.samples);
  std::vector<std::uint8_t> data(sound.samples.size() * 2);
  for (std::size_t i = 0; i < sound.samples.size(); ++i) {
    const auto word = static_cast<std::uint16_t>(sound.samples[i]);
    data[2 * i] = static_cast<std::uint8_t>(word & 0xFF);  // low byte first
    data[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  return data;
}

long dataBytes(const SoundFile& sound, int kind) {
  const long words = sound.len / 2;
  return kind == kS900 ? 3 * s900Cells(words) : sound.len;
}

// Fills blocks one after the other, taking the lowest free block above the one just filled.
class BlockWriter {
 public:
  BlockWriter(BiosPort& port, int drv, Volume& volume, std::span<std::uint8_t, 1024> block, int blk, int byt)
      : port_(port), drv_(drv), volume_(volume), block_(block), blk_(blk), byt_(byt) {}

  // Takes as many of `bytes` as the block being filled holds and writes the block once it is
  // full. Returns how many it took, or -1 once a write has failed: nothing more is written then.
  long put(std::span<const std::uint8_t> bytes) {
    const auto count = static_cast<long>(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(kBlockSize - byt_)));
    std::copy_n(bytes.begin(), count, block_.begin() + byt_);
    byt_ += static_cast<int>(count);
    if (byt_ == kBlockSize && !step()) return -1;
    return count;
  }
  bool blockFull() const { return byt_ == 0; }
  // The last block, with the end mark.
  bool finish(std::uint16_t mark) {
    volume_.map[blk_] = mark;
    return write();
  }
  int status() const { return status_; }

 private:
  bool write() {
    status_ = diskwrite(port_, drv_, volume_.dens, blk_, 1, block_.data());
    return status_ == status::kOk;
  }
  bool step() {
    byt_ = 0;
    volume_.free -= kBlockSize;
    if (!write()) return false;
    const int filled = blk_;
    ++blk_;
    while (blk_ < volume_.blocks() && volume_.map[blk_] != kMapFree) ++blk_;
    if (blk_ >= volume_.blocks()) {  // the room was counted first; this cannot happen
      status_ = status::kWriteFault;
      return false;
    }
    volume_.map[filled] = static_cast<std::uint16_t>(blk_);
    return true;
  }

  BiosPort& port_;
  int drv_;
  Volume& volume_;
  std::span<std::uint8_t, 1024> block_;
  int blk_;
  int byt_;
  int status_ = status::kOk;
};

// Writes the data behind the header. The S900 form goes in two passes, the word area and then
// the byte area, and shows how many samples each pass has left at every full block.
bool writeData(BlockWriter& writer, const std::vector<std::uint8_t>& data, long words, int kind,
               Report& report) {
  const bool s900 = kind == kS900;
  const long cells = s900Cells(words);
  const long total = static_cast<long>(data.size());
  const std::span<const std::uint8_t> bytes(data);
  // Each S900 pass shows the samples of the file first, an empty file too.
  const long passEnds[] = {s900 ? 2 * cells : total, total};
  long at = 0;
  for (int pass = 0; pass < (s900 ? 2 : 1); ++pass) {
    if (s900) report.always(format("\n %ld \n", words));
    while (at < passEnds[pass]) {
      const long taken =
          writer.put(bytes.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(passEnds[pass] - at)));
      if (taken < 0) return false;
      at += taken;
      if (s900 && writer.blockFull()) {
        const long done = pass == 0 ? at / 2 : at - 2 * cells;
        report.always(format(" %ld ", words - 2 * done));
      }
    }
  }
  return true;
}

void writeOutcome(int er, Report& report) {
  if (er != status::kOk) {
    report.outcome("** Write Error **\n", "\nWrite error! ");
    help(report, er);
  } else {
    report.outcome("** Sample Copied **\n", "\nFinished!\n");
  }
}

}  // namespace

bool importSample(BiosPort& port, int drv, Volume& volume, const ImportRequest& request,
                  Report& report, std::span<std::uint8_t, kWorkBufferBytes> buffer) {
  if (!volume.readWhole) {
    report.outcome("** Couldn't Read Disk **\n", "\nDisk could not be read: nothing written!\n");
    return false;
  }
  // On a damaged volume, freeing a chain or taking a free block may give away blocks of
  // other files.
  if (!checkVolume(volume).consistent()) {
    report.outcome("** Couldn't Read Disk **\n", "\nDisk is damaged (--check lists how): nothing written!\n");
    return false;
  }
  const int kind = volume.type;
  const std::size_t nameChars = kind == kS900 ? kS900NameChars : kNameChars;
  const std::string name = storedCharacters(request.name.substr(0, nameChars), kind);

  std::optional<int> tocnum = findSampleByName(volume, name);
  if (tocnum) {
    freeChain(volume, volume.entry[*tocnum].start);
  } else {
    tocnum = firstFreeSlot(volume);
  }
  if (!tocnum) {
    report.outcome("** TOC Full **\n", "\nToo many samples on disk!\n");
    return false;
  }
  DirTable& slot = volume.entry[*tocnum];
  report.screen(format("\n Overwriting: \"%s\"", reinterpret_cast<const char*>(slot.name.data())));
  report.always(format("\nSample number=%d\n", *tocnum));
  std::fill_n(slot.name.begin(), kNameChars, ' ');
  std::copy(name.begin(), name.end(), slot.name.begin());
  slot.name[kNameChars] = 0;

  SoundFile sound;
  if (wavcheck(request.file, reinterpret_cast<const char*>(slot.name.data()), report, sound) !=
      SoundCheck::Accepted) {
    return false;
  }
  const int head = headerBytes(kind);
  const long needed = (head + dataBytes(sound, kind)) / kBlockSize + 1;
  const int first = firstDataBlock(kind);
  if (needed > freeBlocksFrom(volume, first)) {
    report.outcome("** Disk Full **\n", "\nNot enough room on disk!\n");
    return false;
  }
  volume.free = static_cast<std::int32_t>(freeBlocksFrom(volume, 0) * kBlockSize);

  const std::vector<std::uint8_t> data = sampleData(sound, kind);
  const long words = sound.len / 2;
  slot.orig = sampleTypeByte(kind);
  slot.type = 'S';
  slot.length = static_cast<std::int32_t>(head + static_cast<long>(data.size()));
  const std::span<std::uint8_t, 1024> block(buffer.data(), 1024);
  akaihead(kind, slot.name, static_cast<std::int32_t>(words), static_cast<std::int32_t>(sound.fs), block);

  int blk = first;
  while (volume.map[blk] != kMapFree) ++blk;
  slot.start = static_cast<std::uint16_t>(blk);
  BlockWriter writer(port, drv, volume, block, blk, head);
  if (!writeData(writer, data, words, kind, report) || !writer.finish(endMark(kind))) {
    writeOutcome(writer.status(), report);
    return false;
  }

  int er = saveVolume(port, drv, volume, buffer);
  // The image changes all at once, and only when everything reached it.
  if (er == status::kOk) er = diskflush(port, drv);
  writeOutcome(er, report);
  return er == status::kOk;
}

}  // namespace tovix
