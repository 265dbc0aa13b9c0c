/*
 * Reads a printed session line by line into partitions, volumes, files, maps, chains and CD facts.
 * A prompt line sets the context (letter, volume, command, argument), and the lines after it are
 * tried only against the row patterns that fit that context. Rows hang on what came before:
 * volumes and maps need their partition from an earlier df section, files need their volume from
 * an earlier dir of the partition. Rows that match nothing, or whose parent is not listed yet, are
 * dropped without an error.
 */
#include "support/hard_disk_listing.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace tovix::testing {
namespace {

// The row patterns capture at least one hex digit without the 0x, so stoul has something to parse:
// "1a" gives 26.
int hex(const std::string& text) { return static_cast<int>(std::stoul(text, nullptr, 16)); }

// The pointer reaches into the listing's vectors and holds only until a partition or volume is
// added; the caller uses it at once.
ListedVolume* volumeNamed(HardDiskListing& listing, const std::string& letter, const std::string& name) {
  for (ListedPartition& p : listing.partitions) {
    if (p.letter != letter) continue;
    for (ListedVolume& v : p.volumes) {
      if (v.name == name) return &v;
    }
  }
  return nullptr;
}

ListedPartition* partitionLettered(HardDiskListing& listing, const std::string& letter) {
  for (ListedPartition& p : listing.partitions) {
    if (p.letter == letter) return &p;
  }
  return nullptr;
}

}  // namespace

// Null when no partition has that letter; the first one wins if two share it.
const ListedPartition* HardDiskListing::partition(const std::string& letter) const {
  for (const ListedPartition& p : partitions) {
    if (p.letter == letter) return &p;
  }
  return nullptr;
}

HardDiskListing readHardDiskListing(const std::string& path) {
  std::ifstream in(path);
  HardDiskListing listing;
  // A section starts with the prompt: "/disk0/A/S1 VOL ONE> lsfati 2".
  const std::regex prompt(R"(^/disk0(?:/([A-Z]+))?(?:/(.+?))?> (\w+)(?: (\d+))?$)");
  // Has no end anchor, so columns after the free blocks may follow; hence regex_search here, while
  // the other patterns must match the whole line.
  const std::regex partitionRow(R"(^\s+([A-Z]+|DD)\s+(HD9?|DD)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+\S+\s+0x([0-9a-f]+))");
  // The name may hold spaces: it is matched lazily and the columns behind it fix its end. "3 VOL
  // ONE - 0x1a 5 S1000" gives the name "VOL ONE", load number "-" and start 26.
  const std::regex volumeRow(R"(^\s*(\d+)\s+(.+?)\s+(\S+)\s+0x([0-9a-f]+)\s+(\S+)\s+(\S+)\s*$)");
  const std::regex fileRow(R"(^\s*(\d+)\s+(.+?)\s+(\d+)\s+0x([0-9a-f]+)\s*(.*?)\s*$)");
  const std::regex mapRow(R"(^([0-9a-f]{4}):\s+(.*)$)");
  const std::regex chainRow(R"(^0x([0-9a-f]{4})\s+0x([0-9a-f]{4})$)");
  std::string letter, volume, command, argument;
  bool inDf = false;
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, prompt)) {
      // Groups the prompt leaves out come back empty, so "/disk0> df" also clears the letter and
      // volume of the section before.
      letter = m[1];
      volume = m[2];
      command = m[3];
      argument = m[4];
      inDf = command == "df";
      continue;
    }
    if (inDf && std::regex_search(line, m, partitionRow)) {
      ListedPartition p;
      p.letter = m[1];
      p.start = hex(m[3]);
      p.blocks = hex(m[4]);
      p.freeBlocks = hex(m[5]);
      listing.partitions.push_back(p);
    } else if (command == "dir" && volume.empty() && !letter.empty() && std::regex_match(line, m, volumeRow)) {
      if (ListedPartition* p = partitionLettered(listing, letter)) {
        p->volumes.push_back({std::stoi(m[1]), m[2], m[3], hex(m[4]), m[6], {}});
      }
    } else if (command == "dir" && !volume.empty() && std::regex_match(line, m, fileRow)) {
      if (ListedVolume* v = volumeNamed(listing, letter, volume)) {
        const std::string shown = m[2];
        // Splits at the last dot, since a name may hold dots itself: "KICK.1.S1" becomes "KICK.1"
        // and "S1".
        const std::size_t dot = shown.rfind('.');
        v->files.push_back({std::stoi(m[1]), shown.substr(0, dot), shown.substr(dot + 1),
                            static_cast<std::int32_t>(std::stol(m[3])), hex(m[4]), m[5]});
      }
    } else if (command == "lsfat" && std::regex_match(line, m, mapRow)) {
      if (ListedPartition* p = partitionLettered(listing, letter)) {
        // The address before the colon is not used; an entry's index in the map comes from the
        // order of the rows alone.
        std::istringstream cells{std::string(m[2])};
        for (std::string cell; cells >> cell;) p->map.push_back(cell);
      }
    } else if (command == "lsfati" && std::regex_match(line, m, chainRow)) {
      // Keeps the second column only. The first row creates the chain, and the same command shown
      // again would append to it.
      listing.chains[letter + "/" + volume + "/" + argument].push_back(hex(m[2]));
    } else if (command == "vcdinfo") {
      listing.cd.shown = true;
      static const std::regex label(R"re(^CD-ROM label: "(.*)"$)re");
      static const std::regex count(R"(^number of files in partition \w+: (\d+)$)");
      static const std::regex perVolume(R"(^(\d{3})\s+(\d+)$)");
      // Tried last: a line counts as names only if each of its words has a dot with text on both
      // sides.
      static const std::regex names(R"(^\S+\.\S+(\s+\S+\.\S+)*\s*$)");
      if (std::regex_match(line, m, label)) {
        listing.cd.label = m[1];
      } else if (std::regex_match(line, m, count)) {
        listing.cd.files = std::stoi(m[1]);
      } else if (std::regex_match(line, m, perVolume)) {
        listing.cd.filesOfVolume[std::stoi(m[1])] = std::stoi(m[2]);
      } else if (std::regex_match(line, names)) {
        std::istringstream words(line);
        for (std::string w; words >> w;) listing.cd.names.push_back(w);
      }
    }
  }
  return listing;
}

}  // namespace tovix::testing
