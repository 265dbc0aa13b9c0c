// Delete, rename, relabel and the volume laid out again at the other density, run as a user
// runs them, on volumes of every kind and density (the other tool's among them, raw and HFE):
// each changes the bytes it means to (read back here from the image's own bytes) and no other.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::CapturedRun;
using testing::readFile;
using testing::StoredFile;
using testing::TempDir;

// A character's position is its Akai code: digits are 0-9, the blank is 10, A-Z are 11-36 and
// "#+-." are 37-40. The order must stay as it is, since `stored` encodes with find() and
// `nameInSlot` decodes by index.
constexpr std::string_view kAkaiSet = "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ#+-.";

// The layout of an image, read from its bytes alone.
struct Layout {
  // The kind is told from record 0 at the start of the image: 0xFF in its type byte (16) marks an
  // S3000 volume, and a zero byte 23 an S900, because an S1000 volume has the OS version there
  // even in a blank record. Members are initialized in the order they are declared, so `blocks`
  // and `kind` must stay declared ahead of `records` and `slots`, which are computed from them.
  explicit Layout(const std::vector<std::uint8_t>& image)
      : blocks(static_cast<int>(image.size() / 1024)),
        kind(image[16] == 0xFF ? testing::kS3000 : image[23] == 0 ? testing::kS900 : testing::kS1000),
        records(kind == testing::kS3000 ? (blocks == 800 ? 4 : 5) * 1024 : 0),
        slots(kind == testing::kS3000 ? 510 : 64) {}

  // Records are 24 bytes each. Slot 3 of a double-density S3000 volume is at 4096 + 72 = 4168.
  std::size_t recordAt(int slot) const { return records + static_cast<std::size_t>(slot) * 24; }
  // The block map starts at 0x600 on every kind and density, with two bytes a block, so no
  // instance is needed: block 17 has bytes 1570 and 1571.
  static std::size_t mapAt(int block) { return 0x600 + 2 * static_cast<std::size_t>(block); }
  // The label follows the last map entry, so it moves with the density: 1536 + 1600 = 3136 for 800
  // blocks, 1536 + 3200 = 4736 for 1600.
  std::size_t labelAt() const { return 0x600 + 2 * static_cast<std::size_t>(blocks); }
  int nameChars() const { return kind == testing::kS900 ? 10 : 12; }
  // Offset of the name within a sample's header, which is at the start of the first block of its
  // chain.
  int headerName() const { return kind == testing::kS900 ? 0 : 3; }

  // Blocks of 1024 bytes: 800 at double density, 1600 at high density.
  int blocks;
  int kind;
  // Byte offset of the directory: block 4 or 5 on an S3000 volume, otherwise the very start of the
  // image.
  std::size_t records;
  // 64 records of 24 bytes take 1536 bytes and end just where the map begins. The 510 of an S3000
  // volume take 12240, which fits the 12 blocks from its directory to its first file block.
  int slots;
};

// Twelve bytes of text as the kind stores it: ASCII on an S900 (`nameChars` of them), Akai
// codes on the others.
std::vector<std::uint8_t> stored(const std::string& text, const Layout& layout, int chars) {
  // Short text is padded with blanks to `chars`, so a comparison also proves that the tail of a
  // longer old name is gone. "RENAME" in Akai codes is 28 15 24 11 23 15 and then six times 10.
  // Text must keep to the characters of kAkaiSet on the Akai kinds, as find() has no code for
  // others.
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < chars; ++i) {
    const char c = static_cast<std::size_t>(i) < text.size() ? text[static_cast<std::size_t>(i)] : ' ';
    bytes.push_back(layout.kind == testing::kS900 ? static_cast<std::uint8_t>(c)
                                                  : static_cast<std::uint8_t>(kAkaiSet.find(c)));
  }
  return bytes;
}

