// Runs a command a number of times and prints its median wall time in microseconds and the
// largest resident set of any run in kilobytes:  tovix-measure RUNS COMMAND ARGS...
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tovix-measure RUNS COMMAND ARGS...\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  std::vector<long> micros;
  long peak = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      // What the command prints is not part of the figure.
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, STDOUT_FILENO);
      execvp(argv[2], argv + 2);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) < 0) return 1;
    const auto stop = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration_cast<std::chrono::microseconds>(stop - start).count());
    peak = std::max(peak, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "tovix-measure: %s failed\n", argv[2]);
      return 1;
    }
  }
  std::sort(micros.begin(), micros.end());
  std::printf("%ld %ld\n", micros[micros.size() / 2], peak);
  return 0;
}
