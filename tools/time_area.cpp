// How long an areal inversion takes, and how its cost grows with the
// stations: grids of 4-layer soundings (18 Schlumberger spacings from 1 to
// 300 m, 3% noise, seed 1), the interfaces dipping gently across the grid,
// inverted with invert_area's defaults but 4 layers.  For each grid it
// prints the stations, edges, the triangulation's time, the whole
// inversion's, the time a station, the iterations and chi2/N.  Run it on
// one core (taskset -c 0 time_area).
//   time_area [NX NY]...   (default 25 10  25 20  40 25  50 40)
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "vescurve/area.h"
#include "vescurve/arrays.h"

namespace {

using namespace vescurve;

double uniform(std::uint32_t& s) { return (s = s * 1664525u + 1013904223u) / 4294967296.0; }

survey grid(int nx, int ny) {
  survey s;
  std::uint32_t seed = 1;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      station st;
      st.name = "S";
      st.name += std::to_string(i * ny + j);
      st.x = 20.0 * i;
      st.y = 20.0 * j;
      st.has_y = true;
      const double u = static_cast<double>(i) / nx, v = static_cast<double>(j) / ny;
      const double rho[] = {120, 30, 400, 10};
      const double thk[] = {2 + u, 6 + 3 * v, 20 + 10 * u * v};
      for (int k = 0; k < 18; ++k) {
        const double ab2 = std::pow(300.0, k / 17.0);
        const double clean = apparent_resistivity_filter(rho, thk, schlumberger(ab2, ab2 / 10));
        const double g = (uniform(seed) + uniform(seed) + uniform(seed) - 1.5) * 2;  // about unit variance
        st.readings.push_back({ab2, clean * (1 + 0.03 * g), 0.03, ab2 / 10});
        st.lines.push_back(st.readings.size());
      }
      s.stations.push_back(st);
    }
  return s;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<int, int>> sizes;
  for (int k = 1; k + 1 < argc; k += 2) sizes.emplace_back(std::atoi(argv[k]), std::atoi(argv[k + 1]));
  if (sizes.empty()) sizes = {{25, 10}, {25, 20}, {40, 25}, {50, 40}};
  std::printf("stations  edges  triangulation_s  inversion_s  ms_a_station  iterations  chi2/N\n");
  for (const auto& [nx, ny] : sizes) {
    const survey s = grid(nx, ny);
    std::vector<double> x, y;
    for (const auto& st : s.stations) x.push_back(st.x), y.push_back(st.y);
    auto t0 = std::chrono::steady_clock::now();
    const auto mesh = delaunay(x, y);
    const double tmesh = seconds_since(t0);
    profile_options o;
    o.layers = 4;
    t0 = std::chrono::steady_clock::now();
    const auto r = invert_area(s, o);
    const double t = seconds_since(t0);
    if (!mesh || !r) {
      std::fprintf(stderr, "time_area: %s\n", (!mesh ? mesh.failure() : r.failure()).what.c_str());
      return 2;
    }
    std::printf("%8zu  %5zu  %15.4f  %11.2f  %12.2f  %10d  %6.3f\n", s.stations.size(), mesh->edges.size(), tmesh, t,
                1e3 * t / static_cast<double>(s.stations.size()), r->fit.iterations,
                r->fit.chi2 / static_cast<double>(r->fit.n));
    std::fflush(stdout);
  }
  return 0;
}
