// Hard-disk images and volumes that writing jobs make: --format KIND LABEL --size SIZE lays a
// new disk out in partitions of 7680 blocks with the remainder in a last one and an empty
// volume LABEL in A, which lists, takes files and checks consistent; an import or --add whose
// --volume is not there makes it, changing only the new volume's entry, directory, map entries
// and files; a format with --volume empties that volume alone. What cannot be made leaves the
// image as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "floppy/numbered_blocks.h"
#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/temp_dir.h"
#include "volume/hard_disk.h"
#include "volume/hard_disk_chain.h"
#include "volume/hard_disk_directory.h"
#include "volume/partition_header.h"
#include "volume/s900_hard_disk.h"

namespace tovix {
namespace {

using testing::CapturedRun;
using testing::readFile;
using testing::runIn;
using testing::TempDir;

// The tests run whole command lines against disk images in a temporary directory, then judge the
// result twice: by reading the image with the volume readers, and by running the tool again to
// list, check and export. Tests that alter an existing image keep its bytes from before the job.
// The helpers below turn a volume into the byte ranges it occupies, and a comparison of the two
// images then fails at the first changed byte outside them. Refused jobs must leave the file byte
// for byte equal. Order matters: the "before" bytes are read ahead of the job, and a new volume's
// ranges can only come from the "after" image.
const HardDiskVolume* volumeNamed(const HardDiskPartition& partition, const std::string& name) {
  for (const HardDiskVolume& v : partition.volumes) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

// Exports one file by name and compares the WAV with the one expected for these samples, leaving
// out the chunks an export adds at its end. Comparing inside EXPECT_TRUE keeps a mismatch from
// printing thousands of bytes. A failed export ends this helper only; the calling test goes on.
void expectExportsBack(const TempDir& dir, const std::string& image, const std::string& volume, const std::string& name,
                       int fs, const std::vector<std::int16_t>& samples) {
  const std::string out = dir.file(name + "-back.wav");
  const CapturedRun exported = runIn(dir, {"-i", image, "--volume", volume, name, out});
  ASSERT_EQ(exported.exit, 0) << exported.err;
  EXPECT_TRUE(testing::withoutTrailingChunks(readFile(out)) == testing::exportedWav(fs, samples)) << name;
}

// One disk to make: the text given to --size, the kind given to --format, and the block count
// expected of each partition in order.
struct NewDisk {
  const char* size;
  const char* kind;
  std::vector<std::uint16_t> partitions;
};

class NewHardDisk : public ::testing::TestWithParam<NewDisk> {};

// The new image is first read directly, then listed and checked while its volume is empty, and
// only then given a file, so a fault in the empty layout shows before --add can change it.
TEST_P(NewHardDisk, IsLaidOutListsTakesFilesAndChecksConsistent) {
  const NewDisk c = GetParam();
  TempDir dir;
  const std::string image = dir.file("new.hda");
  const CapturedRun made = runIn(dir, {"-i", image, "--format", c.kind, "Drums 1", "--size", c.size});
  ASSERT_EQ(made.exit, 0) << made.err << made.out;
  const bool s3000 = std::string(c.kind) == "s3000";

  std::uint32_t total = 0;
  for (const std::uint16_t p : c.partitions) total += p;
  {
    // The reader lives only inside this scope, so it is gone before the --add further down writes
    // to the same file.
    FileBlocks disk(image, kHardDiskBlockBytes);
    ASSERT_TRUE(disk.isOpen());
    const HardDisk read = readHardDisk(disk);
    ASSERT_TRUE(read.ok()) << read.problem.reason;
    EXPECT_TRUE(read.notes.empty()) << read.notes.front().reason;
    EXPECT_TRUE(read.fromTable);
    // At least, not exactly: a remainder too small for a partition belongs to none. Size 7685 asks
    // for five blocks more than the 7680 its one partition takes.
    EXPECT_GE(disk.blockCount(), total);
    ASSERT_EQ(read.partitions.size(), c.partitions.size());
    for (std::size_t k = 0; k < c.partitions.size(); ++k) {
      const HardDiskPartition& p = read.partitions[k];
      EXPECT_TRUE(p.readable) << p.problem.reason;
      EXPECT_EQ(p.blocks, c.partitions[k]);
      EXPECT_EQ(p.tags, s3000);
      // Each partition loses its header, and the first also loses the directory of the new volume:
      // two blocks for S3000, one for S1000. The smallest disk has 6 - 3 - 1 = 2 blocks free.
      EXPECT_EQ(p.freeBlocks(), p.blocks - kPartitionHeaderBlocks - (k == 0 ? (s3000 ? 2 : 1) : 0));
      EXPECT_EQ(p.volumes.size(), k == 0 ? 1u : 0u);
      if (p.tags) {
        // The last of the 26 tag names, A to Z.
        EXPECT_EQ(p.tagNames[25], "TAG Z");
      }
    }
    // The size checks in the loop do not stop the test, so at() turns a missing volume into an
    // exception instead of a read past the end.
    const HardDiskVolume& label = read.partitions[0].volumes.at(0);
    EXPECT_EQ(label.name, "DRUMS 1");
    EXPECT_EQ(label.kind, s3000 ? HardVolumeKind::S3000 : HardVolumeKind::S1000);
    EXPECT_EQ(label.directory[0], kPartitionHeaderBlocks);
    // The unused entries carry their default names, as other tools leave them.
    std::vector<std::uint8_t> header(kPartitionHeaderBytes);
    // A single read from block 0 fills the whole header buffer. Entries are indexed from 0 while
    // their default names count from 1, so index 99, the last one, is "VOLUME 100".
    ASSERT_EQ(disk.read(0, header), status::kOk);
    EXPECT_EQ(akaiName(decodeVolumeEntry(header, 99).nameCodes), "VOLUME 100");
  }

  const CapturedRun listed = runIn(dir, {"-i", image, "/L"});
  ASSERT_EQ(listed.exit, 0) << listed.err;
  EXPECT_NE(listed.log.find(s3000 ? "A   1 S3000   0 DRUMS 1" : "A   1 S1000   0 DRUMS 1"), std::string::npos) << listed.log;
  const CapturedRun emptyCheck = runIn(dir, {"--check", "-i", image, "--volume", "A/DRUMS 1"});
  EXPECT_EQ(emptyCheck.exit, 0) << emptyCheck.out << emptyCheck.err;

  // 8000 samples of two bytes and a 150-byte header make 16150 bytes, just under the 16384 of two
  // blocks.
  const std::vector<std::int16_t> samples = testing::testSamples(8000, 4);  // 2 blocks with its header, all a 6-block disk has
  testing::writeFile(dir.file("KICK.wav"), testing::wav16(44100, samples));
  const CapturedRun added = runIn(dir, {"-i", image, "--volume", "A/DRUMS 1", "--add", dir.file("KICK.wav")});
  ASSERT_EQ(added.exit, 0) << added.err << added.out;
  const CapturedRun checked = runIn(dir, {"--check", "-i", image, "--volume", "A/DRUMS 1"});
  EXPECT_EQ(checked.exit, 0) << checked.out << checked.err;
  expectExportsBack(dir, image, "A/DRUMS 1", "KICK", 44100, samples);
}

// A block is 8192 bytes, so 100M is 12800 blocks: one full partition of 7680 and one of 5120. The
// largest disk, 65535 blocks, gives eight full partitions (61440 blocks) and a last one of 4095.
// Six blocks is the smallest size made here; the next test has 5 refused.
INSTANTIATE_TEST_SUITE_P(Sizes, NewHardDisk,
                         ::testing::Values(NewDisk{"6", "s1000", {6}},
                                           NewDisk{"100M", "s3000", {7680, 5120}},
                                           // A remainder too small for a partition stays unused.
                                           NewDisk{"7685", "s1000", {7680}},
                                           NewDisk{"65535", "s3000", {7680, 7680, 7680, 7680, 7680, 7680, 7680, 7680, 4095}}));

// A plain TEST may share the name of the parameterized suite because that one is registered with
// its prefix, as Sizes/NewHardDisk.
TEST(NewHardDisk, SizesItCannotMakeAndFilesItMustNotReplaceAreLeftAsTheyWere) {
  TempDir dir;
  const std::vector<std::uint8_t> pcFile(70000, 0x5A);
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* says;
  };
  // 512M is 65536 blocks of 8192 bytes, one more than the limit, the same as the plain count in
  // the next case. The last case is a valid command that gets as far as looking at the file, hence
  // its different exit code: it must not replace something that is no Akai image.
  const Case cases[] = {
      {{"--format", "s3000", "X", "--size", "512M"}, 2, "at most 65535"},
      {{"--format", "s3000", "X", "--size", "65536"}, 2, "at most 65535"},
      {{"--format", "s1000", "X", "--size", "1G"}, 2, "at most 65535"},
      {{"--format", "s1000", "X", "--size", "5"}, 2, "too small to hold a partition"},
      {{"--format", "s1000", "X", "--size", "0M"}, 2, "too small to hold a partition"},
      {{"--format", "s1000", "X", "--size", "10K"}, 2, "option --size needs a size"},
      {{"--format", "s900", "X", "--size", "10M"}, 2, "S1000 and S3000 hard disks"},
      {{"--size", "10M"}, 2, "--size goes with --format"},
      {{"--format", "s1000", "X", "--size", "10M", "--add", "kick.wav"}, 2, "makes a whole disk"},
      {{"--format", "s1000", "X", "--size", "10M"}, 1, "not an Akai hard-disk image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const std::string image = dir.file("pc.dat");
    // Written anew for each case, so a case that did damage the file cannot make the ones after it
    // fail as well.
    testing::writeFile(image, pcFile);
    std::vector<std::string> args{"-i", image};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CapturedRun refused = runIn(dir, args);
    EXPECT_EQ(refused.exit, c.exit) << refused.out;
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
    EXPECT_EQ(readFile(image), pcFile);
  }
  // An Akai hard disk is replaced by the new one.
  const std::string image = dir.file("old.img");
  std::filesystem::copy_file(testing::testHardDisk("s1000_hd_2parts"), image);
  const CapturedRun remade = runIn(dir, {"-i", image, "--format", "s3000", "FRESH", "--size", "1M"});
  ASSERT_EQ(remade.exit, 0) << remade.err;
  // The file ends up exactly as long as --size says, here 128 blocks, whatever length the replaced
  // image had.
  EXPECT_EQ(std::filesystem::file_size(image), 1024u * 1024u);
  const CapturedRun listed = runIn(dir, {"-i", image});
  EXPECT_NE(listed.out.find("FRESH"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("S1 VOL ONE"), std::string::npos) << listed.out;
}

// The bytes a volume of the disk holds: its entry, its directory blocks and their map entries,
// and of each file its record, blocks and map entries.
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// Appends to the ranges without clearing them, so the places of several volumes, or of one volume
// before and after a job, can be gathered in one list. Each range is half open: the first byte
// belongs to it, the last does not. If the volume is missing, the test is marked failed and
// nothing is added.
void addVolumePlace(const std::vector<std::uint8_t>& image, char letter, const std::string& name, Ranges& ranges) {
  MemoryBlocks disk(image, kHardDiskBlockBytes);
  const HardDisk read = readHardDisk(disk);
  ASSERT_TRUE(read.ok());
  const HardDiskPartition& p = read.partitions.at(static_cast<std::size_t>(letter - 'A'));
  const HardDiskVolume* v = volumeNamed(p, name);
  ASSERT_NE(v, nullptr) << name;
  // Directory, chain and map count blocks from the start of the partition, while ranges are
  // offsets in the image. Block 4 of a partition that begins at block 32 is therefore block 36 of
  // the disk, and its two-byte map entry lies 8 bytes into that partition's own map.
  const std::size_t start = static_cast<std::size_t>(p.firstBlock) * kHardDiskBlockBytes;
  const auto block = [&](std::size_t b) {
    ranges.push_back({start + b * kHardDiskBlockBytes, start + (b + 1) * kHardDiskBlockBytes});
    ranges.push_back({start + kPartMap + 2 * b, start + kPartMap + 2 * b + 2});
  };
  // Volume numbers begin at 1, the entries of the table at 0.
  const std::size_t entry = start + kPartVolumeTable + static_cast<std::size_t>(v->number - 1) * kVolumeEntryBytes;
  ranges.push_back({entry, entry + kVolumeEntryBytes});
  for (int k = 0; k < v->directoryBlocks; ++k) block(v->directory[static_cast<std::size_t>(k)]);
  for (const DirectoryRecord& file : readVolumeDirectory(disk, p, *v).files) {
    for (const std::uint16_t b : followChain(p, *v, file).blocks) block(b);
  }
}

// Shows that nothing outside the ranges changed, not that anything inside them did; the callers
// check the wanted result separately. The sizes must match first, since both images are walked
// with one index. It stops at the first stray byte.
void expectOnlyChanged(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after, const Ranges& ranges) {
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t at = 0; at < after.size(); ++at) {
    if (before[at] == after[at]) continue;
    const bool allowed = std::any_of(ranges.begin(), ranges.end(), [at](const auto& r) { return at >= r.first && at < r.second; });
    ASSERT_TRUE(allowed) << "byte " << at << " changed";
  }
}

// A job that names a volume the image lacks. The kind holds extra arguments and may be empty; the
// name is the one expected on the disk, in capitals even where the command uses small letters.
struct MadeVolume {
  const char* image;
  const char* volume;  // as --volume names it
  std::vector<std::string> kind;
  char partition;
  const char* name;
  HardVolumeKind expected;
};

class VolumeMadeByAJob : public ::testing::TestWithParam<MadeVolume> {};

// Runs the job on a copy of the image, finds the new volume in the result, and lets only that
// volume's bytes differ from the copy as it was.
TEST_P(VolumeMadeByAJob, TakesTheFirstFreeEntryAndChangesNothingElse) {
  const MadeVolume c = GetParam();
  TempDir dir;
  const std::string image = dir.file("disk.img");
  std::filesystem::copy_file(testing::testHardDisk(c.image), image);
  const std::vector<std::int16_t> samples = testing::testSamples(3000, 8);
  testing::writeFile(dir.file("SNARE.wav"), testing::wav16(32000, samples));
  const std::vector<std::uint8_t> before = readFile(image);

  std::vector<std::string> args{"-i", image, "--volume", c.volume};
  args.insert(args.end(), c.kind.begin(), c.kind.end());
  args.insert(args.end(), {"--add", dir.file("SNARE.wav")});
  const CapturedRun added = runIn(dir, args);
  ASSERT_EQ(added.exit, 0) << added.err << added.out;
  const std::vector<std::uint8_t> after = readFile(image);

  MemoryBlocks disk(after, kHardDiskBlockBytes);
  const HardDisk read = readHardDisk(disk);
  const HardDiskPartition& p = read.partitions.at(static_cast<std::size_t>(c.partition - 'A'));
  const HardDiskVolume* made = volumeNamed(p, c.name);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->kind, c.expected);
  // The count includes the new volume, so with two volumes there before, it must be number 3. This
  // relies on test images whose used entries have no gap between them.
  EXPECT_EQ(made->number, static_cast<int>(p.volumes.size()));  // behind the volumes there
  Ranges ranges;
  // Taken from the image after the job, as the volume has no place in the one before.
  addVolumePlace(after, c.partition, c.name, ranges);
  expectOnlyChanged(before, after, ranges);

  const std::string place = std::string(1, c.partition) + "/" + c.name;
  const CapturedRun checked = runIn(dir, {"--check", "-i", image, "--volume", place});
  EXPECT_EQ(checked.exit, 0) << checked.out << checked.err;
  expectExportsBack(dir, image, place, "SNARE", 32000, samples);
}

// Without --kind the expected kind follows the disk: S1000 on the first image, S3000 on the last.
// The middle case shows that --kind can put an S3000 volume on the S1000 disk.
INSTANTIATE_TEST_SUITE_P(
    Disks, VolumeMadeByAJob,
    ::testing::Values(MadeVolume{"s1000_hd_2parts", "A/new vol", {}, 'A', "NEW VOL", HardVolumeKind::S1000},
                      MadeVolume{"s1000_hd_2parts", "B/LONG ONE", {"--kind", "s3000"}, 'B', "LONG ONE", HardVolumeKind::S3000},
                      // One partition: its letter may be left out.
                      MadeVolume{"s3000_hd_dd", "SECOND", {}, 'A', "SECOND", HardVolumeKind::S3000}));

TEST(VolumeMadeByAJob, WhatCannotBeMadeOrFilledLeavesTheImageAsItWas) {
  TempDir dir;
  // 81920 samples are exactly 20 blocks of data, so the sample header pushes the file into a 21st,
  // more than partition B has free.
  testing::writeFile(dir.file("BIG.wav"), testing::wav16(44100, testing::testSamples(20 * 4096, 9)));
  testing::writeFile(dir.file("SMALL.wav"), testing::wav16(44100, testing::testSamples(100, 9)));
  // Partition B of the S1000 disk with every volume entry in use.
  std::vector<std::uint8_t> full = readFile(testing::testHardDisk("s1000_hd_2parts"));
  // Byte offset of partition B, which begins at block 32 of this image.
  const std::size_t b = 32 * std::size_t{kHardDiskBlockBytes};
  // Starts at 1 because entry 0 is the real volume that the others are copied from. All of them
  // then count as used, which leaves no free entry for a new volume.
  for (int v = 1; v < kVolumeEntries; ++v) {
    const std::size_t at = b + kPartVolumeTable + static_cast<std::size_t>(v) * kVolumeEntryBytes;
    std::copy_n(full.begin() + static_cast<std::ptrdiff_t>(b + kPartVolumeTable), kVolumeEntryBytes,
                full.begin() + static_cast<std::ptrdiff_t>(at));
    full[at + 11] = static_cast<std::uint8_t>(v % 10);  // names of their own
  }
  // Partition B of the S1000 disk whose header's checksum does not match: it is not read.
  std::vector<std::uint8_t> damaged = readFile(testing::testHardDisk("s1000_hd_2parts"));
  // One flipped bit is enough for a mismatch. Partition A keeps its own header untouched, so the
  // disk as a whole still reads and the refusal can name B.
  damaged[b + kPartChecksum] ^= 1;
  struct Case {
    const char* image;  // empty: the full one; "damaged": the one of the damaged partition
    std::vector<std::string> job;
    int exit;
    const char* says;
  };
  // Besides full, damaged and read-only disks, these fix what makes a volume and what does not: an
  // export or a --format needs one that exists, an existing volume keeps its kind, and a disk of
  // two partitions needs the letter. "THIRTEEN CHAR" is one character over the limit of 12.
  const Case cases[] = {
      {"damaged", {"--volume", "B/NEW", "--add", dir.file("SMALL.wav")}, 2,
       "partition B cannot be read, so no volume is made in it: partition B: "},
      // Made in memory, but the sample does not fit: nothing is published.
      {"s1000_hd_2parts", {"--volume", "B/NEW", "--add", dir.file("BIG.wav")}, 1, ""},
      {"", {"--volume", "B/NEW", "--add", dir.file("SMALL.wav")}, 1, "holds 100 volumes"},
      {"s3000_cd", {"--volume", "A/NEW", "--add", dir.file("SMALL.wav")}, 1, "a CD is only read"},
      {"s900_hd", {"--volume", "A/NEW", "--add", dir.file("SMALL.wav")}, 1, "only read"},
      {"s1000_hd_2parts", {"--volume", "NEW", "--add", dir.file("SMALL.wav")}, 2, "letter of a partition"},
      {"s1000_hd_2parts", {"--volume", "A/THIRTEEN CHAR", "--add", dir.file("SMALL.wav")}, 2, "1 to 12 characters"},
      {"s1000_hd_2parts", {"--volume", "A/S1 VOL ONE", "--kind", "s3000", "--add", dir.file("SMALL.wav")}, 2, "of kind S1000"},
      {"s1000_hd_2parts", {"--volume", "A/NEW", "--kind", "s3000", "SINE", dir.file("x.wav")}, 2, "--kind goes with"},
      {"s1000_hd_2parts", {"--volume", "A/NEW", "--format", "s1000", "NEW"}, 2, "No volume A/NEW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job.front() + " " + c.job.back());
    const std::string image = dir.file("disk.img");
    const std::vector<std::uint8_t> original = *c.image == '\0'                  ? full
                                               : std::string(c.image) == "damaged" ? damaged
                                                                                   : readFile(testing::testHardDisk(c.image));
    testing::writeFile(image, original);
    std::vector<std::string> args{"-i", image};
    args.insert(args.end(), c.job.begin(), c.job.end());
    const CapturedRun refused = runIn(dir, args);
    EXPECT_EQ(refused.exit, c.exit) << refused.out << refused.err;
    // The reason may be printed on either stream, so both are searched.
    EXPECT_NE((refused.err + refused.out).find(c.says), std::string::npos) << refused.err << refused.out;
    EXPECT_EQ(readFile(image), original);
  }
}

// A format with --volume empties that volume: its files' blocks freed, its directory empty, its
// entry renamed; every other volume and byte as it was.
TEST(FormatOfAHardDiskVolume, EmptiesThatVolumeAlone) {
  TempDir dir;
  struct Case {
    const char* kind;
    HardVolumeKind expected;
    int directoryBlocks;
  };
  // The source volume has a one-block directory, so formatting it as S3000 also has to find a
  // second directory block, while S1000 needs no more than it had.
  for (const Case c : {Case{"s1000", HardVolumeKind::S1000, 1}, Case{"s3000", HardVolumeKind::S3000, 2}}) {
    SCOPED_TRACE(c.kind);
    const std::string image = dir.file("disk.img");
    // The second round finds the image of the first under the same name; without
    // overwrite_existing the copy would throw.
    std::filesystem::copy_file(testing::testHardDisk("s1000_hd_2parts"), image, std::filesystem::copy_options::overwrite_existing);
    const std::vector<std::uint8_t> before = readFile(image);
    Ranges ranges;
    // The old place is needed as well as the new one: freeing the files changes map entries that
    // the emptied volume no longer leads to. The two calls use different names because the format
    // renames the volume.
    addVolumePlace(before, 'A', "S1 VOL ONE", ranges);
    const CapturedRun formatted = runIn(dir, {"-i", image, "--volume", "A/S1 VOL ONE", "--format", c.kind, "Cleared"});
    ASSERT_EQ(formatted.exit, 0) << formatted.err << formatted.out;
    const std::vector<std::uint8_t> after = readFile(image);
    addVolumePlace(after, 'A', "CLEARED", ranges);
    expectOnlyChanged(before, after, ranges);

    MemoryBlocks disk(after, kHardDiskBlockBytes);
    const HardDisk read = readHardDisk(disk);
    const HardDiskPartition& a = read.partitions.at(0);
    const HardDiskVolume* cleared = volumeNamed(a, "CLEARED");
    ASSERT_NE(cleared, nullptr);
    EXPECT_EQ(cleared->kind, c.expected);
    EXPECT_EQ(cleared->directoryBlocks, c.directoryBlocks);
    EXPECT_TRUE(readVolumeDirectory(disk, a, *cleared).files.empty());
    // SINE, LONGFRAG (two blocks) and RAMP gave their four blocks back.
    MemoryBlocks old(before, kHardDiskBlockBytes);
    // Four blocks come back, less any the directory grew by: 4 more free for S1000, 4 - 1 = 3 for
    // S3000.
    EXPECT_EQ(a.freeBlocks(), readHardDisk(old).partitions.at(0).freeBlocks() + 4 - (c.directoryBlocks - 1));
    const CapturedRun checked = runIn(dir, {"--check", "-i", image, "--volume", "A/CLEARED"});
    EXPECT_EQ(checked.exit, 0) << checked.out << checked.err;
    // The neighbour in the same partition shares the map that was just edited, so its chains are
    // checked too.
    const CapturedRun other = runIn(dir, {"--check", "-i", image, "--volume", "A/S1 VOL TWO"});
    EXPECT_EQ(other.exit, 0) << other.out << other.err;
  }
}

// An S900 hard disk takes samples as its floppies do (12 bits packed): the new file's blocks, its
// record, and its map entries both in the map and in the copy of the map's first entries change,
// nothing else; it exports back.
TEST(S900HardDiskWrite, ImportAndAddChangeOnlyTheirFilesAndReadBack) {
  TempDir dir;
  const std::string image = dir.file("s900.img");
  std::filesystem::copy_file(testing::testHardDisk("s900_hd"), image);
  std::vector<std::int16_t> one = testing::testSamples(9000, 3);  // 13560 bytes packed: 2 blocks
  std::vector<std::int16_t> two = testing::testSamples(500, 5);
  // Goes through pointers so that the vectors themselves change, not copies. The low four bits are
  // cleared, 0x1237 becoming 0x1230, because the export is later compared with these samples
  // exactly.
  for (auto* samples : {&one, &two}) {
    for (std::int16_t& v : *samples) v = static_cast<std::int16_t>(v & ~0xF);  // what 12 bits keep
  }
  testing::writeFile(dir.file("one.wav"), testing::wav16(22050, one));
  testing::writeFile(dir.file("TWO.wav"), testing::wav16(32000, two));
  const std::vector<std::uint8_t> before = readFile(image);
  // The two jobs take different ways in: /W with a bare volume name and a file name of its own,
  // then --add with the partition letter and the name taken from the WAV file.
  const CapturedRun imported = runIn(dir, {"-i", image, "--volume", "S9 VOL TWO", "/W", dir.file("one.wav"), "NEWONE"});
  ASSERT_EQ(imported.exit, 0) << imported.err << imported.out;
  const CapturedRun added = runIn(dir, {"-i", image, "--volume", "A/S9 VOL ONE", "--add", dir.file("TWO.wav")});
  ASSERT_EQ(added.exit, 0) << added.err << added.out;
  const std::vector<std::uint8_t> after = readFile(image);

  MemoryBlocks disk(after, kHardDiskBlockBytes);
  const HardDisk read = readHardDisk(disk);
  ASSERT_TRUE(read.ok());
  const HardDiskPartition& p = read.partitions.at(0);
  // Compares the second copy on the disk with the map as read, entry by entry; a job that updated
  // only one of them fails here.
  EXPECT_EQ(p.map, decodeMapEntries(after, kS900MapCopy, p.map.size())) << "the copy of the map";
  Ranges ranges;
  for (const auto& [volume, file] : {std::pair{"S9 VOL TWO", "NEWONE"}, std::pair{"S9 VOL ONE", "TWO"}}) {
    const HardDiskVolume* v = volumeNamed(p, volume);
    ASSERT_NE(v, nullptr);
    bool found = false;
    for (const DirectoryRecord& record : readVolumeDirectory(disk, p, *v).files) {
      // Searching backwards from position 0 makes this a prefix test, so blanks that pad the
      // stored name do not matter.
      if (std::string(record.entry.text()).rfind(file, 0) != 0) continue;
      found = true;
      // No partition offset is added: on this disk blocks count from the start of the image.
      // Record numbers begin at 0, so record 3 lies 72 bytes into the directory block.
      const std::size_t at = v->directory[0] * std::size_t{kHardDiskBlockBytes} + static_cast<std::size_t>(record.number) * kRecordBytes;
      ranges.push_back({at, at + kRecordBytes});
      const FileChain chain = followChain(p, *v, record);
      EXPECT_TRUE(chain.problem.ok()) << chain.problem.reason;
      for (const std::size_t b : chain.blocks) {
        ranges.push_back({b * kHardDiskBlockBytes, (b + 1) * kHardDiskBlockBytes});
        ranges.push_back({kS900Map + 2 * b, kS900Map + 2 * b + 2});
        ranges.push_back({kS900MapCopy + 2 * b, kS900MapCopy + 2 * b + 2});
      }
    }
    EXPECT_TRUE(found) << file;
  }
  // One comparison covers both jobs, since the ranges hold the files of both and the earlier bytes
  // were read ahead of the first.
  expectOnlyChanged(before, after, ranges);
  for (const char* volume : {"S9 VOL ONE", "S9 VOL TWO"}) {
    const CapturedRun checked = runIn(dir, {"--check", "-i", image, "--volume", volume});
    EXPECT_EQ(checked.exit, 0) << checked.out << checked.err;
  }
  expectExportsBack(dir, image, "S9 VOL TWO", "NEWONE", 22050, one);
  expectExportsBack(dir, image, "S9 VOL ONE", "TWO", 32000, two);
}

}  // namespace
}  // namespace tovix
