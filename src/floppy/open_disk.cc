#include "floppy/open_disk.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "base/replaced_file.h"
#include "floppy/cue_sheet.h"
#include "floppy/disk_file.h"
#include "floppy/in_place_blocks.h"
#include "floppy/raw_cd_blocks.h"

namespace tovix {
namespace {

// The first bytes that tell a cue sheet: enough for its first command and a few lines after.
constexpr std::size_t kCueHeadBytes = 4096;

template <typename Face>
OpenedDisk opened(std::unique_ptr<Face> face, DiskStorage storage) {
  OpenedDisk disk;
  disk.storage = storage;
  if (!face->isOpen()) {
    disk.why = face->why();
    return disk;
  }
  disk.blocks = std::move(face);
  return disk;
}

OpenedDisk refused(std::string why) {
  OpenedDisk disk;
  disk.why = std::move(why);
  return disk;
}

// The folder the cue sheet lies in: its name resolved first, since its other names are links.
std::string folderOf(const std::string& path) {
  std::string real = path;
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    real = resolved;
    std::free(resolved);
  }
  return directoryOf(real);
}

const char* modeName(CueTrackMode mode) {
  return mode == CueTrackMode::Mode1Raw ? "MODE1/2352" : mode == CueTrackMode::Mode2Raw ? "MODE2/2352" : "MODE1/2048";
}

// The form of raw sector a track of `mode` holds; none for a track of the data parts alone.
std::optional<CdSectorForm> formOf(CueTrackMode mode) {
  if (mode == CueTrackMode::Mode1Raw) return CdSectorForm::Mode1;
  if (mode == CueTrackMode::Mode2Raw) return CdSectorForm::Mode2Form1;
  return std::nullopt;
}

const char* heldAs(std::optional<CdSectorForm> form) {
  if (form == CdSectorForm::Mode1) return "raw sectors of mode 1";
  if (form == CdSectorForm::Mode2Form1) return "raw sectors of mode 2 form 1";
  return "no raw sectors of that mode";
}

// The file `name` in the folder of the cue sheet at `path`, a link there not followed; when it
// cannot be opened, `why` says why, of the folder or of the file.
DiskFile binBeside(const std::string& path, const std::string& name, std::string& why) {
  const std::string folder = folderOf(path);
  const int folderFd = openFolder(folder);
  if (folderFd < 0) {
    why = folder + ": " + std::strerror(errno);
    return {};
  }
  DiskFile bin = DiskFile::openIn(folderFd, name, (folder == "/" ? "" : folder) + "/" + name);
  ::close(folderFd);
  why = bin.why();
  return bin;
}

// The lock `use` asks for, or why it cannot be held.
std::string locked(DiskFile& file, const DiskUse& use) {
  if (use.what == DiskUse::For::Look) return {};
  return file.lock(use.what == DiskUse::For::Write, use.waiting);
}

// The bin file the cue sheet in `cue` names, in the sheet's folder, its sectors as it says.
OpenedDisk openCueSheet(const DiskFile& cue, int blockBytes, const DiskUse& use) {
  const std::string& path = cue.name();
  if (cue.bytes() > kCueSheetBytes) return refused(path + ": too long for a cue sheet");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(cue.bytes()));
  if (cue.readAt(0, bytes) != status::kOk) return refused(path + ": cannot be read");
  const CueReading reading = readCueSheet(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!reading.sheet) return refused(path + ": " + reading.why);
  std::string why;
  DiskFile bin = binBeside(path, reading.sheet->file, why);
  if (!bin.isOpen()) return refused(why + " (named by " + path + ")");
  if (std::string unlocked = locked(bin, use); !unlocked.empty()) return refused(std::move(unlocked));
  const std::optional<CdSectorForm> wanted = formOf(reading.sheet->mode);
  if (const std::optional<CdSectorForm> held = rawCdSectorsOf(bin); held != wanted) {
    return refused(path + ": its track is " + modeName(reading.sheet->mode) + ", but " + bin.name() + " holds " +
                   heldAs(held));
  }
  if (!wanted) return opened(std::make_unique<InPlaceBlocks>(std::move(bin), blockBytes), DiskStorage::Image);
  return opened(std::make_unique<RawCdBlocks>(std::move(bin), blockBytes), DiskStorage::RawCd);
}

}  // namespace

OpenedDisk openDiskBlocks(const std::string& path, std::uint64_t offsetSectors, int blockBytes, const DiskUse& use) {
  if (offsetSectors > std::numeric_limits<std::uint64_t>::max() / kOffsetSectorBytes) {
    return refused(path + ": an offset of " + std::to_string(offsetSectors) + " sectors is past the end of any disk");
  }
  const std::uint64_t offset = offsetSectors * kOffsetSectorBytes;
  const bool writes = use.what == DiskUse::For::Write;
  // Another run may put a new image in place by rename while this one waits for the lock: the
  // lock then held is on the old file, which no one reads again, and a run that writes opens and
  // locks the new one. The wait is told once.
  bool told = false;
  DiskUse once = use;
  once.waiting = [&told, &use](const std::string& name) {
    if (!told && use.waiting) use.waiting(name);
    told = true;
  };
  DiskFile file;
  do {
    file = DiskFile::open(path, true, writes ? DiskFile::Access::Write : DiskFile::Access::Read);
    if (!file.isOpen()) {
      OpenedDisk disk = refused(file.why());
      disk.writeProtected = file.writeProtected();
      return disk;
    }
    if (std::string unlocked = locked(file, once); !unlocked.empty()) {
      OpenedDisk disk = refused(std::move(unlocked));
      disk.inUse = file.heldBySystem();
      return disk;
    }
  } while (writes && file.kind() == DiskFile::Kind::RegularFile && !file.isNamedBy(path));
  if (rawCdSectorsOf(file, offset)) {
    return opened(std::make_unique<RawCdBlocks>(std::move(file), blockBytes, offset), DiskStorage::RawCd);
  }
  if (file.kind() == DiskFile::Kind::BlockDevice) {
    return opened(std::make_unique<InPlaceBlocks>(std::move(file), blockBytes, offset), DiskStorage::Device);
  }
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(file.bytes(), kCueHeadBytes)));
  if (!head.empty() && file.readAt(0, head) == status::kOk && looksLikeCueSheet(head)) {
    if (offset != 0) return refused(path + ": a cue sheet takes no offset; its track starts where its bin file does");
    if (writes) return refused(path + ": a CD image is only read");
    OpenedDisk disk = openCueSheet(file, blockBytes, use);
    disk.cueSheet = true;
    return disk;
  }
  return opened(std::make_unique<InPlaceBlocks>(std::move(file), blockBytes, offset), DiskStorage::Image);
}

}  // namespace tovix
