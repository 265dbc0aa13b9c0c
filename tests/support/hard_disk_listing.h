// The listings another tool printed of its hard-disk and CD images (tests/data/hd/*.dir.txt),
// read back into values: the partitions of its disk summary, the volumes of each partition, the
// files of each volume, the maps, the chains it showed and the CD information.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tovix::testing {

struct ListedFile {
  int number = 0;    // from 1, the record's place in the directory plus one
  std::string name;  // without the tool's type suffix (.S1, .S9C, ...)
  std::string suffix;
  std::int32_t size = 0;
  int start = 0;
  std::string extra;  // the OS version ("4.40"), or an S900 compressed sample's block count
};

struct ListedVolume {
  int number = 0;
  std::string name;
  std::string loadNumber;  // "-" for none, "007"; the alias on an S900 disk
  int start = 0;
  std::string type;  // "S1000", "S3000", "CD3000", "S900"
  std::vector<ListedFile> files;
};

struct ListedPartition {
  std::string letter;  // "A".., or "DD" for the direct-to-disk area
  int start = 0;
  int blocks = 0;
  int freeBlocks = 0;
  std::vector<ListedVolume> volumes;
  // The map as shown: "SYS", "END", "-" or the next block in hex, one an entry.
  std::vector<std::string> map;
};

struct ListedCd {
  bool shown = false;
  std::string label;
  int files = 0;
  std::map<int, int> filesOfVolume;  // volume number -> files
  std::vector<std::string> names;    // with their suffixes
};

struct HardDiskListing {
  std::vector<ListedPartition> partitions;
  // "A/S1 VOL ONE/2" (partition, volume, file number) -> the blocks of its chain.
  std::map<std::string, std::vector<int>> chains;
  ListedCd cd;

  const ListedPartition* partition(const std::string& letter) const;
};

HardDiskListing readHardDiskListing(const std::string& path);

}  // namespace tovix::testing
