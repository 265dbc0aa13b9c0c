// The chunks of a sound file against the file, before libsndfile reads it: a chunk that claims
// more than the file (or a sub-chunk more than its list) is refused, naming it; a file cut short,
// padded, or with bytes after its end passes as libsndfile takes it; and the header's own count
// of frames, for a file shorter than it says.
#include "transfer/chunk_tree.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::readFile;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

void put(Bytes& out, std::uint64_t value, int width, bool big = false) {
  for (int i = 0; i < width; ++i) {
    const int shift = 8 * (big ? width - 1 - i : i);
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void put(Bytes& out, const char* text) { out.insert(out.end(), text, text + 4); }

// A chunk whose size field says `declared`, padded to an even length when it says the truth.
Bytes chunk(const char* id, const Bytes& body, std::optional<std::uint32_t> declared = std::nullopt, bool big = false) {
  Bytes out;
  put(out, id);
  put(out, declared.value_or(static_cast<std::uint32_t>(body.size())), 4, big);
  out.insert(out.end(), body.begin(), body.end());
  if (!declared && body.size() % 2 != 0) out.push_back(0);
  return out;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A container of these chunks; its own size the truth unless `declared` says otherwise.
Bytes container(const char* outer, const char* form, const Bytes& chunks, bool big,
                std::optional<std::uint32_t> declared = std::nullopt) {
  Bytes out;
  put(out, outer);
  put(out, declared.value_or(static_cast<std::uint32_t>(chunks.size() + 4)), 4, big);
  put(out, form);
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}

Bytes fmt(int tag = 1, bool big = false) {
  Bytes body;
  put(body, static_cast<std::uint32_t>(tag), 2, big);
  put(body, 1, 2, big);          // channels
  put(body, 22050, 4, big);      // rate
  put(body, 44100, 4, big);      // bytes a second
  put(body, 2, 2, big);          // bytes a frame
  put(body, 16, 2, big);         // bits
  return chunk("fmt ", body, std::nullopt, big);
}

const Bytes kSound(2000, 0x11);  // 1000 frames of 16 bits

Bytes data(std::optional<std::uint32_t> declared = std::nullopt, bool big = false) {
  return chunk("data", kSound, declared, big);
}

Bytes wav(std::initializer_list<Bytes> chunks) { return container("RIFF", "WAVE", joined(chunks), false); }

// A LIST INFO chunk of these sub-chunks.
Bytes info(std::initializer_list<Bytes> subs, std::optional<std::uint32_t> declared = std::nullopt, bool big = false) {
  Bytes body;
  put(body, "INFO");
  const Bytes rest = joined(subs);
  body.insert(body.end(), rest.begin(), rest.end());
  return chunk("LIST", body, declared, big);
}

// A sub-chunk header that claims `size` bytes and holds eight.
Bytes claiming(const char* id, std::uint32_t size, bool big = false) {
  Bytes out;
  put(out, id);
  put(out, size, 4, big);
  out.resize(out.size() + 8, 0);
  return out;
}

Bytes aiff(std::initializer_list<Bytes> chunks, const char* form = "AIFF") {
  return container("FORM", form, joined(chunks), true);
}

Bytes comm(std::uint32_t frames) {
  Bytes body;
  put(body, 1, 2, true);
  put(body, frames, 4, true);
  put(body, 16, 2, true);
  body.insert(body.end(), {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});  // 22050 Hz, 80-bit
  return chunk("COMM", body, std::nullopt, true);
}

Bytes ssnd(std::optional<std::uint32_t> declared = std::nullopt) {
  Bytes body(8, 0);
  body.insert(body.end(), kSound.begin(), kSound.end());
  return chunk("SSND", body, declared, true);
}

TEST(ChunkTree, ChunksAgainstTheFile) {
  struct Case {
    std::string what;
    Bytes file;
    std::string problem;
    long long frames;
  };
  const Bytes hostile = readFile(std::string(TOVIX_TEST_DATA) + "/sound_that_hangs_libsndfile.wav");
  const Bytes whole = ssnd();
  Bytes cut = wav({fmt(), data()});
  cut.resize(cut.size() - 3);  // a last chunk slightly short
  Bytes rf64 = container("RF64", "WAVE", joined({chunk("ds64", Bytes(28, 0)), fmt(), data(0xFFFFFFFF)}), false,
                         0xFFFFFFFF);
  for (int i = 0; i < 8; ++i) rf64[20 + 8 + i] = static_cast<std::uint8_t>(std::uint64_t{2000} >> (8 * i));  // its data size
  Bytes rf64Huge = rf64;
  std::fill(rf64Huge.begin() + 20, rf64Huge.begin() + 36, 0xFF);  // sizes of 2^64 - 1
  const Case cases[] = {
      {"a plain WAV", wav({fmt(), data()}), "", 1000},
      {"a data chunk that claims more than the file holds", wav({fmt(), data(100000)}), "", 50000},
      {"the data size of a WAV written as a stream", wav({fmt(), data(0xFFFFFFFF)}), "", -1},
      {"a last chunk slightly short", cut, "", 1000},
      {"a chunk of odd size, padded", wav({fmt(), chunk("junk", {1, 2, 3}), data()}), "", 1000},
      {"INFO strings before and after the data",
       wav({fmt(), info({chunk("INAM", {'a', 'b', 'c', 0}), chunk("IART", {'x', 0})}), data(),
            info({chunk("ICMT", {'o', 'd', 'd'})})}),
       "", 1000},
      {"a LIST cut short by the end of the file", wav({fmt(), data(), info({chunk("INAM", {'a', 0})}, 1000)}), "", 1000},
      {"a LIST too short for its type", wav({fmt(), chunk("LIST", {'I', 'N'}), data()}), "", 1000},
      {"bytes after the end the RIFF claims", joined({wav({fmt(), data()}), claiming("TAGs", 0x7A7A7A7A)}), "", 1000},
      {"ADPCM, whose blocks are no frames", wav({fmt(2), data()}), "", -1},
      {"an RF64 file, its sizes in ds64", rf64, "", 1000},
      {"an RF64 file whose ds64 claims 2^64 - 1 bytes", rf64Huge, "", 1LL << 62},
      {"RIFX, big-endian", container("RIFX", "WAVE", joined({fmt(1, true), data(std::nullopt, true)}), true), "", 1000},
      {"an AIFF file", aiff({comm(1000), ssnd()}), "", 1000},
      {"an AIFF file cut short", joined({aiff({comm(1000)}), Bytes(whole.begin(), whole.begin() + 500)}), "", 1000},
      {"an AIFC file", aiff({chunk("FVER", {0xA2, 0x80, 0x51, 0x40}, std::nullopt, true), comm(1000), ssnd()}, "AIFC"), "", 1000},
      {"no chunks: FLAC", {'f', 'L', 'a', 'C', 0, 0, 0, 34}, "", -1},
      {"no chunks: too short", {'R', 'I', 'F', 'F'}, "", -1},

      {"the file libsndfile never finishes", hostile,
       "the 'IC\\xFF\\xFF' chunk at byte 80 claims 4294967287 bytes, more than the 58 of the 'LIST' chunk at byte 36", 0},
      {"a LIST sub-chunk of some 4 GB", wav({fmt(), info({claiming("IXYZ", 0xFFFFFFF7)}), data()}),
       "the 'IXYZ' chunk at byte 48 claims 4294967287 bytes, more than the 20 of the 'LIST' chunk at byte 36", 0},
      {"a sub-chunk longer than its list", wav({fmt(), info({claiming("INAM", 100)}), data()}),
       "the 'INAM' chunk at byte 48 claims 100 bytes, more than the 20 of the 'LIST' chunk at byte 36", 0},
      {"the same after the data", wav({fmt(), data(), info({claiming("IXYZ", 0xFFFFFFF7)})}),
       "the 'IXYZ' chunk at byte 2056 claims 4294967287 bytes, more than the 20 of the 'LIST' chunk at byte 2044", 0},
      {"the same past the end the RIFF claims", joined({wav({fmt(), data()}), info({claiming("IXYZ", 0xFFFFFFF7)})}),
       "the 'IXYZ' chunk at byte 2056 claims 4294967287 bytes, more than the 20 of the 'LIST' chunk at byte 2044", 0},
      {"an INFO chunk of its own", wav({fmt(), chunk("INFO", claiming("IXYZ", 0xFFFFFFF7)), data()}),
       "the 'IXYZ' chunk at byte 44 claims 4294967287 bytes, more than the 16 of the 'INFO' chunk at byte 36", 0},
      // libsndfile goes on from a data chunk inside a list, and so does the check.
      {"a list after a data chunk inside a list",
       wav({fmt(), info({data()}), info({claiming("IXYZ", 0xFFFFFFF7)})}),
       "the 'IXYZ' chunk at byte 2068 claims 4294967287 bytes, more than the 20 of the 'LIST' chunk at byte 2056", 0},
      {"a big-endian sub-chunk of some 4 GB",
       container("RIFX", "WAVE", joined({fmt(1, true), info({claiming("IXYZ", 0xFFFFFFF7, true)}, std::nullopt, true),
                                         data(std::nullopt, true)}),
                 true),
       "the 'IXYZ' chunk at byte 48 claims 4294967287 bytes, more than the 20 of the 'LIST' chunk at byte 36", 0},
      {"a LIST that claims more than the file", wav({fmt(), info({}, 0x7FFFFFF0), data()}),
       "the 'LIST' chunk at byte 36 claims 2147483632 bytes, more than the 2056 of the whole file", 0},
      {"a chunk after the data that claims more than the file", wav({fmt(), data(), claiming("smpl", 0xFFFFFFF0)}),
       "the 'smpl' chunk at byte 2044 claims 4294967280 bytes, more than the 2060 of the whole file", 0},
      {"an AIFF chunk that claims more than the file", aiff({comm(1000), claiming("MARK", 0xFFFFFFF0, true), ssnd()}),
       "the 'MARK' chunk at byte 38 claims 4294967280 bytes, more than the 2070 of the whole file", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChunkTree tree = checkChunkTree(c.file);
    EXPECT_EQ(tree.problem, c.problem);
    if (c.problem.empty()) {
      EXPECT_EQ(tree.claimedFrames, c.frames);
    }
  }
}

// What libsndfile writes, in the layouts an import meets, passes and counts the frames libsndfile
// reads back (an 8-bit AIFF file gets one more, to make its data even); and the sound files of
// the other tests pass.
TEST(ChunkTree, FilesAsWritersMakeThemPass) {
  TempDir dir;
  const int formats[] = {SF_FORMAT_WAV | SF_FORMAT_PCM_16,   SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                         SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, SF_FORMAT_RF64 | SF_FORMAT_PCM_16,
                         SF_FORMAT_WAV | SF_FORMAT_ULAW,     SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                         SF_FORMAT_AIFF | SF_FORMAT_PCM_S8,  SF_FORMAT_AIFF | SF_FORMAT_FLOAT};
  for (const int format : formats) {
    for (const bool strings : {false, true}) {
      SCOPED_TRACE(std::to_string(format) + (strings ? " with strings" : ""));
      const std::string path = dir.file("out");
      SF_INFO info{};
      info.samplerate = 22050;
      info.channels = 1;
      info.format = format;
      SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
      ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
      if (strings) {
        sf_set_string(file, SF_STR_TITLE, "odd");  // an odd length, padded
        sf_set_string(file, SF_STR_ARTIST, "TOVIX test");
        sf_set_string(file, SF_STR_COMMENT, "a LIST chunk");
      }
      const std::vector<short> samples(777, 123);
      sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
      sf_close(file);
      SF_INFO back{};
      sf_close(sf_open(path.c_str(), SFM_READ, &back));
      const ChunkTree tree = checkChunkTree(readFile(path));
      EXPECT_EQ(tree.problem, "");
      EXPECT_EQ(tree.claimedFrames, back.frames);
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(TOVIX_TEST_DATA)) {
    const std::string name = entry.path().filename().string();
    // The folders (the hard disks') hold no sound file of their own.
    if (!entry.is_regular_file() || name == "sound_that_hangs_libsndfile.wav" || name.ends_with(".gz")) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(checkChunkTree(readFile(entry.path().string())).problem, "");
  }
}

}  // namespace
}  // namespace tovix
