// A write-back keeps every byte it does not mean to change. Volumes that another tool wrote
// carry bytes this tool has no field for (S900 compression marks, S1000 OS versions and tags,
// the S3000 marker directory, the label's tail): loading and committing without a change gives
// the image back as it was, and an import changes only its own record, its own blocks and the
// map entries of the blocks it freed or took.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "floppy/block_device.h"
#include "floppy/memory_drive.h"
#include "support/akai_disk.h"
#include "support/captured_report.h"
#include "support/fake_drive.h"
#include "support/temp_dir.h"
#include "support/volume_bench.h"
#include "volume/volume.h"

namespace tovix {
namespace {

using testing::akaiCodes;
using testing::CapturedReport;
using testing::FakeDrive;
using testing::JobBench;
using testing::readFile;

constexpr const char* kForeignImages[] = {
    "s1000_hd_3samples", "s3000_hd_3samples", "s900_dd_compressed", "s900_dd_empty",
    "s1000_dd_empty",    "s1000_hd_loops",    "s1000_hd_stereo",    "s3000_dd_70samples",
    "s3000_dd_empty",    "s3000_hd_70samples", "s3000_hd_loops",    "s3000_hd_stereo",
};

std::vector<std::uint8_t> foreignImage(const std::string& name) {
  return readFile(std::string(TOVIX_TEST_IMAGES) + "/" + name + ".img");
}

// The layout of an image, read here from its bytes alone.
struct Layout {
  explicit Layout(const std::vector<std::uint8_t>& image)
      : dens(image.size() == 819200 ? 5 : 10),
        s3000(image[16] == 0xFF),
        s900(!s3000 && image[23] == 0),
        records(s3000 ? static_cast<std::size_t>(dens == 5 ? 4 : 5) * 1024 : 0),
        slots(s3000 ? 510 : 64) {}

  std::size_t recordAt(int slot) const { return records + static_cast<std::size_t>(slot) * 24; }
  static std::size_t mapAt(int block) { return 0x600 + 2 * static_cast<std::size_t>(block); }

