// The joint fit of chargeability in its constrained and profile modes,
// measured: what it costs beside the resistivity fit of the same readings,
// and how well it recovers synthetic truths with stated noise.  A
// measurement, not a test.
//   ip_modes [DRAWS [SEED]] [EXAMPLE.dat ...]
// Soundings: a clay (80 mV/V) under a cover over a basement, 3% noise in
// rhoa and 1 mV/V in m_a, fitted free, with m1 held at its truth and m2 and
// rho2 bounded; profiles: 10 stations over a clay whose m rises from 60 to
// 150 mV/V, the same noise, fitted tied (lateral 5) and alone (0).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "vescurve/chargeability.h"
#include "vescurve/joint.h"
#include "ip_sounding.h"

namespace {

using namespace vescurve;
using clock_type = std::chrono::steady_clock;

// The true layer resistivities, shared by the soundings and the profiles, which differ only in
// their m. An m is a fraction inside this program, so ma_noise = 0.001 is the 1 mV/V that the
// tables report.
const std::vector<double> rho = {100, 15, 400};
constexpr double rho_noise = 0.03, ma_noise = 0.001;

// Each call advances g, so the data depend on the seed and on how many draws came before. Changing
// the draw count of one section changes the data of the later ones, even at the same seed.
std::vector<reading> draw(std::mt19937_64& g, const std::vector<double>& thk, const std::vector<double>& m) {
  return ip_sounding(rho, thk, m, rho_noise, ma_noise, g);
}

// Works on its own copy, taken by value, and leaves rhoa and its error alone, so the resistivity
// fit sees exactly the noise that the joint fit saw.
std::vector<reading> resistivity_of(std::vector<reading> d) {
  for (auto& r : d) r.ma = 0, r.ma_error = 0;
  return d;
}

// Runs f once and returns the wall-clock seconds it took on a steady clock. Callers bring a result
// out by assigning to a captured variable, so that assignment is timed too.
template <class F>
double seconds(F&& f) {
  const auto t = clock_type::now();
  f();
  return std::chrono::duration<double>(clock_type::now() - t).count();
}

// The clay's true m at station s, as a fraction: 0.06 at s = 0 and 0.06 + 0.09 = 0.15 at s = 9.
double truth_m2(std::size_t s) { return 0.06 + 0.01 * static_cast<double>(s); }

// One line of 10 stations, x = 0 to 180 in steps of 20, with the same thicknesses throughout; only
// the second layer's m changes along it. Each reading gets its 1-based position as its line
// number, which keeps st.lines as long as st.readings.
survey line_draw(std::mt19937_64& g) {
  survey sv;
  for (std::size_t s = 0; s < 10; ++s) {
    station st;
    st.name = std::to_string(s);
    st.x = 20.0 * static_cast<double>(s);
    st.readings = draw(g, {6, 14}, {0.005, truth_m2(s), 0.01});
    for (std::size_t i = 0; i < st.readings.size(); ++i) st.lines.push_back(i + 1);
    sv.stations.push_back(std::move(st));
  }
  return sv;
}

}  // namespace

