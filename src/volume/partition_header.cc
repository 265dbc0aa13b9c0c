/*
 * Decodes the raw bytes of a partition header into plain structs, keeping no state and reading no
 * disk. decodePartitionHeader gathers the fields and records failed checks as false flags, so a
 * caller must look at those before relying on the rest. decodePartitionTable is a separate call,
 * and gives nothing at all when its own check words are not in place.
 */
#include "volume/partition_header.h"

#include <algorithm>

#include "base/little_endian.h"
#include "volume/directory_codec.h"

namespace tovix {
namespace {

// Whether `count` words from `at` run 0, step, 2 * step, ... modulo 65536.
bool wordsInPlace(std::span<const std::uint8_t> bytes, std::size_t at, int count, int step) {
  // Too few bytes count as a mismatch, which also keeps the reads below inside the span.
  if (bytes.size() < at + 2 * static_cast<std::size_t>(count)) return false;
  for (int i = 0; i < count; ++i) {
    // Words wrap at 16 bits: with step 3333, word 19 is 63327 and word 20 is 66660 - 65536 = 1124.
    const auto expected = static_cast<std::uint16_t>(static_cast<std::uint32_t>(step) * static_cast<std::uint32_t>(i));
    if (getLe16(bytes, at + 2 * static_cast<std::size_t>(i)) != expected) return false;
  }
  return true;
}

}  // namespace

bool holdsCheckWords(std::span<const std::uint8_t> header) {
  return wordsInPlace(header, kPartCheckWords, kCheckWordCount, kCheckWordStep);
}

std::uint32_t partitionChecksum(std::uint16_t blocks) {
  std::uint32_t sum = blocks;
  for (int i = 0; i < kCheckWordCount; ++i) {
    // Each word is cut to 16 bits before it is added, while the sum keeps 32.
    sum += static_cast<std::uint16_t>(static_cast<std::uint32_t>(kCheckWordStep) * static_cast<std::uint32_t>(i));
  }
  return sum;
}

VolumeTableEntry decodeVolumeEntry(std::span<const std::uint8_t> header, int index) {
  VolumeTableEntry entry;
  entry.number = index + 1;
  const std::size_t at = kPartVolumeTable + static_cast<std::size_t>(index) * kVolumeEntryBytes;
  // The index needs its own test: for -1 the unsigned arithmetic gives 202 - 16 = 186, which the
  // size test alone would let through. A refused entry keeps its number and counts as unused.
  if (index < 0 || index >= kVolumeEntries || header.size() < at + kVolumeEntryBytes) return entry;
  std::copy_n(header.begin() + static_cast<std::ptrdiff_t>(at + kVolName), entry.nameCodes.size(), entry.nameCodes.begin());
  entry.type = header[at + kVolType];
  entry.loadNumber = header[at + kVolLoadNumber];
  entry.directoryBlock = getLe16(header, at + kVolDirectory);
  return entry;
}

PartitionHeader decodePartitionHeader(std::span<const std::uint8_t> header) {
  PartitionHeader h;
  h.blocks = getLe16(header, kPartSize);
  h.checkWords = holdsCheckWords(header);
  h.checksumMatches = header.size() >= kPartChecksum + 4 && getLe(header, kPartChecksum, 4) == partitionChecksum(h.blocks);
  h.tags = header.size() >= kPartTagsMark + 4 && std::equal(header.begin() + kPartTagsMark,
                                                            header.begin() + kPartTagsMark + 4, "TAGS");
  if (h.tags) {
    // Tag number n lands at tagNames[n - 1]; without the mark the list stays empty.
    for (int t = 0; t < kTagCount; ++t) h.tagNames.push_back(tagName(header, t));
  }
  for (int v = 0; v < kVolumeEntries; ++v) h.volumes[static_cast<std::size_t>(v)] = decodeVolumeEntry(header, v);
  // The size is an unchecked u16, so it is capped at 7680 entries; the map then ends at 0x430A,
  // before the partition table at 0x4400.
  h.map = decodeMapEntries(header, kPartMap, std::min<std::size_t>(h.blocks, kPartitionMapEntries));
  return h;
}

std::optional<PartitionTable> decodePartitionTable(std::span<const std::uint8_t> header) {
  // This reaches the end of the second size list, the last field read, so the reads below need no
  // checks of their own.
  if (header.size() < kPartTable + kTableDdSizes + 2 * kTableSizeEntries) return std::nullopt;
  const std::span<const std::uint8_t> table = header.subspan(kPartTable);
  if (!wordsInPlace(table, 0, kTableCheckWordCount, kTableCheckWordStep)) return std::nullopt;
  PartitionTable t;
  // Both counts are kept as read, up to 255, while the lists stop at 18 sizes: go by the length of
  // a list, not by its count.
  t.samplerCount = table[kTableSamplerCount];
  t.ddCount = table[kTableDdCount];
  // The total follows the last size, so a list holds one size fewer than its entries.
  const int samplers = std::min(t.samplerCount, kTableSizeEntries - 1);
  const int dds = std::min(t.ddCount, kTableSizeEntries - 1);
  for (int i = 0; i < samplers; ++i) t.samplerSizes.push_back(getLe16(table, kTableSamplerSizes + 2 * static_cast<std::size_t>(i)));
  t.samplerTotal = getLe16(table, kTableSamplerSizes + 2 * static_cast<std::size_t>(samplers));
  for (int i = 0; i < dds; ++i) t.ddClusters.push_back(getLe16(table, kTableDdSizes + 2 * static_cast<std::size_t>(i)));
  t.ddTotalClusters = getLe16(table, kTableDdSizes + 2 * static_cast<std::size_t>(dds));
  return t;
}

std::vector<std::uint16_t> decodeMapEntries(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
  std::vector<std::uint16_t> map(count);
  // Testing `at` first keeps the subtraction from wrapping, and the division drops an odd last
  // byte. Entries not held stay zero, which reads as free in a map.
  const std::size_t held = at < bytes.size() ? std::min(count, (bytes.size() - at) / 2) : 0;
  // No pointer past the bytes is made: of no bytes there is none to start from.
  const std::span<const std::uint8_t> from = bytes.subspan(std::min(at, bytes.size()));
  for (std::size_t i = 0; i < held; ++i) map[i] = static_cast<std::uint16_t>(from[2 * i] | from[2 * i + 1] << 8);
  return map;
}

std::string akaiName(std::span<const std::uint8_t> codes) {
  const auto label = decodeLabel(codes, VolumeKind::S3000);
  std::string text(reinterpret_cast<const char*>(label.data()));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string tagName(std::span<const std::uint8_t> header, int index) {
  const std::size_t at = kPartTagNames + 12 * static_cast<std::size_t>(index);
  // An index out of range or a short header gives an empty string, the same as a name of spaces
  // alone.
  if (index < 0 || index >= kTagCount || header.size() < at + 12) return {};
  return akaiName(header.subspan(at, 12));
}

}  // namespace tovix