// Gives the name in a form that can be passed back on the command line: trailing blanks are
// dropped, but inner ones stay, as in "PAIR      -L". A code past the end of the set becomes '?'
// instead of indexing outside it.
std::string nameInSlot(const std::vector<std::uint8_t>& image, const Layout& layout, int slot) {
  std::string name;
  for (int c = 0; c < layout.nameChars(); ++c) {
    const std::uint8_t byte = image[layout.recordAt(slot) + static_cast<std::size_t>(c)];
    name += layout.kind == testing::kS900 ? static_cast<char>(byte) : byte < kAkaiSet.size() ? kAkaiSet[byte] : '?';
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// A zero type byte (16) means a free slot. The slots come in ascending order, so front() and
// back() are the first and last file of the directory.
std::vector<int> usedSlots(const std::vector<std::uint8_t>& image, const Layout& layout) {
  std::vector<int> used;
  for (int slot = 0; slot < layout.slots; ++slot) {
    if (image[layout.recordAt(slot) + 16] != 0) used.push_back(slot);
  }
  return used;
}

// Tells the files that keep their name a second time, in a header of their own, so that a rename
// has to change both places.
bool isSample(std::uint8_t type) { return type == 0x53 || type == 0x73 || type == 0xF3; }

// Returns an empty string when every difference is at an allowed offset. An allowed byte need not
// have changed, so the tests check separately that the intended bytes hold their new values.
std::string strayChanges(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                         const std::set<std::size_t>& allowed) {
  if (before.size() != after.size()) return "the image changed its size";
  std::string stray;
  int shown = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i] || allowed.count(i) != 0) continue;
    // Only the first eight stray bytes are spelled out, so an image rewritten throughout doesn't
    // flood the test output. One is enough to make the result non-empty.
    if (++shown <= 8) stray += "byte " + std::to_string(i) + ": " + std::to_string(before[i]) + " -> " + std::to_string(after[i]) + "\n";
  }
  return stray;
}

// Adds the offsets from `from` up to, but not including, `from + count`. Ranges may overlap, since
// the set keeps each offset once.
void allow(std::set<std::size_t>& allowed, std::size_t from, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) allowed.insert(from + i);
}

class DiskWork : public ::testing::Test {
 protected:
  CapturedRun run(const std::vector<std::string>& args) { return testing::runTool(args, {dir.path().string(), nullptr, ""}); }

  // The sectors of an image, raw or HFE (through the tool's own --convert for an HFE image).
  std::vector<std::uint8_t> sectors(const std::string& image) {
    // An HFE file holds encoded tracks, so its bytes can't be addressed by block. It is turned
    // into a raw image first, and the offsets of Layout then apply to both forms.
    if (!image.ends_with(".hfe")) return readFile(image);
    const std::string raw = dir.file("sectors.img");
    // The same scratch name serves every call. Removing it first means a failed conversion can't
    // pass off the sectors of an earlier one as its own.
    std::filesystem::remove(raw);
    EXPECT_EQ(run({"-i", image, "--convert", raw}).exit, 0);
    return readFile(raw);
  }

  // A copy of the fixture `name` (with its extension), or a volume the tool makes: KIND,
  // density and format of the image, with two samples.
  std::string copied(const std::string& name) {
    // The tests change their images in place, so they work on a copy and the fixture stays as it
    // is for the next test.
    const std::string to = dir.file("work-" + name);
    std::filesystem::copy_file(std::string(TOVIX_TEST_IMAGES) + "/" + name, to,
                               std::filesystem::copy_options::overwrite_existing);
    return to;
  }
  std::string made(const std::string& kind, const std::string& density, const std::string& ext) {
    const std::string to = dir.file("made-" + kind + density + "." + ext);
    // Starts with no file at that path, so the run below creates the image at the density given
    // rather than formatting one that is there.
    std::filesystem::remove(to);
    const CapturedRun made = run({"-i", to, "--density", density, "--format", kind, "MADE", "--add",
                                  testing::testData("ramp.wav"), testing::testData("noise.wav")});
    EXPECT_EQ(made.exit, 0) << made.err;
    return to;
  }

