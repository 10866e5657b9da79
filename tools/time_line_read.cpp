// How long reading a line file takes: the file is read once into memory,
// then parsed RUNS times; prints the fastest and the median run.
//   time_line_read FILE [RUNS]   (a file from tools/make_line_file.py, say)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vescurve/formats.h"
#include "vescurve/line.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: time_line_read FILE [RUNS]\n", stderr);
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 11;
  const auto text = vescurve::read_file(argv[1], std::size_t{1} << 30);
  if (!text) {
    std::fprintf(stderr, "time_line_read: %s: %s\n", argv[1], text.failure().what.c_str());
    return 2;
  }
  std::vector<double> seconds;
  std::size_t readings = 0;
  for (int k = 0; k < std::max(runs, 1); ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto d = vescurve::read_line(*text);
    const auto t1 = std::chrono::steady_clock::now();
    if (!d) {
      std::fprintf(stderr, "time_line_read: %s:%zu: %s\n", argv[1], d.failure().line, d.failure().what.c_str());
      return 2;
    }
    readings = d->readings.size();
    seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%zu readings, %zu runs: fastest %.4f s, median %.4f s\n", readings, seconds.size(), seconds.front(),
              seconds[seconds.size() / 2]);
  return 0;
}