int main(int argc, char** argv) {
  int draws = 100;
  unsigned long long seed = 1;
  std::vector<std::string> examples;
  // number counts only the arguments that are not .dat files, so files may stand anywhere: "a.dat
  // 50 7" still gives 50 draws and seed 7.
  for (int a = 1, number = 0; a < argc; ++a) {
    const std::string s = argv[a];
    if (s.ends_with(".dat")) examples.push_back(s);
    else if (number++ == 0) draws = std::atoi(argv[a]);
    else seed = std::strtoull(argv[a], nullptr, 10);
  }
  std::mt19937_64 g(seed);

  // ---- Soundings: free, constrained, resistivity alone.
  const std::vector<double> m = {0.005, 0.08, 0.01};
  invert_options free3, held3;
  free3.layers = held3.layers = 3;
  // Constraints on m are in mV/V, unlike the fractions in m: 5.0 here holds m1 at m[0] = 0.005.
  // The bounds enclose the truths, 80 mV/V for m2 and 15 for rho2.
  held3.constraints = {{"m1", {5.0, {}, {}, {}}}, {"m2", {{}, 0.0, 300.0, {}}}, {"rho2", {{}, 5.0, 50.0, {}}}};
  // held and err2 grow only with successful fits, so they are divided by fitted; time includes
  // failed fits and is divided by the number of draws.
  struct tally {
    int fitted = 0, held[3] = {0, 0, 0};
    double err2[3] = {0, 0, 0}, time = 0;
  } t_free, t_held;
  double t_rhoa = 0;
  for (int k = 0; k < draws; ++k) {
    const auto data = draw(g, {6, 14}, m);
    // Both fits get the same noisy readings, so their rows differ by the constraints and not by
    // the luck of the draw.
    for (auto* t : {&t_free, &t_held}) {
      // A placeholder that the timed lambda overwrites; r has to outlive the lambda to be read
      // below.
      expected<joint_result> r = fault("not run");
      t->time += seconds([&] { r = invert_with_chargeability(data, t == &t_free ? free3 : held3); });
      if (!r) continue;
      ++t->fitted;
      for (std::size_t l = 0; l < 3; ++l) {
        t->held[l] += r->chargeability_interval[l].low <= m[l] && m[l] <= r->chargeability_interval[l].high;
        t->err2[l] += (r->chargeability[l] - m[l]) * (r->chargeability[l] - m[l]);
      }
    }
    const auto dc = resistivity_of(data);
    t_rhoa += seconds([&] { (void)invert(dc, free3); });
  }
  std::printf("soundings: %d draws (seed %llu), 3%% in rhoa and 1 mV/V in m_a, 21 readings, 3 layers\n", draws, seed);
  std::printf("| fit | fitted | mean time (ms) | x resistivity fit | m1 held / rms err | m2 held / rms err | m3 held / rms err |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  std::printf("| resistivity alone | %d | %.2f | 1 | | | |\n", draws, 1e3 * t_rhoa / draws);
  for (const auto* t : {&t_free, &t_held}) {
    std::printf("| %s | %d | %.2f | %.2f |", t == &t_free ? "joint, free" : "joint, m1=5 held, m2 0:300, rho2 5:50 bounded",
                t->fitted, 1e3 * t->time / draws, t->time / t_rhoa);
    // err2 sums squared fractions, so 1e3 turns the root into mV/V: a sum of 0.0004 over 100 fits
    // gives sqrt(4e-6) = 0.002, printed as 2.00.
    for (std::size_t l = 0; l < 3; ++l)
      std::printf(" %.1f%% / %.2f mV/V |", 100.0 * t->held[l] / t->fitted, 1e3 * std::sqrt(t->err2[l] / t->fitted));
    std::printf("\n");
  }

  // ---- Equivalence ranges: how often m's hold the truth, and the cost
  // beside the resistivity fit's ranges (with its sampler's cross-check).
  {
    // A tenth of the draws, but at least one: 100 gives 10, and 5 gives 1 rather than 0, which
    // keeps the averages below defined.
    const int few = std::max(1, draws / 10);
    invert_options e3 = free3;
    e3.equivalence = 0;
    int in[3] = {0, 0, 0};
    double te = 0, tr = 0;
    for (int k = 0; k < few; ++k) {
      const auto data = draw(g, {6, 14}, m);
      expected<joint_result> r = fault("not run");
      te += seconds([&] { r = invert_with_chargeability(data, e3); });
      const auto dc = resistivity_of(data);
      tr += seconds([&] { (void)invert(dc, e3); });
      if (!r) continue;
      for (std::size_t l = 0; l < 3; ++l) in[l] += r->chargeability_range[l].range.low <= m[l] && m[l] <= r->chargeability_range[l].range.high;
    }
    std::printf("\nequivalence ranges: %d draws; m's range holds the truth: m1 %d, m2 %d, m3 %d; %.0f ms a fit, %.2fx the "
                "resistivity fit's ranges (%.0f ms, with its sampled check)\n",
                few, in[0], in[1], in[2], 1e3 * te / few, te / tr, 1e3 * tr / few);
  }

  // ---- Profiles: tied and alone, and the resistivity profile's cost.
  const int lines = std::max(1, draws / 5);
  double t_joint = 0, t_dc = 0, err_tied = 0, err_alone = 0;
  int held_tied = 0, held_alone = 0, cells = 0, failed = 0;
  for (int k = 0; k < lines; ++k) {
    const survey sv = line_draw(g);
    // Copying the whole survey keeps names, positions and line numbers, so the two timed profile
    // fits differ only in the chargeability readings.
    survey dc = sv;
    for (auto& st : dc.stations) st.readings = resistivity_of(st.readings);
    // tied keeps the default lateral, which the table below labels as 5; if that default changes,
    // the label must follow.
    profile_options tied, alone;
    alone.lateral = 0;
    expected<joint_profile_result> a = fault("not run"), b = fault("not run");
    t_joint += seconds([&] { a = invert_profile_with_chargeability(sv, tied); });
    t_dc += seconds([&] { (void)invert_profile(dc, tied); });
    // Fitted outside the timer: the cost ratio compares only the tied joint profile with the tied
    // resistivity profile.
    b = invert_profile_with_chargeability(sv, alone);
    // A line counts for neither row unless both fits succeed, so the two errors are taken over the
    // same cells. Its time stays in the totals.
    if (!a || !b) {
      ++failed;
      continue;
    }
    // The count must match the stations made by line_draw. Index 1 is the second layer, the one
    // whose truth varies; 20 lines without a failure give 200 cells.
    for (std::size_t s = 0; s < 10; ++s) {
      const double t = truth_m2(s);
      const auto& x = a->stations[s];
      const auto& y = b->stations[s];
      err_tied += (x.chargeability[1] - t) * (x.chargeability[1] - t);
      err_alone += (y.chargeability[1] - t) * (y.chargeability[1] - t);
      held_tied += x.chargeability_interval[1].low <= t && t <= x.chargeability_interval[1].high;
      held_alone += y.chargeability_interval[1].low <= t && t <= y.chargeability_interval[1].high;
      ++cells;
    }
  }
  std::printf("\nprofiles: %d lines of 10 stations (m2 60 .. 150 mV/V), the same noise; %d failed\n", lines, failed);
  std::printf("| profile | m2 rms err (mV/V) | m2 68%% interval holds it |\n|---|---|---|\n");
  std::printf("| joint, lateral 5 | %.2f | %.1f%% of %d |\n", 1e3 * std::sqrt(err_tied / cells), 100.0 * held_tied / cells, cells);
  std::printf("| joint, lateral 0 | %.2f | %.1f%% of %d |\n", 1e3 * std::sqrt(err_alone / cells), 100.0 * held_alone / cells, cells);
  std::printf("joint profile %.1f ms, resistivity profile %.1f ms a line: %.2fx\n", 1e3 * t_joint / lines, 1e3 * t_dc / lines,
              t_joint / t_dc);

  // ---- The examples: free and with m1 held, against resistivity alone.
  for (const auto& path : examples) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that does not parse is reported and passed over, so the remaining examples still run.
    const auto d = parse_data(text.str(), default_error);
    if (!d) {
      std::printf("%s: %s\n", path.c_str(), d.failure().what.c_str());
      continue;
    }
    // A count of 0 leaves the number of layers to the fit, shown as "auto" in the output.
    for (const int layers : {3, 0}) {
      invert_options o;
      o.layers = layers;
      // Copied after layers is set, so the constrained fit runs under the same layer setting as
      // the free one.
      invert_options h = o;
      h.constraints = {{"m1", {10.0, {}, {}, {}}}, {"m2", {{}, 0.0, 500.0, {}}}};
      double tj = 0, th = 0, tr = 0;
      const int runs = 10;
      const auto dc = resistivity_of(d->readings);
      // Every run repeats the same fits on the same readings, with nothing drawn from g, so
      // averaging over 10 only steadies the timings.
      for (int k = 0; k < runs; ++k) {
        tj += seconds([&] { (void)invert_with_chargeability(d->readings, o); });
        th += seconds([&] { (void)invert_with_chargeability(d->readings, h); });
        tr += seconds([&] { (void)invert(dc, o); });
      }
      std::printf("%s, layers %s: resistivity %.2f ms, joint %.2f ms (%.2fx), joint with m1=10 held and m2 0:500 %.2f ms (%.2fx)\n",
                  path.c_str(), layers ? "3" : "auto", 1e3 * tr / runs, 1e3 * tj / runs, tj / tr, 1e3 * th / runs, th / tr);
    }
  }
  return 0;
}
