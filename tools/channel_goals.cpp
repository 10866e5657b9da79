// The buried channel's goals (examples/channel-area.csv, made by
// tools/make_channel_area.py): the survey inverted tied (the defaults, 3
// layers) and each station alone (lateral 0); on each one's map of the
// depth to the basement (depth@2), the channel's axis along every row of
// stations, the node of the deepest basement on the map's row nearest it,
// against the true axis; and the RMS of ln(depth / true depth) of the
// basement over the stations, tied and alone, and their ratio.
//   channel_goals SURVEY TRUTH AXIS
// TRUTH and AXIS are make_channel_area.py --truth's and --axis's output.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vescurve/area.h"

namespace {

using namespace vescurve;

// A CSV's rows after its header, split at commas.
std::vector<std::vector<std::string>> rows_of(const char* path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string cell; std::getline(s, cell, ',');) f.push_back(cell);
    if (!f.empty()) rows.push_back(f);
  }
  return rows;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "channel_goals: %s\n", what.c_str());
  std::exit(2);
}

struct measured {
  double worst_axis = 0, rms = 0;
};

measured measure(const survey& s, double lateral, const std::map<std::string, double>& z2,
                 const std::vector<std::vector<std::string>>& axis, const char* label) {
  profile_options o;
  o.lateral = lateral;
  const auto r = invert_area(s, o);
  if (!r) fail(r.failure().what);
  const auto m = map_of(*r, {map_kind::depth, 0, 2});
  if (!m) fail(m.failure().what);
  measured out;
  double sum = 0;
  for (const auto& st : r->fit.stations) {
    const double e = std::log(st.fit.layers[2].depth / z2.at(st.name));
    sum += e * e;
  }
  out.rms = std::sqrt(sum / static_cast<double>(r->fit.stations.size()));
  std::printf("%s: chi2/N %.3f, RMS depth error %.1f%%\n  row y  true axis  map's axis  off\n", label,
              r->fit.chi2 / static_cast<double>(r->fit.n), 100 * out.rms);
  for (const auto& a : axis) {
    const double y = std::stod(a[0]), truth = std::stod(a[1]);
    const auto j = std::min(static_cast<std::size_t>(std::lround((y - m->y0) / m->step)), m->ny - 1);
    double deepest = -1, at = NAN;
    for (std::size_t i = 0; i < m->nx; ++i) {
      const double v = m->value[j * m->nx + i];
      if (std::isfinite(v) && v > deepest) deepest = v, at = m->x0 + static_cast<double>(i) * m->step;
    }
    const double off = std::fabs(at - truth);
    out.worst_axis = std::isfinite(off) ? std::max(out.worst_axis, off) : INFINITY;
    std::printf("  %5.0f  %9.1f  %10.1f  %4.1f\n", y, truth, at, off);
  }
  std::printf("  worst: %.1f m off the axis\n", out.worst_axis);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) fail("usage: channel_goals SURVEY TRUTH AXIS");
  const auto s = read_survey(argv[1], default_error);
  if (!s) fail(s.failure().what);
  std::map<std::string, double> z2;
  for (const auto& row : rows_of(argv[2])) z2[row[0]] = std::stod(row[4]);
  const auto axis = rows_of(argv[3]);
  const measured tied = measure(*s, default_lateral, z2, axis, "tied");
  const measured alone = measure(*s, 0, z2, axis, "alone");
  std::printf("RMS depth error tied / alone: %.3f (goal: at most 0.6); worst axis tied %.1f m, alone %.1f m "
              "(goal: within a spacing)\n",
              tied.rms / alone.rms, tied.worst_axis, alone.worst_axis);
  return 0;
}
