// The depth of investigation's thresholds, calibrated on noisy synthetics
// (figures, not a test).
//
//   doi_calibration [COVERS [THREADS [ARRAY]]]   (defaults 48, 4, schlumberger)
//
// COVERS random covers of 1 to 3 layers, each over a resistive and over a
// conductive basement (ten times and a tenth of the deepest cover layer's
// resistivity): 2- to 4-layer earths, their ideal Schlumberger curves from
// AB/2 = 1 m to a longest AB/2 of 100 to 1000 m, times 3% log-normal noise
// stated as the error, fitted as the program fits them (the automatic
// count).  Another array takes a at the same spacings (n = 3 for the dipole
// arrays), by the general model.  A training set (seed 1) and a check set (seed 2) of as many.
//
// The truth of each: the shallowest depth below which the fitted earth and
// one whose resistivity below that depth is twice or half as large give
// chi2s (against the stated errors) within 1 of each other, at every depth
// below it, on a log grid 1% apart to 100 times the longest spacing; for the
// possible depth, ten times or a tenth.  The change of chi2 is the mean of
// the two alternatives' (twice and half): each one's alone holds a term
// linear in ln f, the fit's residuals against the change, of either sign,
// which says how far the fitted earth is from the best of its thin-layer
// copies (a layer the automatic count left out shows as a change of 2 some
// thousand metres down), not how well the data tell the two apart; the
// mean keeps the rest.  The depths are also counted against the truth by
// each alternative's change alone.  A threshold puts the depth within 25% of the truth where the
// cumulated sensitivity at 1.25 and 0.75 times the truth brackets it; the
// threshold that does for the most training soundings is the calibrated one.
// Printed: the thresholds, how often each set's depths lie within 25% of the
// truth at those thresholds and at the library's, how often a quarter of the
// longest AB/2 does, and how often each orders a cover's two basements as
// the truth does.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "vescurve/inversion.h"
#include "vescurve/model.h"
#include "noisy_sounding.h"

