// The target of --copy-to: an image file, a floppy's (raw or HFE) or a hard disk's, opened for
// writing once the source's files are read. A hard disk's volume is the one --to-volume names,
// an S1000 or S3000 volume of a plain image file; the image is locked for the run and its new
// version published whole at the commit, as a floppy image is.
#include "base/floppy_blocks.h"
#include "floppy/image_drive.h"
#include "floppy/numbered_blocks.h"
#include "floppy/partition.h"
#include "floppy/replaced_image_blocks.h"
#include "shell/find_volume.h"
#include "shell/session.h"
#include "volume/held_elsewhere.h"
#include "volume/partition_header.h"

namespace tovix {
namespace {

Outcome refused(const std::string& why) { return {OutcomeCode::CopyRefused, status::kOk, why}; }

}  // namespace

Outcome Session::copyOnto(const std::vector<FileToCopy>& files) {
  const std::string& other = cmd_.copyTo;
  if (cmd_.log && !logPath_.empty() && namesOneFile(logPath_, other)) return refused(other + " is the log file of this run");
  {
    // A hard disk says so in its first blocks; the look is over before the image is locked.
    FileBlocks plain(other, kHardDiskBlockBytes);
    if (!plain.isOpen()) return {OutcomeCode::CopyRefused, status::kOk, other + " cannot be opened as an image", 0, plain.why()};
    if (hardDiskKindOf(plain) != HardDiskKind::NotHardDisk) return copyOntoHardDisk(files);
  }
  if (!cmd_.toVolume.empty()) return refused(other + " is a floppy image, whose one volume takes no --to-volume");
  ImageDrive drive(other, DriveAccess::Write, waitingNotice());
  BlockDevice device(drive);
  Volume target(device);
  if (!target.load().loaded()) {
    const std::string problem = drive.problem();
    return refused(other + " holds no Akai volume" + (problem.empty() ? std::string() : " (" + problem + ")"));
  }
  return copyFilesOnto(target, files, cmd_.force, other);
}

Outcome Session::copyOntoHardDisk(const std::vector<FileToCopy>& files) {
  const std::string& other = cmd_.copyTo;
  ReplacedImageBlocks image(other, kHardDiskBlockBytes, waitingNotice());
  if (!image.isOpen()) return refused(image.why());
  const HardDisk disk = readHardDisk(image);
  if (!disk.ok()) return refused(other + ": " + disk.problem.reason);
  if (cmd_.toVolume.empty()) {
    return refused(other + " is a hard disk: name the volume the files go into with --to-volume (it holds " +
                   volumeNames(disk) + ")");
  }
  const Chosen chosen = findVolume(disk, cmd_.toVolume);
  if (chosen.volume == nullptr) {
    const std::string why = notGuessedText(disk, cmd_.toVolume);
    return {OutcomeCode::VolumeNotFound, status::kOk, cmd_.toVolume, 0, why.empty() ? other + " holds " + volumeNames(disk) : other + ": " + why};
  }
  const std::string place = other + ": " + chosen.partition->place(*chosen.volume);
  Partition part(image, chosen.partition->firstBlock, chosen.partition->blocks);
  Volume target(part);
  if (!target.loadHardDisk(*chosen.partition, *chosen.volume).loaded()) return refused(place + " cannot be read");
  if (const std::string cut = cutShortText(*chosen.partition); !cut.empty()) return refused(other + ": " + cut);
  if (!target.writable() && target.readWhole()) {
    return refused(place + " is a" + (chosen.volume->kind == HardVolumeKind::S900 ? "n " : " ") +
                   hardVolumeKindName(chosen.volume->kind) + " volume, which is only read");
  }
  // The map is the partition's: the blocks its other volumes hold are learnt before any is
  // freed or taken.
  target.setHeldElsewhere(heldElsewhere(image, *chosen.partition, *chosen.volume));
  return copyFilesOnto(target, files, cmd_.force, place);
}

}  // namespace tovix
