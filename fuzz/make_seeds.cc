// Writes the first inputs of the fuzz targets, made by the tool's own jobs and by libsndfile:
//   OUT/image/         volumes of every kind and density, empty and with a few files on them
//   OUT/instrument/    an SFZ file and a Decent Sampler preset, each behind the byte that picks its reader
//   OUT/import/        small sound files: WAV of 8, 16, 24 bits and float, with a LIST chunk,
//                      stereo, empty; AIFF of 8 and 16 bits; FLAC when libsndfile writes it;
//                      each behind every byte that picks the volume it goes onto
//   OUT/command_line/  command lines of every job and leading option
//   OUT/hfe/           HFE images of empty volumes of both densities, cut to a cylinder or two
//   OUT/hard_disk/     the hard disks and CD image of the tests (HARD_DISKS, unpacked), each
//                      as its pieces that are not zero, behind the count of blank blocks left out
//   OUT/program/       the program files of the tests (PROGRAMS), each behind the byte that
//                      picks its layout
//   OUT/image/         also the floppies of the tests with programs on them (FLOPPIES, unpacked)
// Usage: tovix-fuzz-seeds OUT [HARD_DISKS [PROGRAMS [FLOPPIES]]]

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "floppy/hfe_image.h"
#include "fuzz_support.h"
#include "volume/find_file.h"