namespace {

using namespace vescurve;

constexpr double noise = 0.03;

struct sounding {
  std::vector<float> rho, thk;
  std::size_t count = 0;  // spacings from 1 m
  bool conductive = false;
};

struct outcome {
  bool fitted = false;
  double longest = 0;
  double truth2 = 0, truth10 = 0;  // the truths for a factor of 2 and of 10
  double each2 = 0;                // for 2, by each alternative's change alone
  cumulated_sensitivity c;
  depth_of_investigation doi;
};

// Both basements of COVERS random covers.
std::vector<sounding> draw(std::size_t covers, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  const auto log_between = [&](double a, double b) { return a * std::pow(b / a, u(rng)); };
  std::vector<sounding> out;
  for (std::size_t i = 0; i < covers; ++i) {
    sounding s;
    const int cover = 1 + static_cast<int>(u(rng) * 3);  // 1 .. 3 layers above the basement
    double z = log_between(1.5, 15);
    double above = 0;
    for (int k = 0; k < cover; ++k) {
      s.rho.push_back(static_cast<float>(log_between(5, 1000)));
      s.thk.push_back(static_cast<float>(z - above));
      above = z;
      z *= log_between(2.5, 6);
    }
    s.count = 17 + static_cast<std::size_t>(u(rng) * 9);  // the longest AB/2 100 .. 1000 m
    s.count = std::min<std::size_t>(s.count, 25);
    const float last = s.rho.back();
    sounding r = s, c = s;
    r.rho.push_back(std::min(last * 10.0f, 1e5f));
    c.rho.push_back(std::max(last / 10.0f, 0.1f));
    c.conductive = true;
    out.push_back(r);
    out.push_back(c);
  }
  return out;
}

double chi2_of(const std::vector<reading>& d, array_kind a, const std::vector<float>& rho, const std::vector<float>& thk) {
  std::vector<placement> at;
  for (const auto& x : d) at.push_back(x.where());
  const std::vector<double> rd(rho.begin(), rho.end()), td(thk.begin(), thk.end());
  std::vector<double> rhoa(d.size());
  apparent_resistivity_curve(a, at, rd, td, rhoa);
  double s = 0;
  for (std::size_t i = 0; i < d.size(); ++i) {
    const double r = (std::log(rhoa[i]) - std::log(d[i].rhoa)) / d[i].error;
    s += r * r;
  }
  return s;
}

// The fitted earth with the resistivity below depth z times f.
void scaled_below(const inversion_result& r, double z, double f, std::vector<float>& rho, std::vector<float>& thk) {
  rho.clear();
  thk.clear();
  double top = 0;
  for (std::size_t k = 0; k < r.layers.size(); ++k) {
    const bool last = k + 1 == r.layers.size();
    const double bottom = last ? INFINITY : top + r.layers[k].thk;
    const double v = r.layers[k].rho;
    if (bottom <= z) {
      rho.push_back(static_cast<float>(v));
      thk.push_back(static_cast<float>(r.layers[k].thk));
    } else if (top >= z) {
      rho.push_back(static_cast<float>(v * f));
      if (!last) thk.push_back(static_cast<float>(r.layers[k].thk));
    } else {
      rho.push_back(static_cast<float>(v));
      thk.push_back(static_cast<float>(z - top));
      rho.push_back(static_cast<float>(v * f));
      if (!last) thk.push_back(static_cast<float>(bottom - z));
    }
    top = bottom;
  }
}

// The shallowest grid depth below which every depth's mean change of chi2
// for the factors f and 1 / f is under 1 (each: each one's change).
double truth_of(const std::vector<reading>& d, array_kind a, const inversion_result& r, double longest, double f,
                bool each = false) {
  const double chi2 = chi2_of(d, a, r.rho, r.thk);
  std::vector<float> rho, thk;
  double deepest_seen = 0;
  for (double z = longest / 100; z < longest * 100; z *= 1.01) {
    double mean = 0;
    for (const double g : {f, 1 / f}) {
      scaled_below(r, z, g, rho, thk);
      const double change = chi2_of(d, a, rho, thk) - chi2;
      mean += change / 2;
      if (each && std::abs(change) >= 1) deepest_seen = z * 1.01;
    }
    if (!each && mean >= 1) deepest_seen = z * 1.01;
  }
  return deepest_seen;
}

// The cumulated sensitivity at any depth, as depth_at reads it.
double cumulated_at(const cumulated_sensitivity& c, double z) {
  const std::size_t m = c.depth.size();
  if (z >= c.depth[m - 1]) return c.cumulated[m - 1];
  std::size_t k = 0;
  while (k + 1 < m && c.depth[k + 1] <= z) ++k;
  const double f = (z - c.depth[k]) / (c.depth[k + 1] - c.depth[k]);
  return c.cumulated[k] + f * (c.cumulated[k + 1] - c.cumulated[k]);
}

// Readings of the array at the spacings from 1 m: Schlumberger's ideal ones
// by the 70-point path, any other's by the general model; 3% noise.
std::vector<reading> readings_of(const sounding& s, array_kind a, std::mt19937_64& rng) {
  if (a == array_kind::schlumberger) {
    std::vector<reading> d = noisy_sounding(s.rho, s.thk, noise, rng);
    d.resize(s.count);
    return d;
  }
  std::vector<reading> d;
  std::vector<placement> at;
  for (std::size_t i = 0; i < s.count; ++i) {
    const double second = a == array_kind::dipole_dipole || a == array_kind::pole_dipole ? 3 : 0;
    d.push_back({spacings[i], 0, noise, second});
    at.push_back(d.back().where());
  }
  const std::vector<double> rd(s.rho.begin(), s.rho.end()), td(s.thk.begin(), s.thk.end());
  std::vector<double> v(d.size());
  apparent_resistivity_curve(a, at, rd, td, v);
  std::normal_distribution<double> g;
  for (std::size_t i = 0; i < d.size(); ++i) d[i].rhoa = v[i] * std::exp(noise * g(rng));
  return d;
}

std::vector<outcome> run(const std::vector<sounding>& set, unsigned seed, unsigned threads, array_kind a) {
  std::vector<outcome> out(set.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next++) < set.size();) {
      const sounding& s = set[i];
      std::mt19937_64 rng(seed * 100003u + i);
      const std::vector<reading> d = readings_of(s, a, rng);
      invert_options o;
      o.array = a;
      const auto r = invert(d, o);
      if (!r) continue;
      outcome& x = out[i];
      x.fitted = true;
      x.longest = d.back().spacing;
      x.truth2 = truth_of(d, a, *r, x.longest, 2);
      x.truth10 = truth_of(d, a, *r, x.longest, 10);
      x.each2 = truth_of(d, a, *r, x.longest, 2, true);
      earth e;
      for (const auto& l : r->layers) e.rho.push_back(l.rho);
      for (std::size_t k = 0; k + 1 < r->layers.size(); ++k) e.thk.push_back(r->layers[k].thk);
      x.c = *sensitivity(a, d, e, r->noise_scale);
      x.doi = r->doi;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  return out;
}

bool within(double v, double truth) { return truth > 0 && std::abs(v / truth - 1) <= 0.25; }

// The threshold within most soundings' brackets [C(1.25 T), C(0.75 T)]:
// the middle (in log) of the best run of brackets' overlap.
double calibrate(const std::vector<outcome>& set, bool possible) {
  std::vector<std::pair<double, int>> ends;
  for (const auto& x : set) {
    if (!x.fitted) continue;
    const double t = possible ? x.truth10 : x.truth2;
    if (!(t > 0)) continue;
    ends.push_back({cumulated_at(x.c, 1.25 * t), +1});
    ends.push_back({cumulated_at(x.c, 0.75 * t), -1});
  }
  std::sort(ends.begin(), ends.end(), [](auto a, auto b) { return a.first < b.first || (a.first == b.first && a.second > b.second); });
  int depth = 0, best = -1;
  double lo = 0, hi = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    depth += ends[i].second;
    if (depth > best && i + 1 < ends.size()) best = depth, lo = ends[i].first, hi = ends[i + 1].first;
  }
  return std::sqrt(lo * hi);
}

