// The single sounding's picture places readings by their own electrodes at
// their median depth of investigation, not at their reach.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "plot.h"
#include "vescurve/arrays.h"
#include "vescurve/inversion.h"

using namespace vescurve;

namespace {

// The first column of each line of a plot's data file.
std::vector<double> first_column(const std::string& text) {
  std::vector<double> x;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) x.push_back(std::stod(line));
  return x;
}

}  // namespace

TEST(PlotInputs, ReadingsByTheirElectrodesStandAtTheirMedianDepth) {
  // Dipole-dipole and Wenner-Schlumberger about one midpoint: readings of
  // one reach (and so one spacing) but of different depths.
  std::vector<electrodes> at;
  for (int n = 1; n <= 5; ++n) at.push_back({-(n + 2.0), -double(n), double(n), n + 2.0});
  for (int n = 1; n <= 6; ++n) at.push_back({-(2.0 * n + 1), 2.0 * n + 1, -1, 1});
  const double rho[] = {100, 20, 300}, thk[] = {2, 4};
  std::vector<reading> data;
  for (const auto& e : at) {
    reading r;
    r.rhoa = apparent_resistivity_filter(rho, thk, e);
    r.error = 0.03;
    r.spacing = electrodes_reach(e);
    r.at = e;
    data.push_back(r);
  }
  invert_options o;
  o.layers = 3;
  const auto fit = invert(data, o);
  ASSERT_TRUE(fit.ok()) << fit.failure().what;
  ASSERT_TRUE(placed_sounding(data));
  const auto f = plot_inputs(data, *fit, true, "/tmp/d", "m");
  const auto x = first_column(f.data);
  ASSERT_EQ(x.size(), data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(x[i], median_investigation_depth(at[i])) << i;
    EXPECT_NE(x[i], data[i].spacing) << i;
  }
  // The fitted curve at the same places, in order of depth.
  const auto c = first_column(f.curve);
  ASSERT_EQ(c.size(), data.size());
  for (std::size_t i = 1; i < c.size(); ++i) EXPECT_LE(c[i - 1], c[i]);
  EXPECT_NE(f.script.find("set xlabel 'median depth of investigation (m)'"), std::string::npos);
  // A sounding by spacings keeps them.
  std::vector<reading> plain;
  for (const double ab2 : {1.0, 2.0, 4.0, 8.0, 16.0, 32.0}) {
    reading r;
    r.spacing = ab2;
    r.rhoa = 100;
    r.error = 0.03;
    plain.push_back(r);
  }
  o.layers = 1;
  const auto flat = invert(plain, o);
  ASSERT_TRUE(flat.ok());
  EXPECT_FALSE(placed_sounding(plain));
  EXPECT_EQ(first_column(plot_inputs(plain, *flat, true, "/tmp/d", "m").data), (std::vector<double>{1, 2, 4, 8, 16, 32}));
}
