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

// The bin file the cue sheet in `cue` names, in the sheet's folder, its sectors as it says.
OpenedDisk openCueSheet(const DiskFile& cue, int blockBytes) {
  const std::string& path = cue.name();
  if (cue.bytes() > kCueSheetBytes) return refused(path + ": too long for a cue sheet");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(cue.bytes()));
  if (cue.readAt(0, bytes) != status::kOk) return refused(path + ": cannot be read");
  const CueReading reading = readCueSheet(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!reading.sheet) return refused(path + ": " + reading.why);
  const std::string folder = folderOf(path);
  const int folderFd = openFolder(folder);
  if (folderFd < 0) return refused(folder + ": " + std::strerror(errno));
  const std::string shown = (folder == "/" ? "" : folder) + "/" + reading.sheet->file;
  DiskFile bin = DiskFile::openIn(folderFd, reading.sheet->file, shown);
  ::close(folderFd);
  if (!bin.isOpen()) return refused(bin.why() + " (named by " + path + ")");
  const std::optional<CdSectorForm> form = rawCdSectorsOf(bin);
  const CueTrackMode mode = reading.sheet->mode;
  const std::optional<CdSectorForm> wanted = mode == CueTrackMode::Mode1Raw   ? std::optional(CdSectorForm::Mode1)
                                             : mode == CueTrackMode::Mode2Raw ? std::optional(CdSectorForm::Mode2Form1)
                                                                              : std::nullopt;
  if (form != wanted) {
    return refused(path + ": its track is " + modeName(mode) + ", but " + shown + " holds " +
                   (form == CdSectorForm::Mode1        ? "raw sectors of mode 1"
                    : form == CdSectorForm::Mode2Form1 ? "raw sectors of mode 2 form 1"
                                                       : "no raw sectors of that mode"));
  }
  if (!wanted) return opened(std::make_unique<InPlaceBlocks>(std::move(bin), blockBytes), DiskStorage::Image);
  return opened(std::make_unique<RawCdBlocks>(std::move(bin), blockBytes), DiskStorage::RawCd);
}

}  // namespace

OpenedDisk openDiskBlocks(const std::string& path, std::uint64_t offsetSectors, int blockBytes) {
  if (offsetSectors > std::numeric_limits<std::uint64_t>::max() / kOffsetSectorBytes) {
    return refused(path + ": an offset of " + std::to_string(offsetSectors) + " sectors is past the end of any disk");
  }
  const std::uint64_t offset = offsetSectors * kOffsetSectorBytes;
  DiskFile file = DiskFile::open(path, true);
  if (!file.isOpen()) return refused(file.why());
  if (rawCdSectorsOf(file, offset)) {
    return opened(std::make_unique<RawCdBlocks>(std::move(file), blockBytes, offset), DiskStorage::RawCd);
  }
  if (file.kind() == DiskFile::Kind::BlockDevice) {
    return opened(std::make_unique<InPlaceBlocks>(std::move(file), blockBytes, offset), DiskStorage::Device);
  }
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(file.bytes(), kCueHeadBytes)));
  if (!head.empty() && file.readAt(0, head) == status::kOk && looksLikeCueSheet(head)) {
    if (offset != 0) return refused(path + ": a cue sheet takes no offset; its track starts where its bin file does");
    return openCueSheet(file, blockBytes);
  }
  return opened(std::make_unique<InPlaceBlocks>(std::move(file), blockBytes, offset), DiskStorage::Image);
}

}  // namespace tovix