  // Every kind at both densities, raw and HFE, and the other tool's volumes.
  std::vector<std::string> volumes() {
    // Yields 21 images: six made raw, one made as HFE, and 14 copies. The extension is part of
    // each name, so the raw and HFE forms of one volume don't overwrite each other.
    std::vector<std::string> all;
    for (const char* kind : {"s900", "s1000", "s3000"}) {
      for (const char* density : {"dd", "hd"}) all.push_back(made(kind, density, "img"));
    }
    all.push_back(made("s900", "hd", "hfe"));
    // The empty volumes matter to the relabel test. Delete and rename skip them, having no file to
    // work on.
    for (const char* name : {"s1000_hd_3samples.img", "s3000_hd_3samples.img", "s900_dd_compressed.img",
                             "s900_dd_empty.img", "s1000_dd_empty.img", "s1000_hd_loops.img", "s1000_hd_stereo.img",
                             "s3000_dd_70samples.img", "s3000_dd_empty.img", "s3000_hd_70samples.img",
                             "s3000_hd_loops.img", "s3000_hd_stereo.img", "s1000_hd_3samples.hfe",
                             "s3000_dd_70samples.hfe"}) {
      all.push_back(copied(name));
    }
    return all;
  }

  TempDir dir;
};

TEST_F(DiskWork, DeleteFreesOnlyTheRecordAndTheMapEntriesOfItsChain) {
  for (const std::string& image : volumes()) {
    SCOPED_TRACE(image);
    const std::vector<std::uint8_t> before = sectors(image);
    const Layout layout(before);
    const std::vector<int> used = usedSlots(before, layout);
    if (used.empty()) continue;
    const int slot = used.back();
    // The chain has to be read before the delete, which clears the map entries that link its
    // blocks.
    const StoredFile file = testing::storedFile(before, layout.kind, slot);
    const CapturedRun deleted = run({"-i", image, "--delete", nameInSlot(before, layout, slot)});
    ASSERT_EQ(deleted.exit, 0) << deleted.err << deleted.out;
    EXPECT_NE(deleted.out.find("1 file(s) deleted"), std::string::npos) << deleted.out;
    const std::vector<std::uint8_t> after = sectors(image);
    std::set<std::size_t> allowed;
    // Any of the record's 24 bytes may change, but only its type byte is required to become zero,
    // which is what frees the slot.
    allow(allowed, layout.recordAt(slot), 24);
    for (const int b : file.chain) {
      allow(allowed, Layout::mapAt(b), 2);
      // A map entry is 16 bits, low byte first, and zero means a free block. The blocks themselves
      // are not in `allowed`, so the delete must leave the old sample data where it was.
      EXPECT_EQ(after[Layout::mapAt(b)] | after[Layout::mapAt(b) + 1] << 8, 0) << "block " << b;
    }
    EXPECT_EQ(after[layout.recordAt(slot) + 16], 0);
    EXPECT_EQ(strayChanges(before, after, allowed), "");
    EXPECT_EQ(run({"--check", "-i", image}).exit, 0);
  }
}

