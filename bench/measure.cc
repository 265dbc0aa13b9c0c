// Runs commands a number of times and prints what they took, from the outside:
//
//   tovix-measure RUNS COMMAND ARGS...
//     the median wall time in microseconds and the largest resident set of any run in kilobytes;
//   tovix-measure RUNS COMMAND ARGS... -- FLOOR ARGS...
//     the command against its floor, in pairs of runs (each pair in turns one first and the
//     other): the median, least and largest ratio of the pairs, the largest resident set of the
//     command and of the floor in kilobytes, and the median wall time of each in microseconds.
//
// One run of each goes first, unmeasured, so that every measured run finds the files cached.
// Plain C library calls only: the figure of a small program is not to carry this one's.
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMostRuns = 1000;

struct Run {
  double micros;
  long peakKb;
};

int removeOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// The folders FRESH names, removed with everything in them.
void removeFresh() {
  const char* fresh = std::getenv("FRESH");
  if (fresh == nullptr) return;
  char paths[4096];
  std::snprintf(paths, sizeof paths, "%s", fresh);
  for (char* path = std::strtok(paths, ":"); path != nullptr; path = std::strtok(nullptr, ":")) {
    nftw(path, removeOne, 16, FTW_DEPTH | FTW_PHYS);
  }
}

// The bytes a finished child read, from its entry in /proc, which stays until it is reaped.
long long bytesRead(pid_t child) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(child));
  std::FILE* io = std::fopen(path, "r");
  if (io == nullptr) return -1;
  long long bytes = -1;
  char line[128];
  while (std::fgets(line, sizeof line, io) != nullptr) {
    if (std::sscanf(line, "rchar: %lld", &bytes) == 1) break;
  }
  std::fclose(io);
  return bytes;
}

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// False when the command could not run or failed. `read`, when given, gets the bytes it read.
bool runOnce(char** argv, Run& run, long long* read = nullptr) {
  removeFresh();
  const double start = now();
  const pid_t child = fork();
  if (child == 0) {
    // What the command prints is left out of the figure.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  siginfo_t ended{};
  if (child < 0) return false;
  if (read != nullptr && waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) == 0) {
    *read = bytesRead(child);
  }
  if (wait4(child, &status, 0, &usage) < 0) return false;
  run.micros = now() - start;
  run.peakKb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "tovix-measure: %s failed\n", argv[0]);
    return false;
  }
  return true;
}

int byValue(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a);
  const double y = *static_cast<const double*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

double median(double* values, int count) {
  std::qsort(values, static_cast<std::size_t>(count), sizeof *values, byValue);
  return count % 2 == 1 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tovix-measure RUNS COMMAND ARGS... [-- FLOOR ARGS...]\n"
                         "       tovix-measure --bytes-read COMMAND ARGS...\n");
    return 2;
  }
  if (std::strcmp(argv[1], "--bytes-read") == 0) {
    Run run{};
    long long read = -1;
    if (!runOnce(argv + 2, run, &read) || read < 0) return 1;
    std::printf("%lld\n", read);
    return 0;
  }
  int runs = std::atoi(argv[1]);
  runs = runs < 1 ? 1 : runs > kMostRuns ? kMostRuns : runs;
  char** job = argv + 2;
  char** floor = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      argv[i] = nullptr;
      floor = argv + i + 1;
      break;
    }
  }
  if (floor != nullptr && floor[0] == nullptr) floor = nullptr;

  static double jobMicros[kMostRuns];
  static double floorMicros[kMostRuns];
  static double ratios[kMostRuns];
  long jobPeak = 0;
  long floorPeak = 0;
  Run run{};
  if (!runOnce(job, run) || (floor != nullptr && !runOnce(floor, run))) return 1;
  for (int i = 0; i < runs; ++i) {
    Run a{};
    Run b{};
    // In turns the floor first, so that neither side always finds the other's leftovers.
    const bool floorFirst = floor != nullptr && i % 2 == 1;
    if (floorFirst && !runOnce(floor, b)) return 1;
    if (!runOnce(job, a)) return 1;
    if (floor != nullptr && !floorFirst && !runOnce(floor, b)) return 1;
    jobMicros[i] = a.micros;
    jobPeak = a.peakKb > jobPeak ? a.peakKb : jobPeak;
    if (floor == nullptr) continue;
    floorMicros[i] = b.micros;
    floorPeak = b.peakKb > floorPeak ? b.peakKb : floorPeak;
    ratios[i] = a.micros / b.micros;
  }
  if (floor == nullptr) {
    std::printf("%.0f %ld\n", median(jobMicros, runs), jobPeak);
    return 0;
  }
  const double ratio = median(ratios, runs);  // sorts them: least first
  std::printf("%.3f %.3f %.3f %ld %ld %.0f %.0f\n", ratio, ratios[0], ratios[runs - 1], jobPeak, floorPeak,
              median(jobMicros, runs), median(floorMicros, runs));
  return 0;
}
