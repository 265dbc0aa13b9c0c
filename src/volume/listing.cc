#include "volume/listing.h"

#include <cstdint>
#include <string>

#include "base/text_format.h"

namespace tovix {
namespace {

const char* nameOf(const DirTable& slot) { return reinterpret_cast<const char*>(slot.name.data()); }

// A front end reads the log line by line: a line end among the bytes of an S900 name or type
// byte would make a line of its own, so it shows as '?' there.
char inLine(char c) { return c == '\n' || c == '\r' ? '?' : c; }

std::string inLine(const char* text) {
  std::string line(text);
  for (char& c : line) c = inLine(c);
  return line;
}

void listLogForm(const Volume& volume, Report& report) {
  report.log("[Disk]\n");
  report.log(format("type=%s\n", kindName(volume.type)));
  report.log(format("label=%s\n", reinterpret_cast<const char*>(volume.label.data())));
  report.log(format("free=%ld\n\n", static_cast<long>(volume.free)));
  report.log("[Contents]\n");
  for (const DirTable& slot : volume.entry) {
    if (slot.type == 0) continue;
    report.log(format("%c %7.0ld %s\n", inLine(static_cast<char>(slot.type)), static_cast<long>(slot.length),
                      inLine(nameOf(slot)).c_str()));
  }
}

void listScreenForm(const Volume& volume, int drv, Report& report) {
  const char letter = static_cast<char>('A' + drv);
  report.screen(format("\n Volume in drive %c is ", letter));
  report.screen(reinterpret_cast<const char*>(volume.label.data()));
  report.screen(format("\n Disk format is Akai %s", kindName(volume.type)));
  report.screen(format("\n Directory of %c: \n", letter));

  unsigned num = 0;
  std::int32_t tot = 0;
  for (const DirTable& slot : volume.entry) {
    if (slot.type == 0) continue;
    // Up to 16 files a line each; more go three to a line.
    if (num % 3 == 0 || volume.numtot < 17) report.screen("\n");
    report.screen(format("%s  %c%7.0ld    ", nameOf(slot), slot.type, static_cast<long>(slot.length)));
    ++num;
    tot += slot.length;
  }
  if (num != 0) {
    report.screen(format("\n      %3.0d file(s)   %8.0ld bytes\n", num, static_cast<long>(tot)));
    report.screen(format("                    %8.0ld bytes free\n", static_cast<long>(volume.free)));
  } else {
    report.screen("\nNo files found\n");
  }
}

}  // namespace

const char* kindName(int kind) {
  switch (kind) {
    case kS1000: return "S1000";
    case kS3000: return "S3000";
    default: return "S900";
  }
}

void listVolume(const Volume& volume, int drv, Report& report) {
  if (report.logForm()) {
    listLogForm(volume, report);
  } else {
    listScreenForm(volume, drv, report);
  }
}

}  // namespace tovix