TEST_F(DiskWork, RenameChangesTheNameInTheRecordAndInTheSampleHeaderOnly) {
  for (const std::string& image : volumes()) {
    SCOPED_TRACE(image);
    const std::vector<std::uint8_t> before = sectors(image);
    const Layout layout(before);
    const std::vector<int> used = usedSlots(before, layout);
    if (used.empty()) continue;
    // The first file here, where the delete test takes the last, so both ends of the directory are
    // exercised.
    const int slot = used.front();
    const StoredFile file = testing::storedFile(before, layout.kind, slot);
    // The accented letter and the mixed case test the folding of a typed name as well as the
    // rename itself.
    const CapturedRun renamed = run({"-i", image, "--rename", nameInSlot(before, layout, slot), "Renamé"});
    ASSERT_EQ(renamed.exit, 0) << renamed.err << renamed.out;
    const std::vector<std::uint8_t> after = sectors(image);
    // Folded as a typed name: the S900 keeps the case, the others have no small letters.
    const std::string name = layout.kind == testing::kS900 ? "Rename" : "RENAME";
    std::set<std::size_t> allowed;
    // The full width of the name field, padding included: 10 bytes on an S900, 12 on the others.
    const std::vector<std::uint8_t> inRecord = stored(name, layout, layout.nameChars());
    allow(allowed, layout.recordAt(slot), inRecord.size());
    EXPECT_TRUE(std::equal(inRecord.begin(), inRecord.end(), after.begin() + static_cast<long>(layout.recordAt(slot))));
    if (isSample(before[layout.recordAt(slot) + 16])) {
      // For a chain that starts at block 17, the name is at 17408 on an S900 and at 17411 on the
      // others.
      const std::size_t header = static_cast<std::size_t>(file.chain.front()) * 1024 + static_cast<std::size_t>(layout.headerName());
      allow(allowed, header, inRecord.size());
      EXPECT_TRUE(std::equal(inRecord.begin(), inRecord.end(), after.begin() + static_cast<long>(header)));
    }
    // For a file that isn't a sample, only the record was allowed above, so a name written into
    // its data would show up here.
    EXPECT_EQ(strayChanges(before, after, allowed), "");
  }
}

TEST_F(DiskWork, RelabelChangesTheTwelveLabelBytesOnly) {
  for (const std::string& image : volumes()) {
    SCOPED_TRACE(image);
    const std::vector<std::uint8_t> before = sectors(image);
    const Layout layout(before);
    const CapturedRun relabelled = run({"-i", image, "--label", "Live set 2"});
    ASSERT_EQ(relabelled.exit, 0) << relabelled.err << relabelled.out;
    const std::vector<std::uint8_t> after = sectors(image);
    // ASCII capitals on the S900 too.
    const std::vector<std::uint8_t> label = layout.kind == testing::kS900
                                                ? std::vector<std::uint8_t>{'L', 'I', 'V', 'E', ' ', 'S', 'E', 'T', ' ', '2', ' ', ' '}
                                                : stored("LIVE SET 2", layout, 12);
    EXPECT_TRUE(std::equal(label.begin(), label.end(), after.begin() + static_cast<long>(layout.labelAt())));
    std::set<std::size_t> allowed;
    // Bytes 3136-3147 at double density, 4736-4747 at high density. A write that runs past the
    // twelve bytes counts as a stray change.
    allow(allowed, layout.labelAt(), 12);
    EXPECT_EQ(strayChanges(before, after, allowed), "");
  }
}

