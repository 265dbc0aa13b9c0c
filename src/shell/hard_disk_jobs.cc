// The jobs of a run on a hard disk or CD image: the disk read as partitions and volumes, the
// volume --volume names loaded over its partition's blocks as a floppy volume is over its disk,
// and the same jobs run on it. Import, --add, delete, rename and relabel write into an S1000 or
// S3000 volume: of an image file, the image locked for the run and published whole at the commit
// (floppy/replaced_image_blocks.h); of a device or a disk at an offset into its file, in place,
// locked for the run, in the order the volume's commit keeps. An S900 volume takes all of them
// too; a volume --volume names and does not find is made for import and --add in an S1000 or
// S3000 partition, and a format empties an S1000 or S3000 volume. Every other writing job, and any on
// a CD image of raw sectors or a CD volume, is refused before anything is written.
#include <algorithm>
#include <array>
#include <system_error>

#include "base/floppy_blocks.h"
#include "floppy/numbered_blocks.h"
#include "floppy/open_disk.h"
#include "floppy/partition.h"
#include "floppy/replaced_image_blocks.h"
#include "shell/batch_jobs.h"
#include "shell/check_samples.h"
#include "shell/disk_listing.h"
#include "shell/find_volume.h"
#include "shell/jobs.h"
#include "shell/session.h"
#include "shell/show_program.h"
#include "shell/texts.h"
#include "volume/akai_chars.h"
#include "volume/check_hard_disk.h"
#include "volume/check_volume.h"
#include "volume/directory_codec.h"
#include "volume/find_file.h"
#include "volume/hard_disk_directory.h"
#include "volume/hard_disk_format.h"
#include "volume/held_elsewhere.h"
#include "volume/partition_header.h"

namespace tovix {
namespace {

// The size of a raw floppy image of that density.
constexpr std::uintmax_t floppyImageBytes(Density density) {
  return static_cast<std::uintmax_t>(floppyBlocks(density)) * kBlockSize;
}

// The writing jobs a hard-disk volume takes: import, --add, a format of the volume, delete,
// rename and relabel.
bool writesVolume(const CommandLine& cmd) {
  return accessOf(cmd) == DriveAccess::Write && cmd.convert.empty() &&
         (cmd.mode == kWriteJob || (cmd.mode == kAddJob && !cmd.formatKind) || cmd.mode == kFormatJob ||
          cmd.mode == kDeleteJob || cmd.mode == kRenameJob || cmd.mode == kLabelJob);
}

// The label of a hard-disk volume is its name in the partition's volume table, by which
// --volume finds it: it must hold a character, and be no other volume's of the partition.
Outcome relabelHardDiskVolume(Volume& volume, const HardDiskPartition& partition, const HardDiskVolume& chosen,
                              const std::string& label) {
  // The characters the volume table keeps: Akai codes, or on an S900 disk 10 ASCII characters
  // of that set.
  const std::size_t chars = volume.kind() == VolumeKind::S900 ? kS900NameChars : kLabelChars;
  std::array<std::uint8_t, kLabelChars> codes;
  encodeLabel(label, volume.kind(), codes);
  std::string name(reinterpret_cast<const char*>(decodeLabel(codes, volume.kind()).data()));
  name.resize(std::min(name.size(), chars));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) {
    return {OutcomeCode::VolumeNameRefused, status::kOk, label, 0,
            "a volume of a hard disk is found by its name, which needs a character other than a blank"};
  }
  for (const HardDiskVolume& other : partition.volumes) {
    // As --volume finds a volume: a capital of the table for its small letter too.
    if (other.number != chosen.number && namesAlike(other.name, name)) {
      return {OutcomeCode::VolumeNameRefused, status::kOk, name, 0,
              partition.place(other) + " has that name already; nothing was written"};
    }
  }
  return relabelVolume(volume, name);
}

Outcome readOnly(const std::string& why) { return {OutcomeCode::DiskReadOnly, status::kOk, {}, 0, why}; }

// A disk the writing run cannot open: one it may not write is told as a write-protected floppy
// is, whose write fails; a device the system holds as that; the others as a disk that does not
// read.
Outcome notOpenedToWrite(const std::string& why, bool writeProtected, bool inUse = false) {
  if (writeProtected) return {OutcomeCode::WriteFailed, status::kWriteProtected, {}, 0, why};
  if (inUse) return {OutcomeCode::DiskInUse, status::kOk, {}, 0, why};
  return {OutcomeCode::DiskUnreadable, status::kSectorNotFound, {}, 0, why};
}

}  // namespace