struct figures {
  int cases = 0, likely = 0, each = 0, possible = 0, quarter = 0, quarter10 = 0, pairs = 0, ordered = 0, truth_ordered = 0, agreed = 0, distinct = 0, distinct_agreed = 0;
  double least_ratio = INFINITY, most_ratio = 0;
};

figures tally(const std::vector<outcome>& set, double t2, double t10) {
  figures f;
  for (std::size_t i = 0; i < set.size(); ++i) {
    const outcome& x = set[i];
    if (!x.fitted) continue;
    ++f.cases;
    f.likely += within(depth_at(x.c, t2), x.truth2);
    f.each += within(depth_at(x.c, t2), x.each2);
    f.possible += within(depth_at(x.c, t10), x.truth10);
    f.quarter += within(x.longest / 4, x.truth2);
    f.quarter10 += within(x.longest / 4, x.truth10);
    f.least_ratio = std::min(f.least_ratio, x.truth2 / x.longest);
    f.most_ratio = std::max(f.most_ratio, x.truth2 / x.longest);
    if (i % 2 == 1 && set[i - 1].fitted) {
      const outcome& r = set[i - 1];
      ++f.pairs;
      f.ordered += depth_at(x.c, t2) > depth_at(r.c, t2);
      f.truth_ordered += x.truth2 > r.truth2;
      f.agreed += (depth_at(x.c, t2) > depth_at(r.c, t2)) == (x.truth2 > r.truth2);
      if (std::abs(std::log(x.truth2 / r.truth2)) > std::log(1.25)) {
        ++f.distinct;
        f.distinct_agreed += (depth_at(x.c, t2) > depth_at(r.c, t2)) == (x.truth2 > r.truth2);
      }
      if (std::getenv("DOI_PAIRS"))
        std::printf("    pair %zu: longest %g, truth %.4g / %.4g, likely %.4g / %.4g (resistive / conductive)\n", i / 2,
                    x.longest, r.truth2, x.truth2, depth_at(r.c, t2), depth_at(x.c, t2));
    }
  }
  return f;
}

void print(const char* name, const figures& f, double t2, double t10) {
  std::printf("  %s at %.3g / %.3g: likely within 25%% in %d of %d (of each alternative's truth: %d), possible in %d of %d; a quarter of the longest AB/2 "
              "in %d (of the possible truth: %d); conductive basement deeper in %d of %d pairs (the truth: %d; ordered as the truth in %d, and in %d of the %d "
              "whose truths differ by more than 25%%); truth / longest AB/2 from %.2f to %.2f\n",
              name, t2, t10, f.likely, f.cases, f.each, f.possible, f.cases, f.quarter, f.quarter10, f.ordered, f.pairs,
              f.truth_ordered, f.agreed, f.distinct_agreed, f.distinct, f.least_ratio, f.most_ratio);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t covers = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 48;
  const unsigned threads = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 4;
  const auto array = argc > 3 ? array_named(argv[3]) : array_kind::schlumberger;
  if (!array) {
    std::fprintf(stderr, "doi_calibration: the array is %s\n", array_name_list().c_str());
    return 2;
  }
  const auto training = run(draw(covers, 1), 1, threads, *array);
  const auto check = run(draw(covers, 2), 2, threads, *array);
  const double t2 = calibrate(training, false), t10 = calibrate(training, true);
  std::printf("%s: calibrated on %zu soundings (%zu covers, seed 1), checked on %zu (seed 2)\n", array_name(*array),
              training.size(), covers, check.size());
  std::printf("thresholds: likely %.3g, possible %.3g (the library's: %.3g, %.3g)\n", t2, t10, thresholds_of(*array).likely,
              thresholds_of(*array).possible);
  print("training, calibrated", tally(training, t2, t10), t2, t10);
  print("check, calibrated   ", tally(check, t2, t10), t2, t10);
  print("training, library   ", tally(training, thresholds_of(*array).likely, thresholds_of(*array).possible), thresholds_of(*array).likely,
        thresholds_of(*array).possible);
  print("check, library      ", tally(check, thresholds_of(*array).likely, thresholds_of(*array).possible), thresholds_of(*array).likely,
        thresholds_of(*array).possible);
  return 0;
}