// Whole names only, every name checked first, and NEW never another file's: a refusal leaves
// the image as it was.
TEST_F(DiskWork, RefusalsLeaveTheImageAsItWas) {
  const std::string image = copied("s1000_hd_3samples.img");  // SINE440, NOISE, RAMP
  const std::vector<std::uint8_t> before = readFile(image);
  // `exit` is 1 where the command is well formed but the volume can't satisfy it, and 2 where the
  // command line itself is refused.
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string says;
  };
  // In the first case RAMP is there and KICK is not, so a tool that deleted names as it met them
  // would fail the byte comparison. "noise" is folded before it is compared, so it collides with
  // NOISE.
  const std::vector<Case> cases = {
      {{"--delete", "RAMP", "KICK"}, 1, "File not found!"},
      {{"--delete", "SINE"}, 1, "File not found!"},  // a prefix is no name
      {{"--rename", "RAMP", "noise"}, 1, "A file named \"NOISE\" is there already"},
      {{"--rename", "SINE", "X"}, 1, "File not found!"},
      {{"--stereo", "--delete", "RAMP"}, 1, "File not found!"},
      {{"--delete"}, 2, "--delete needs"},
      {{"--rename", "RAMP"}, 2, "--rename needs"},
      {{"--label"}, 2, "--label needs"},
      {{"--label", "X", "--delete", "RAMP"}, 2, "one at a time"},
      {{"--label", "X", "RAMP", "out.wav"}, 2, "no job of their own"},
      {{"--stereo", "--label", "X"}, 2, "--stereo goes with a sample copied out, --delete, --rename or --copy-to only"},
      {{"--extract", "out", "--copy-to", "other.img", "RAMP"}, 2, "--label and --copy-to take no --extract, --add or --format"},
      {{"--format", "s1000", "L", "--copy-to", "other.img", "RAMP"}, 2, "--label and --copy-to take no --extract"},
      {{"--copy-to", "other.img", "RAMP", "--", "RAMP", "out.wav"}, 2,
       "--label and --copy-to take a drive letter and /L, but no job of their own"},
      {{"--check", "--label", "X"}, 2, "--check stands alone"},
      {{"--density", "dd"}, 2, "--density goes with"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"-i", image};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // After "-i" and the image path, index 2 is the first argument of the case itself.
    SCOPED_TRACE(args[2]);
    const CapturedRun refused = run(args);
    EXPECT_EQ(refused.exit, c.exit);
    // The two streams are searched together, because a refusal may be reported on either.
    EXPECT_NE((refused.out + refused.err).find(c.says), std::string::npos) << refused.out << refused.err;
    EXPECT_TRUE(readFile(image) == before);
  }
  // The log form and the JSON code of a delete.
  const CapturedRun logged = run({"-i", image, "/L", "--delete", "RAMP"});
  EXPECT_EQ(logged.exit, 2);  // /L after the option's names is one of them
  // This delete succeeds and changes the image, so it has to come after the loop that compares
  // against `before`.
  const CapturedRun json = run({"--json", "-i", image, "--delete", "RAMP"});
  EXPECT_EQ(json.exit, 0) << json.err;
  EXPECT_NE(json.out.find("\"files_deleted\""), std::string::npos) << json.out;
  // The "--" ends the names of --rename, so here /L is taken as the log option. NOISE is still
  // there, as only RAMP was deleted above.
  const CapturedRun log = run({"-i", image, "--rename", "NOISE", "HISS", "--", "/L"});
  EXPECT_EQ(log.exit, 0) << log.err;
  EXPECT_NE(log.log.find("** File Renamed **"), std::string::npos) << log.log;
}

// Of the many names a job is given, the one that is no file's is named, on standard error and
// as the JSON reason, and nothing is written.
TEST_F(DiskWork, ANameThatIsNoFilesIsNamed) {
  const std::string image = copied("s1000_hd_3samples.img");  // SINE440, NOISE, RAMP
  const std::string other = copied("s3000_dd_empty.img");
  const std::vector<std::uint8_t> before = readFile(image);
  const std::vector<std::uint8_t> otherBefore = readFile(other);
  struct Case {
    std::vector<std::string> args;
    const char* missing;
  };
  // With --stereo, RAMP stands for a pair: the base name is padded to ten characters and "-L"
  // added, and that left half is what gets reported, although a plain RAMP exists. KICK is placed
  // between or after names that do exist, so stopping halfway would leave a visible change.
  const Case cases[] = {
      {{"--delete", "RAMP", "KICK", "NOISE"}, "KICK"},
      {{"--delete", "SINE"}, "SINE"},
      {{"--rename", "SINE", "X"}, "SINE"},
      {{"--stereo", "--delete", "RAMP"}, "RAMP      -L"},
      {{"--copy-to", other, "RAMP", "KICK"}, "KICK"},
  };
  for (const Case& c : cases) {
    for (const bool json : {false, true}) {
      std::vector<std::string> args{"-i", image};
      if (json) args.insert(args.begin(), "--json");
      args.insert(args.end(), c.args.begin(), c.args.end());
      SCOPED_TRACE(c.args.front() + (json ? " --json" : ""));
      const CapturedRun refused = run(args);
      EXPECT_EQ(refused.exit, 1);
      const std::string why = std::string(c.missing) + ": no file of that name on the volume";
      EXPECT_NE(refused.err.find("tovix: " + why + "\n"), std::string::npos) << refused.err;
      // Standard error has the same line in both modes. Standard output has the reason as a JSON
      // field, or the plain message.
      EXPECT_NE(refused.out.find(json ? "\"reason\": \"" + why + "\"" : "File not found!"), std::string::npos) << refused.out;
      EXPECT_TRUE(readFile(image) == before);
      // The target of --copy-to is compared too: RAMP could be copied, but must not be while KICK
      // is missing.
      EXPECT_TRUE(readFile(other) == otherBefore);
    }
  }
}