bool Session::onHardDisk() const {
  if (cmd_.image.empty() || own_ == nullptr) return false;
  // Only a hard disk or CD is read at an offset; hardDiskJob says when there is none there.
  if (cmd_.offset != 0) return true;
  // The image's own bytes first: a plain hard-disk or CD image says so in its first two blocks,
  // and a floppy image in its first bytes already that it is none (the floppy job reads it next).
  FileBlocks head(cmd_.image, static_cast<int>(kKindHeadBytes));
  std::vector<std::uint8_t> first(kKindHeadBytes);
  const std::uint64_t bytes = head.bytes();
  const bool floppySize = bytes == floppyImageBytes(Density::Double) || bytes == floppyImageBytes(Density::High);
  if (head.isOpen() && floppySize && head.read(0, first) == status::kOk && !mayBeHardDisk(first, bytes)) return false;
  FileBlocks plain(cmd_.image, kHardDiskBlockBytes);
  if (plain.isOpen() && hardDiskKindOf(plain) != HardDiskKind::NotHardDisk) return true;
  // The raw sectors of a CD image (or its cue sheet) are never of a floppy image's size, which
  // is then read as a floppy without more bytes looked at.
  if (plain.isOpen() && floppySize) return false;
  const OpenedDisk probe = openDiskBlocks(cmd_.image, 0, kHardDiskBlockBytes);
  return probe.blocks != nullptr && hardDiskKindOf(*probe.blocks) != HardDiskKind::NotHardDisk;
}