namespace {

using namespace tovix;
using namespace tovix::fuzz;
namespace fs = std::filesystem;

// The type byte that gives type letter `letter` on a volume of this kind.
std::uint8_t typeByteOf(char letter, VolumeKind kind) {
  switch (kind) {
    case VolumeKind::S1000: return static_cast<std::uint8_t>(letter - 0xE0);
    case VolumeKind::S3000: return static_cast<std::uint8_t>(0xE0 | (letter - 0x40));
    default: return static_cast<std::uint8_t>(letter);
  }
}

// An image input: the choice byte, then the image without the zeros at its end (the target
// fills them in again). Written for each choice of the jobs: the copies out of the volume with
// the log form of the listing, and (FILE-import, FILE-json, FILE-import-json) an import onto it,
// the JSON listing, or both.
void writeImageSeed(const fs::path& file, const std::vector<std::uint8_t>& image, Density density, bool driveB) {
  std::size_t used = image.size();
  while (used > 0 && image[used - 1] == 0) --used;
  std::vector<std::uint8_t> seed{static_cast<std::uint8_t>((density == Density::Double ? 1 : 0) | (driveB ? 2 : 0))};
  seed.insert(seed.end(), image.begin(), image.begin() + static_cast<std::ptrdiff_t>(used));
  const std::uint8_t disk = seed[0];
  for (const auto& [jobs, suffix] : {std::pair<std::uint8_t, const char*>{0, ""}, {4, "-import"}, {8, "-json"},
                                     {12, "-import-json"}}) {
    seed[0] = disk | jobs;
    writeBytes(file.string() + suffix, seed);
  }
}

std::string lowerName(VolumeKind kind) {
  std::string name = kindName(kind);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Gives the file in `slot` the type byte of `letter`, in its record on the disk: the main
// directory's on S900 and S1000 volumes, the S3000 directory's on S3000 volumes.
void retype(std::vector<std::uint8_t>& image, VolumeKind kind, Density density, int slot, char letter) {
  const int block = kind == VolumeKind::S3000 ? s3000DirectoryBlock(density) : 0;
  const std::size_t at = static_cast<std::size_t>(slot) * kRecordBytes + kRecType;  // in the directory
  image[blockOffset(block + static_cast<int>(at / kBlockSize), density) + at % kBlockSize] = typeByteOf(letter, kind);
}

void imageSeeds(const fs::path& dir, const TempFolder& scratch) {
  const std::string shortTone = scratch.file("short.wav");
  const std::string longTone = scratch.file("long.wav");
  const std::string silent = scratch.file("empty.wav");
  writeBytes(shortTone, toneWav(22050, 90, 30));
  writeBytes(longTone, toneWav(44100, 1700, 100));  // more than one block on every kind
  writeBytes(silent, toneWav(8000, 0, 1));
  for (const Density density : {Density::High, Density::Double}) {
    for (const VolumeKind kind : {VolumeKind::S900, VolumeKind::S1000, VolumeKind::S3000}) {
      const std::string base = lowerName(kind) + (density == Density::High ? "-hd" : "-dd");
      const std::vector<std::uint8_t> empty = emptyVolume(kind, density, "SEED DISK");
      writeImageSeed(dir / (base + "-empty"), empty, density, false);

      MemoryDrive drive = memoryDisk(empty, density);
      QuietOutput output;
      for (const auto& [file, name] : {std::pair{shortTone, "KICK"}, std::pair{longTone, "PAD LONG"},
                                       std::pair{silent, "NOTHING"}, std::pair{longTone, "PROGRAM"}}) {
        Job import(drive, {"/W", file, name}, output);
        if (import.run().code != OutcomeCode::SampleCopied) {
          fail("cannot put the seed sample " + std::string(name) + " on a " + base + " volume");
        }
      }
      // The last file stands for a file of another type: copied out raw only.
      std::vector<std::uint8_t> image = drive.bytes();
      {
        Job load(drive, {"/L"}, output);
        if (load.run().code != OutcomeCode::Done) fail("a seed volume does not load: " + base);
        const std::optional<int> program = findSampleByName(load.volume(), "PROGRAM");
        if (!program) fail("the seed file PROGRAM is not found on a " + base + " volume");
        retype(image, kind, density, *program, 'P');
      }
      writeImageSeed(dir / (base + "-files"), image, density, false);
      writeImageSeed(dir / (base + "-files-drive-b"), image, density, true);
    }
  }
}

std::vector<short> tone(int count, int period) {
  std::vector<short> samples(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) samples[static_cast<std::size_t>(i)] = static_cast<short>(std::lround(std::sin(2.0 * 3.141592653589793 * i / period) * 20000.0));
  return samples;
}

// A sound file through libsndfile; false when it does not write this format.
bool writeSound(const fs::path& file, int format, int channels, int rate, int frames, bool strings) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
  if (out == nullptr) return false;
  if (strings) {
    sf_set_string(out, SF_STR_TITLE, "Seed tone");
    sf_set_string(out, SF_STR_ARTIST, "TOVIX");
    sf_set_string(out, SF_STR_COMMENT, "a LIST chunk");
  }
  const std::vector<short> samples = tone(frames * channels, 40);
  sf_writef_short(out, samples.data(), frames);
  sf_close(out);
  return true;
}

// Loops and a base note in a smpl chunk, as libsndfile writes them.
bool writeLooped(const fs::path& file) {
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
  if (out == nullptr) return false;
  SF_INSTRUMENT instrument{};
  instrument.basenote = 69;
  instrument.detune = 10;
  instrument.loop_count = 2;
  instrument.loops[0] = {SF_LOOP_FORWARD, 10, 200, 0};
  instrument.loops[1] = {SF_LOOP_ALTERNATING, 200, 290, 3};
  sf_command(out, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
  const std::vector<short> samples = tone(300, 40);
  sf_writef_short(out, samples.data(), 300);
  sf_close(out);
  return true;
}

// A copy of an S1000 sample header after the data, as other tools' exports carry it: one hold
// loop from 100 to 200, loop until release, root 64, 4 cents down.
std::vector<std::uint8_t> withHeaderChunk(std::vector<std::uint8_t> wav) {
  std::vector<std::uint8_t> header(150);
  header[0] = 3;
  header[2] = 64;
  header[16] = 1;
  header[19] = 1;
  header[20] = 0xFC;
  header[38] = 200;
  header[44] = 100;
  header[48] = 9999 & 0xFF;
  header[49] = 9999 >> 8;
  wav.insert(wav.end(), {'S', '1', 'H', ' ', 150, 0, 0, 0});
  wav.insert(wav.end(), header.begin(), header.end());
  const auto riff = static_cast<std::uint32_t>(wav.size() - 8);
  for (int i = 0; i < 4; ++i) wav[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff >> (8 * i));
  return wav;
}

void importSeeds(const fs::path& dir) {
  struct Sound {
    const char* name;
    int format;
    int channels;
    int rate;
    int frames;
    bool strings;
  };
  const Sound sounds[] = {
      {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 300, false},
      {"pcm8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 11025, 300, false},
      {"pcm16-list.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 200, true},
      {"pcm8-list.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000, 200, true},
      {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 32000, 150, false},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, 150, false},
      {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 22050, 100, false},
      {"empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 0, false},
      {"extensible.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 1, 22050, 120, false},
      {"pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 22050, 300, false},
      {"pcm8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 1, 11025, 300, true},
      {"pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 22050, 300, false},
  };
  for (const Sound& s : sounds) {
    if (!writeSound(dir / s.name, s.format, s.channels, s.rate, s.frames, s.strings)) {
      std::fprintf(stderr, "tovix-fuzz-seeds: libsndfile does not write %s, left out\n", s.name);
    }
  }
  writeBytes((dir / "canonical.wav").string(), toneWav(22050, 256, 64));
  if (!writeLooped(dir / "looped.wav")) std::fprintf(stderr, "tovix-fuzz-seeds: libsndfile does not write looped.wav, left out\n");
  writeBytes((dir / "header-chunk.wav").string(), withHeaderChunk(toneWav(22050, 256, 64)));
  // Each file once for every volume, behind the byte that picks it: bit 0 the density, the
  // rest the kind; and once more each with bit 7, which imports it twice.
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  for (const fs::path& file : files) {
    const std::vector<std::uint8_t> bytes = readBytes(file.string());
    for (const std::uint8_t volume : {0, 1, 2, 3, 4, 5, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85}) {
      std::vector<std::uint8_t> input{volume};
      input.insert(input.end(), bytes.begin(), bytes.end());
      writeBytes(file.string() + "-" + std::to_string(volume), input);
    }
    fs::remove(file);
  }
}

void commandLineSeeds(const fs::path& dir) {
  // The first character picks the volume: '0' S900, '1' S1000, '2' S3000 (its value modulo 3).
  const char* const lines[] = {
      "0", "1", "2",
      "0/L", "1/L", "2/L",
      "0SINE\nout.wav", "1SINE\nout.wav", "2SINE\nout.wav",
      "2S\nout.wav", "2/RS\nSINE\nout.raw", "0/Rs\nSINE\nout.raw",
      "2/L\nSINE\nout.wav", "2/L\nNONE\nout.wav",
      "0/W\nin.wav\nSINE", "1/W\nin.wav\nNEW ONE", "2/W\nin.wav\nNEW", "2/L\n/W\nin.wav\nSINE",
      "2/W\nmissing.wav\nNEW",
      "2/F\nNEW DISK", "2/F1\nS1000 DISK", "2/F9\nS900 DISK", "2/L\n/F\nLOGGED",
      "2B:\n/L", "2B:", "2A:\nSINE\nx.wav", "2b:\n/W\nin.wav\nON B",
      "2/?", "2--version", "2-h", "2--help", "2--check", "0--check", "2--check\nB:",
      "2-i\nimage.img\n/L", "2--image=a.img\nSINE\nb.wav", "2--image\nc.img", "2-i",
      "2--bogus", "2--\n/L", "2--\n--check",
      "2--root\n69\n/W\nin.wav\nNEW", "1--root=F#2\n--loop\n10-100\n/W\nin.wav\nNEW",
      "0--channel\nmix\n/W\nin.wav\nNEW", "2--stereo\nSINE\nout.wav", "2--loop\n5-1\n/W\nin.wav\nNEW",
      "2--json", "1--json\nSINE\nout.wav", "0--json\n--check", "2--extract\nout", "1--extract\n.\n/L",
      "0--force\n--extract\nout", "2--add\nin.wav", "1--add\n.\n--\n/L", "0--json\n--add\nin.wav\nin.wav",
      "2--format\ns1000\nNEW\n--add\nin.wav", "1--format\ns900\nNEW",
      "2--convert\nout.hfe", "1--convert\nout.img\n/W\nin.wav\nNEW", "0--convert\nout.dsk", "2--convert\nout.IMG\n/L",
      "1--delete\nSINE", "2--stereo\n--delete\nSINE", "0--delete\nSINE\nNONE", "2--rename\nSINE\nTONE",
      "1--json\n--rename\nSINE\nSINE", "0--label\nFUZZ LABEL\n--\n/L", "2--convert\nout.img\n--density\ndd",
      "2--show\nSINE", "1--show\nSI", "0--json\n--show\nSINE",
      "2--offset\n8", "0--offset\n1x", "1--offset\n4\n--extract\nout", "2--offset\n99999999999999999999",
  };
  int n = 0;
  for (const char* line : lines) {
    const std::string text(line);
    writeBytes((dir / ("line-" + std::to_string(n++))).string(),
               reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }
}

// The HFE image of a volume cut to its first `cylinders`, which its header then counts; version
// 3 by its signature alone (no cells of version 1 look like an opcode).
void writeHfeSeed(const fs::path& file, const std::vector<std::uint8_t>& image, Density density,
                  std::uint8_t cylinders, bool version3) {
  std::vector<std::uint8_t> hfe = encodeHfe(image, shapeOf(density));
  const std::size_t trackBlocks = (hfe[514] + 256u * hfe[515] + 511) / 512;
  hfe.resize((2 + cylinders * trackBlocks) * 512);
  hfe[9] = cylinders;
  if (version3) std::copy(kHfe3Signature.begin(), kHfe3Signature.end(), hfe.begin());
  writeBytes(file.string(), hfe);
}

void hfeSeeds(const fs::path& dir) {
  writeHfeSeed(dir / "s1000-hd", emptyVolume(VolumeKind::S1000, Density::High, "HFE"), Density::High, 1, false);
  writeHfeSeed(dir / "s3000-hd-v3", emptyVolume(VolumeKind::S3000, Density::High, "HFE"), Density::High, 1, true);
  writeHfeSeed(dir / "s3000-dd", emptyVolume(VolumeKind::S3000, Density::Double, "HFE"), Density::Double, 2, false);
  writeHfeSeed(dir / "s900-dd-v3", emptyVolume(VolumeKind::S900, Density::Double, "HFE"), Density::Double, 1, true);
}

}  // namespace

// A hard-disk input (fuzz::PiecedDisk): the disk's runs of bytes that are not zero, and the
// blank 8192-byte blocks at its end counted.
void hardDiskSeeds(const fs::path& dir, const fs::path& images) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const fs::directory_entry& e : fs::directory_iterator(images, error)) {
    if (e.is_regular_file(error)) files.push_back(e.path());
  }
  if (files.empty()) fail("no hard-disk images in " + images.string());
  std::sort(files.begin(), files.end());
  constexpr std::size_t kBlock = 8192;
  for (const fs::path& file : files) {
    const std::vector<std::uint8_t> disk = readBytes(file.string());
    if (disk.size() >= std::size_t{1} << 24) fail(file.string() + ": larger than the 16 MB a piece's offset reaches");
    std::size_t used = disk.size();
    while (used > 0 && disk[used - 1] == 0) --used;
    const std::size_t blocks = (disk.size() + kBlock - 1) / kBlock;
    const std::size_t blank = std::min<std::size_t>(blocks - (used + kBlock - 1) / kBlock, 0xFFFF);
    writeBytes((dir / file.stem()).string(),
               piecedDiskInput(std::span(disk).first(used), static_cast<std::uint16_t>(blank)));
  }
}

// A program input: the byte that picks the layout by the file's ending (.P9 S900, .P1 S1000,
// .P3 S3000), then the file.
void programSeeds(const fs::path& dir, const fs::path& programs) {
  std::error_code error;
  int found = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(programs, error)) {
    const std::string ending = e.path().extension().string();
    const std::uint8_t pick = ending == ".P9" ? 0 : ending == ".P1" ? 1 : ending == ".P3" ? 2 : 255;
    if (pick == 255 || !e.is_regular_file(error)) continue;
    std::vector<std::uint8_t> seed{pick};
    const std::vector<std::uint8_t> file = readBytes(e.path().string());
    seed.insert(seed.end(), file.begin(), file.end());
    writeBytes((dir / e.path().filename()).string(), seed);
    ++found;
  }
  if (found == 0) fail("no program files in " + programs.string());
}

// Instrument inputs: the byte that picks the reader (0 SFZ, 1 a Decent Sampler preset), then
// the text.
void instrumentSeeds(const fs::path& dir) {
  const std::pair<const char*, std::string> seeds[] = {
      {"sfz", std::string(1, '\0') +
                  "// a kit\r\n#define $TOP 127\r\n<control> default_path=samples\\\r\n<group> ampeg_release=0.5 "
                  "amp_veltrack=80\r\n<region> sample=lo.wav lokey=c2 hikey=59 pitch_keycenter=c4 tune=-5 volume=-6 "
                  "pan=-40\r\n<region> lokey=60 hikey=$TOP hivel=63 sample=soft.wav loop_mode=one_shot\r\n/* x */ "
                  "<region> sample=hi.wav lokey=60 hikey=$TOP lovel=64 loop_start=10 loop_end=90 cutoff=800 "
                  "fil_type=lpf_2p\r\n<effect> type=lpf\r\n#include \"more.sfz\"\r\n"},
      {"dspreset", std::string(1, '\1') +
                       "<?xml version=\"1.0\"?>\n<!-- two -->\n<DecentSampler><groups volume=\"-6dB\" release=\"0.5\">"
                       "<group groupTuning=\"1\"><effects><effect type=\"lowpass\" frequency=\"5000\"/></effects>"
                       "<sample path=\"a.wav\" rootNote=\"60\" loNote=\"0\" hiNote=\"63\" "
                       "tuning=\"-0.05\" pan=\"50\" loopStart=\"1\" loopEnd=\"9\"/><sample path=\"b&amp;c.wav\" "
                       "rootNote=\"64\" loNote=\"64\" hiNote=\"127\" loVel=\"0\" hiVel=\"63\" loopEnabled=\"false\"/>"
                       "</group></groups></DecentSampler>\n"},
  };
  for (const auto& [name, text] : seeds) writeBytes((dir / name).string(), std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Images that another tool wrote, as image inputs of their density in drive A.
void floppySeeds(const fs::path& dir, const fs::path& floppies) {
  std::error_code error;
  int found = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(floppies, error)) {
    if (!e.is_regular_file(error)) continue;
    const std::vector<std::uint8_t> image = readBytes(e.path().string());
    const Density density = image.size() == kDoubleDensityImageBytes ? Density::Double : Density::High;
    if (image.size() != imageBytes(density)) fail(e.path().string() + " is no floppy image");
    writeImageSeed(dir / ("floppy-" + e.path().stem().string()), image, density, false);
    ++found;
  }
  if (found == 0) fail("no floppy images in " + floppies.string());
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "usage: tovix-fuzz-seeds OUT [HARD_DISKS [PROGRAMS [FLOPPIES]]]\n");
    return 2;
  }
  const fs::path out(argv[1]);
  for (const char* target : {"image", "import", "command_line", "hfe", "hard_disk", "program", "instrument"}) {
    fs::create_directories(out / target);
  }
  instrumentSeeds(out / "instrument");
  if (argc >= 3) hardDiskSeeds(out / "hard_disk", argv[2]);
  if (argc >= 4) programSeeds(out / "program", argv[3]);
  if (argc == 5) floppySeeds(out / "image", argv[4]);
  TempFolder scratch("tovix-fuzz-seeds");
  imageSeeds(out / "image", scratch);
  importSeeds(out / "import");
  commandLineSeeds(out / "command_line");
  hfeSeeds(out / "hfe");
  return 0;
}