TEST_F(DiskWork, StereoTakesBothHalvesOfAPairByItsBaseName) {
  for (const char* fixture : {"s1000_hd_stereo.img", "s3000_hd_stereo.img"}) {
    SCOPED_TRACE(fixture);
    const std::string image = copied(fixture);
    const CapturedRun renamed = run({"-i", image, "--stereo", "--rename", "STEREO", "PAIR"});
    ASSERT_EQ(renamed.exit, 0) << renamed.err;
    const std::vector<std::uint8_t> after = readFile(image);
    const Layout layout(after);
    std::set<std::string> names;
    for (const int slot : usedSlots(after, layout)) names.insert(nameInSlot(after, layout, slot));
    // The side mark is in the last two of the twelve characters, so the four letters of PAIR are
    // followed by six blanks.
    EXPECT_TRUE(names.contains("PAIR      -L") && names.contains("PAIR      -R"));
    EXPECT_FALSE(names.contains("STEREO    -L") || names.contains("STEREO    -R"));
    EXPECT_EQ(run({"-i", image, "--delete", "PAIR"}).exit, 1);  // whole names only
    // With --stereo, the name of one half stands for the pair just as the base name does, so both
    // files go.
    const CapturedRun deleted = run({"-i", image, "--stereo", "--delete", "PAIR-L"});
    ASSERT_EQ(deleted.exit, 0) << deleted.err;
    EXPECT_NE(deleted.out.find("2 file(s) deleted"), std::string::npos);
    const std::vector<std::uint8_t> gone = readFile(image);
    // The layout read before the delete still applies, since neither the size nor the kind of the
    // volume changes.
    EXPECT_EQ(usedSlots(gone, layout).size(), usedSlots(after, layout).size() - 2);
  }
}

// The files of a volume by slot: record name, type and length, and the bytes of the chain. (The
// tags and the OS version of a record are those a new volume of this tool's has.)
struct FileOf {
  // Packed from the 24-byte record: bytes 0-11 are the name, 12 is the type (from 16) and 13-15
  // the length (from 17-19).
  std::array<std::uint8_t, 16> record{};  // name, type, length
  // Compared on an S900 only. On the other kinds these bytes are the OS version, which may differ
  // after a new layout, so the field stays 0.
  int s900Mark = 0;                       // an S900 record's bytes 22-23: compressed or not
  std::vector<std::uint8_t> bytes;
  // No block number is among the members, so a file moved to other blocks still compares equal if
  // its name, type, length and contents agree.
  bool operator==(const FileOf&) const = default;
};

// The label as the listing shows it: an S900's control bytes (a label never written) as blanks.
std::vector<std::uint8_t> labelOf(const std::vector<std::uint8_t>& image) {
  const Layout layout(image);
  std::vector<std::uint8_t> label(image.begin() + static_cast<long>(layout.labelAt()),
                                  image.begin() + static_cast<long>(layout.labelAt()) + 12);
  // The kind must be tested here: in Akai codes the values below 0x20 are digits, the blank and
  // the letters A to U, and blanking them would hide real differences.
  for (std::uint8_t& c : label) c = layout.kind == testing::kS900 && c < 0x20 ? ' ' : c;
  return label;
}