Outcome Session::hardDiskJob(const Progress& progress) {
  const auto waiting = waitingNotice();
  const bool writes = accessOf(cmd_) == DriveAccess::Write;
  const bool writing = writesVolume(cmd_) && !cmd_.volume.empty();
  // A plain image, a CD image of raw sectors (or its cue sheet), read in place; a run that
  // writes looks first, and locks the disk only once its sound files are read, since the lock
  // is never held while the run reads, or waits on, a PC file.
  const DiskUse reading{writing ? DiskUse::For::Look : DiskUse::For::Read, waiting};
  OpenedDisk opened = openDiskBlocks(cmd_.image, cmd_.offset, kHardDiskBlockBytes, reading);
  if (opened.blocks == nullptr) return {OutcomeCode::DiskUnreadable, status::kSectorNotFound, {}, 0, opened.why};
  std::optional<SoundInput> sound;
  std::optional<AddInputs> adding;
  if (writing) {
    if (opened.storage == DiskStorage::RawCd) {
      return readOnly(cmd_.image + ": a disk in raw CD sectors is only read; nothing was written to it");
    }
    if (opened.cueSheet) {
      return readOnly(cmd_.image + ": a CD image named by its cue sheet is only read; nothing was written to it");
    }
    // An image file of the disk alone is published whole; a device, or a disk further into its
    // file, is written in place.
    const bool published = opened.storage == DiskStorage::Image && cmd_.offset == 0;
    opened = {};
    const ChannelChoice channel = cmd_.sample.channel.value_or(ChannelChoice::Both);
    // A hard-disk volume takes samples longer than a floppy does.
    if (cmd_.mode == kWriteJob) sound = readSoundInput(cmd_.arg(2), channel, SampleKeeping::SpooledLong);
    if (cmd_.mode == kAddJob) adding = readAddInputs(cmd_.addFiles, cmd_.programName, true);
    if (published) {
      auto image = std::make_unique<ReplacedImageBlocks>(cmd_.image, kHardDiskBlockBytes, waiting);
      if (!image->isOpen()) return notOpenedToWrite(image->why(), image->writeProtected());
      opened.blocks = std::move(image);
    } else {
      opened = openDiskBlocks(cmd_.image, cmd_.offset, kHardDiskBlockBytes, {DiskUse::For::Write, waiting});
      if (opened.blocks == nullptr) return notOpenedToWrite(opened.why, opened.writeProtected, opened.inUse);
    }
  }
  NumberedBlocks& blocks = *opened.blocks;
  if (cmd_.offset != 0 && hardDiskKindOf(blocks) == HardDiskKind::NotHardDisk) {
    return {OutcomeCode::DiskUnreadable, status::kSectorNotFound, {}, 0,
            cmd_.image + ": no hard disk or CD starts " + std::to_string(cmd_.offset) +
                " sectors into it (a floppy image is read without --offset)"};
  }
  // The listing of the disk on the screen or in the log counts each partition's free blocks and
  // its volumes' files: it keeps no map.
  const bool listsDisk = cmd_.volume.empty() && cmd_.convert.empty() && cmd_.mode == kListJob && !cmd_.check &&
                         !writes && cmd_.showName.empty() && !output_.jsonForm();
  HardDisk disk = readHardDisk(blocks, listsDisk ? MapUse::Counted : MapUse::Kept);
  // The check of the whole disk tells these among its findings.
  const bool checksDisk = cmd_.check && cmd_.volume.empty() && cmd_.convert.empty();
  output_.flush();  // the notes on standard error come after what the run has said
  for (const DiskProblem& note : disk.notes) {
    if (err_ != nullptr && !checksDisk) std::fprintf(err_, "tovix: %s: %s\n", cmd_.image.c_str(), note.reason.c_str());
  }
  // A damaged partition after the first is left out of the disk; of the first, the outcome says it.
  for (const HardDiskPartition& p : disk.partitions) {
    if (disk.ok() && p.present && !p.readable && err_ != nullptr && !checksDisk) {
      std::fprintf(err_, "tovix: %s: %s\n", cmd_.image.c_str(), p.problem.reason.c_str());
    }
  }
  if (!disk.ok()) {
    return {OutcomeCode::DiskUnreadable, status::kSectorNotFound, {}, 0, cmd_.image + ": " + disk.problem.reason};
  }
  if (checksDisk) {
    const HardDiskCheck result = checkHardDisk(blocks, disk);
    showDiskCheck(result, output_);
    return result.consistent() ? Outcome{} : Outcome{OutcomeCode::Inconsistent};
  }
  if (cmd_.volume.empty() && cmd_.convert.empty()) {
    if (cmd_.mode == kListJob && !cmd_.check && !writes && cmd_.showName.empty()) {
      listDisk(blocks, disk, output_);
      return {};
    }
    if (cmd_.mode == kExtractJob && !writes) return extractDisk(blocks, disk, progress);
    if (cmd_.mode == kNoJob && !cmd_.check) return {};
    return {OutcomeCode::NeedsVolume, status::kOk, volumeNames(disk), 0,
            "the job works in one volume: name it with --volume PART/NAME"};
  }
  // Of the writing jobs, those of one volume alone are made here: the image stays as it is.
  if ((writes && !writing) || !cmd_.convert.empty()) {
    return readOnly(cmd_.image + ": a hard disk or CD image is only read by this job; nothing was written to it");
  }
  Chosen chosen = findVolume(disk, cmd_.volume);
  if (const std::string why = notGuessedText(disk, cmd_.volume); chosen.volume == nullptr && !why.empty()) {
    return {OutcomeCode::VolumeNotFound, status::kOk, cmd_.volume, 0, why + "; the disk holds " + volumeNames(disk)};
  }
  // Import and --add make the volume they name when it is not there.
  if (chosen.volume == nullptr && writing && (cmd_.mode == kWriteJob || cmd_.mode == kAddJob)) {
    std::pair<char, int> madeIn;
    if (Outcome made = makeNamedVolume(blocks, disk, madeIn); made.code != OutcomeCode::Done) return made;
    disk = readHardDisk(blocks);
    // Found by its place: the name it was given may be stored otherwise than typed.
    for (const HardDiskPartition& p : disk.partitions) {
      for (const HardDiskVolume& v : p.volumes) {
        if (p.letter == madeIn.first && v.number == madeIn.second && p.readable) chosen = {&p, &v};
      }
    }
  } else if (chosen.volume != nullptr && cmd_.volumeKind && hardVolumeKindOf(*cmd_.volumeKind) != chosen.volume->kind) {
    return {OutcomeCode::VolumeOfOtherKind, status::kOk, chosen.partition->place(*chosen.volume), 0,
            chosen.partition->place(*chosen.volume) + " is there already, of kind " + hardVolumeKindName(chosen.volume->kind) +
                ": --kind chooses the kind of a volume the job makes"};
  }
  if (chosen.volume == nullptr) {
    return {OutcomeCode::VolumeNotFound, status::kOk, cmd_.volume, 0, "the disk holds " + volumeNames(disk)};
  }
  Partition part(blocks, chosen.partition->firstBlock, chosen.partition->blocks);
  Volume volume(part);
  const LoadResult loaded = volume.loadHardDisk(*chosen.partition, *chosen.volume);
  if (!loaded.loaded()) {
    const std::string why = chosen.volume->readable() ? "its directory cannot be read" : chosen.volume->problem.reason;
    return {OutcomeCode::DiskUnreadable, loaded.status == status::kOk ? status::kSectorNotFound : loaded.status, {}, 0,
            cmd_.image + ": " + why};
  }
  if (const std::string cut = cutShortText(*chosen.partition);
      writing && !cut.empty() && chosen.volume->kind != HardVolumeKind::Cd) {
    return readOnly(cmd_.image + ": " + cut + "; nothing was written to it");
  }
  if (loaded.directoryStatus != status::kOk) progress({Step::DirectoryUnread, loaded.directoryStatus});
  const bool akaiVolume = chosen.volume->kind == HardVolumeKind::S1000 || chosen.volume->kind == HardVolumeKind::S3000 ||
                          chosen.volume->kind == HardVolumeKind::S900;
  if (writing && !volume.writable() && !volume.readWhole() && akaiVolume) {
    return readOnly(cmd_.image + ": " + chosen.partition->place(*chosen.volume) +
                    " was not read whole; nothing was written to it");
  }
  if (writing && chosen.volume->kind == HardVolumeKind::S900 && cmd_.mode == kFormatJob) {
    return readOnly(cmd_.image + ": " + chosen.partition->place(*chosen.volume) +
                    " is on an S900 disk, and an S900 volume is not formatted here; nothing was written to it");
  }
  if (writing && !volume.writable()) {
    const std::string kind = hardVolumeKindName(chosen.volume->kind);
    return readOnly(cmd_.image + ": " + chosen.partition->place(*chosen.volume) + " is a" +
                    (chosen.volume->kind == HardVolumeKind::S900 ? "n " : " ") + kind +
                    " volume, which is only read; nothing was written to it");
  }
  // The map is the partition's: a job that frees or takes blocks first learns which the other
  // volumes hold (rename and relabel do neither, and are spared the walk).
  const bool movesBlocks = cmd_.mode == kWriteJob || cmd_.mode == kAddJob || cmd_.mode == kDeleteJob || cmd_.mode == kFormatJob;
  if (writing && movesBlocks) volume.setHeldElsewhere(heldElsewhere(blocks, *chosen.partition, *chosen.volume));
  if (cmd_.mode == kFormatJob && writing) {
    // A format frees every file's chain, and an S3000 directory takes a second block.
    std::vector<int> files;
    for (int slot = 0; slot < volume.slots(); ++slot) {
      if (volume.entry(slot).holdsFile()) files.push_back(slot);
    }
    if (std::optional<Outcome> linked = linkedAcrossVolumes(volume, files, true)) return *linked;
    return formatHardDiskVolume(blocks, *chosen.partition, *chosen.volume);
  }
  if (cmd_.mode == kWriteJob && writing) {
    ImportRequest request{cmd_.arg(2), cmd_.arg(3)};
    request.root = cmd_.sample.root;
    request.loop = cmd_.sample.loop;
    request.channel = cmd_.sample.channel.value_or(ChannelChoice::Both);
    request.input = &*sound;
    return importSample(volume, request, progress);
  }
  if (cmd_.mode == kCopyJob) {
    std::vector<FileToCopy> files;
    if (const Outcome read = readFilesToCopy(volume, cmd_.copyNames, cmd_.sample.stereo, files); read.code != OutcomeCode::Done) {
      return read;
    }
    // Nothing of the source is read after this: its disk goes before the target is opened.
    opened.blocks.reset();
    return copyOnto(files);
  }
  if (cmd_.mode == kAddJob && writing) return addSamples(volume, {cmd_.addFiles, &*adding, cmd_.programName}, progress);
  if (cmd_.mode == kDeleteJob && writing) return deleteFiles(volume, cmd_.deleteNames, cmd_.sample.stereo);
  if (cmd_.mode == kRenameJob && writing) return renameFiles(volume, cmd_.rename[0], cmd_.rename[1], cmd_.sample.stereo);
  if (cmd_.mode == kLabelJob && writing) {
    // A label is typed as a name is: its letters with accents folded.
    return relabelHardDiskVolume(volume, *chosen.partition, *chosen.volume, foldedLetters(*cmd_.label));
  }
  return volumeJob(volume, progress);
}