  int dens;
  bool s3000;
  bool s900;
  std::size_t records;  // where the records of the files begin
  int slots;            // how many there are
};

std::uint16_t mapOf(const std::vector<std::uint8_t>& image, int block) {
  const std::size_t at = Layout::mapAt(block);
  return static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
}

// The blocks of the chain from `start`, up to the first entry that is no link.
std::vector<int> chainOf(const std::vector<std::uint8_t>& image, const Layout& layout, int start) {
  std::vector<int> chain;
  const int blocks = 160 * layout.dens;
  for (int b = start; b >= 0 && b < blocks && chain.size() < static_cast<std::size_t>(blocks);) {
    chain.push_back(b);
    const std::uint16_t next = mapOf(image, b);
    if (next == 0 || next >= 1600) break;
    b = next;
  }
  return chain;
}

int startOf(const std::vector<std::uint8_t>& image, const Layout& layout, int slot) {
  const std::size_t r = layout.recordAt(slot);
  return image[r + 20] | image[r + 21] << 8;
}

// The slot whose record holds `name` with a sample type byte, if any.
std::optional<int> slotNamed(const std::vector<std::uint8_t>& image, const Layout& layout, const std::string& name) {
  std::array<std::uint8_t, 12> stored = akaiCodes(name);
  if (layout.s900) {
    stored.fill(' ');
    std::copy(name.begin(), name.end(), stored.begin());
  }
  for (int slot = 0; slot < layout.slots; ++slot) {
    const std::size_t r = layout.recordAt(slot);
    const std::size_t compared = layout.s900 ? 10 : 12;
    if (image[r + 16] != 0 && std::equal(stored.begin(), stored.begin() + compared, image.begin() + r)) return slot;
  }
  return std::nullopt;
}

// The first sample of the image, as its records hold it.
std::optional<int> firstSample(const std::vector<std::uint8_t>& image, const Layout& layout) {
  for (int slot = 0; slot < layout.slots; ++slot) {
    const std::uint8_t type = image[layout.recordAt(slot) + 16];
    if (type == 0x53 || type == 0x73 || type == 0xF3) return slot;
  }
  return std::nullopt;
}

std::string nameInSlot(const std::vector<std::uint8_t>& image, const Layout& layout, int slot) {
  constexpr std::string_view kSet = "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ#+-.";
  std::string name;
  for (int c = 0; c < (layout.s900 ? 10 : 12); ++c) {
    const std::uint8_t byte = image[layout.recordAt(slot) + static_cast<std::size_t>(c)];
    name += layout.s900 ? static_cast<char>(byte) : byte < kSet.size() ? kSet[byte] : '?';
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// Every byte that differs outside `allowed`, as "offset: before -> after" lines.
std::string strayChanges(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                         const std::set<std::size_t>& allowed) {
  std::string stray;
  int shown = 0;
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (before[i] == after[i] || allowed.count(i) != 0) continue;
    if (++shown <= 16) {
      stray += "byte " + std::to_string(i) + " (block " + std::to_string(i / 1024) + "+" + std::to_string(i % 1024) +
               "): " + std::to_string(before[i]) + " -> " + std::to_string(after[i]) + "\n";
    }
  }
  if (shown > 16) stray += "... " + std::to_string(shown - 16) + " more\n";
  return stray;
}

TEST(WriteBack, LoadAndCommitWithoutAChangeGiveTheSameImage) {
  for (const char* name : kForeignImages) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> image = foreignImage(name);
    ASSERT_FALSE(image.empty());
    const Layout layout(image);
    MemoryDrive drive({layout.dens, 1024}, image);
    BlockDevice device(drive);
    Volume volume(device);
    ASSERT_TRUE(volume.load().loaded());
    EXPECT_FALSE(volume.changed());
    const auto area = volume.encodedSystemArea();
    EXPECT_TRUE(std::equal(area.begin(), area.end(), image.begin()));
    if (layout.s3000) {
      const auto directory = volume.encodedS3000Directory();
      EXPECT_TRUE(std::equal(directory.begin(), directory.end(), image.begin() + static_cast<long>(layout.records)));
    }
    EXPECT_EQ(volume.commit(), status::kOk);
    EXPECT_FALSE(drive.changed());
    EXPECT_TRUE(drive.bytes() == image);
  }
}

TEST(WriteBack, ImportChangesOnlyItsRecordItsBlocksAndTheirMapEntries) {
  const std::string wav = std::string(TOVIX_TEST_DATA) + "/ramp.wav";
  for (const char* name : kForeignImages) {
    const std::vector<std::uint8_t> image = foreignImage(name);
    const Layout layout(image);
    std::vector<std::string> asked{"NEWONE"};
    if (const std::optional<int> first = firstSample(image, layout)) asked.push_back(nameInSlot(image, layout, *first));
    for (const std::string& sample : asked) {
      SCOPED_TRACE(std::string(name) + ", import as " + sample);
      FakeDrive drive(layout.dens);
      drive.bytes() = image;
      JobBench bench(drive);
      CapturedReport report;
      ASSERT_TRUE(bench.load(report));
      const bool imported = bench.importFile(wav, sample, report);
      const std::vector<std::uint8_t>& after = drive.bytes();

      std::set<std::size_t> allowed;
      const std::optional<int> slot = slotNamed(after, layout, sample);
      if (imported) {
        ASSERT_TRUE(slot.has_value()) << report.out;
        for (std::size_t i = 0; i < 24; ++i) allowed.insert(layout.recordAt(*slot) + i);
        std::vector<int> touched = chainOf(after, layout, startOf(after, layout, *slot));
        for (const int b : touched) {
          for (std::size_t i = 0; i < 1024; ++i) allowed.insert(static_cast<std::size_t>(b) * 1024 + i);
        }
        if (const std::optional<int> old = slotNamed(image, layout, sample)) {
          const std::vector<int> freed = chainOf(image, layout, startOf(image, layout, *old));
          touched.insert(touched.end(), freed.begin(), freed.end());
        }
        for (const int b : touched) {
          allowed.insert(Layout::mapAt(b));
          allowed.insert(Layout::mapAt(b) + 1);
        }
      }
      EXPECT_EQ(strayChanges(image, after, allowed), "") << report.out;
    }
  }
}

TEST(WriteBack, CompressedS900SampleKeepsItsMarkWhenAnotherIsReplaced) {
  const std::vector<std::uint8_t> image = foreignImage("s900_dd_compressed");
  ASSERT_EQ(image[24 + 22], 3);  // slot 1, SINE2KC: compressed
  FakeDrive drive(5);
  drive.bytes() = image;
  JobBench bench(drive);
  CapturedReport report;
  ASSERT_TRUE(bench.load(report));
  ASSERT_TRUE(bench.importFile(std::string(TOVIX_TEST_DATA) + "/ramp.wav", "SINE2K", report)) << report.out;
  EXPECT_EQ(drive.bytes()[24 + 22], 3);
  EXPECT_EQ(drive.bytes()[22], 0);  // the replaced sample is a plain one now
}

}  // namespace
}  // namespace tovix