std::vector<FileOf> filesOf(const std::vector<std::uint8_t>& image) {
  const Layout layout(image);
  std::vector<FileOf> files;
  // Files are collected in directory order, so comparing two lists also requires that the order
  // was kept.
  for (const int slot : usedSlots(image, layout)) {
    const StoredFile file = testing::storedFile(image, layout.kind, slot);
    FileOf f;
    std::copy_n(file.record.begin(), 12, f.record.begin());
    std::copy_n(file.record.begin() + 16, 4, f.record.begin() + 12);
    if (layout.kind == testing::kS900) f.s900Mark = file.record[22] | file.record[23] << 8;
    f.bytes = file.bytes;
    files.push_back(f);
  }
  return files;
}

TEST_F(DiskWork, DoubleDensityToHighAndBackGivesTheSameFiles) {
  std::vector<std::string> images;
  for (const char* kind : {"s900", "s1000", "s3000"}) images.push_back(made(kind, "dd", "img"));
  images.push_back(copied("s900_dd_compressed.img"));
  images.push_back(copied("s3000_dd_70samples.img"));
  images.push_back(copied("s3000_dd_70samples.hfe"));
  for (const std::string& image : images) {
    SCOPED_TRACE(image);
    const std::vector<std::uint8_t> dd = sectors(image);
    // The way up goes through an HFE file and the way back to a raw one, so the change of density
    // is tested together with a change of image format.
    const std::string hd = dir.file("hd.hfe");
    const std::string back = dir.file("back.img");
    // Both paths are used again for every image, so the results of the previous round are removed
    // first.
    std::filesystem::remove(hd);
    std::filesystem::remove(back);
    const CapturedRun up = run({"-i", image, "--convert", hd, "--density", "hd"});
    ASSERT_EQ(up.exit, 0) << up.err;
    const std::vector<std::uint8_t> high = sectors(hd);
    ASSERT_EQ(high.size(), 1600u * 1024);
    EXPECT_EQ(Layout(high).kind, Layout(dd).kind);
    EXPECT_EQ(labelOf(high), labelOf(dd));
    EXPECT_TRUE(filesOf(high) == filesOf(dd));
    // The options are in the opposite order to the run above, so both orders have to work.
    const CapturedRun down = run({"-i", hd, "--density", "dd", "--convert", back});
    ASSERT_EQ(down.exit, 0) << down.err;
    const std::vector<std::uint8_t> again = readFile(back);
    ASSERT_EQ(again.size(), 800u * 1024);
    // Compared with the original files rather than the high-density ones, so a loss on either leg
    // shows.
    EXPECT_TRUE(filesOf(again) == filesOf(dd));
    EXPECT_EQ(run({"--check", "-i", back}).exit, 0);
    EXPECT_EQ(run({"--check", "-i", hd}).exit, 0);
  }
}

TEST_F(DiskWork, FilesThatDoNotFitAtTheOtherDensityWriteNothing) {
  // 450000 frames of 16 bits: 900000 bytes, more than a double-density volume holds.
  const std::string wav = dir.file("big.wav");
  // On the high-density volume the 900000 bytes fit, as it has 1638400 in all. The 819200 of a
  // double-density one are too few even before the system area is taken off.
  testing::writeFile(wav, testing::wav16(44100, testing::testSamples(450000)));
  const std::string image = dir.file("big.img");
  ASSERT_EQ(run({"-i", image, "--format", "s1000", "BIG", "--add", wav}).exit, 0);
  const std::string out = dir.file("small.img");
  const CapturedRun refused = run({"-i", image, "--convert", out, "--density", "dd"});
  EXPECT_EQ(refused.exit, 1);
  EXPECT_NE(refused.out.find("The files do not fit at that density"), std::string::npos) << refused.out;
  // The refusal must come before the output is created, or an empty or partial image would be left
  // behind.
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace tovix