void Session::listDisk(NumberedBlocks& blocks, const HardDisk& disk, Output& output) {
  DiskListing listing(output, disk);
  for (const HardDiskPartition* p : readablePartitions(disk)) {
    listing.partition(*p);
    Partition part(blocks, p->firstBlock, p->blocks);
    for (const HardDiskVolume& v : p->volumes) {
      // The log and the screen show each volume's count of files alone: its directory is read,
      // and its map and entries not made.
      if (!output.jsonForm()) {
        const std::optional<int> files = countDirectoryFiles(blocks, *p, v);
        listing.volumeFiles(*p, v, files ? std::optional<long>(*files) : std::nullopt);
        continue;
      }
      Volume volume(part);
      const bool loaded = volume.loadHardDisk(*p, v).loaded();
      listing.volume(*p, v, loaded ? &volume : nullptr);
    }
  }
  listing.finish();
}

// The jobs that work on one volume, as on a floppy's.
Outcome Session::volumeJob(Volume& volume, const Progress& progress) {
  if (cmd_.check) {
    const VolumeCheck result = checkVolume(volume);
    const std::vector<SampleProblem> samples = checkSamples(volume, result);
    const std::vector<ProgramProblem> programs = checkPrograms(volume, result);
    showCheck(volume, result, output_, samples, programs);
    return result.consistent() && samples.empty() && programs.empty() ? Outcome{} : Outcome{OutcomeCode::Inconsistent};
  }
  switch (cmd_.mode) {
    case kListJob:
      if (!cmd_.showName.empty()) return showProgram(volume, cmd_.showName, output_);
      showListing(volume, cmd_.drv, output_);
      return {};
    case kReadJob: {
      if (const Outcome refused = exportRefused(cmd_.arg(2)); refused.code != OutcomeCode::Done) return refused;
      Outcome outcome =
          exportFile(volume, {cmd_.arg(1), cmd_.arg(2), cmd_.wanted, cmd_.raw, cmd_.sample.stereo}, progress);
      if (outcome.code == OutcomeCode::FileCopied && outcome.written.empty()) outcome.written.push_back(cmd_.arg(2));
      return outcome;
    }
    case kExtractJob:
      return extractVolume(volume, {cmd_.extractDir, cmd_.force, cmd_.drv, {cmd_.image, cmd_.log ? logPath_ : ""}},
                           progress);
    default:
      return {};
  }
}

}  // namespace tovix
