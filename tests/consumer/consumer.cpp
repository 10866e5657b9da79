// Evaluates the two-layer example through the installed library and prints
// the apparent resistivity at AB/2 = 1, 10, 100, 1000 and 7500; then inverts
// the curve at the 32 spacings and prints the layers found.
#include <array>
#include <cstdio>
#include <vector>

#include <vescurve/inversion.h>
#include <vescurve/model.h>

int main() {
  const std::array<float, 2> rho = {10.0f, 100.0f};
  const std::array<float, 1> thk = {10.0f};
  const std::array<float, 5> ab = {1.0f, 10.0f, 100.0f, 1000.0f, 7500.0f};
  std::array<float, 5> rhoa{};
  vescurve::appres(vescurve::ym10_filter, rho, thk, ab, rhoa);
  for (float r : rhoa) std::printf("%.5f\n", static_cast<double>(r));

  std::array<float, vescurve::nab> curve{};
  vescurve::appres(vescurve::ym10_filter, rho, thk, vescurve::spacings, curve);
  std::vector<vescurve::reading> data;
  for (int i = 0; i < vescurve::nab; ++i) data.push_back({vescurve::spacings[i], curve[i], 0.03});
  vescurve::invert_options o;
  o.layers = 2;
  const auto r = vescurve::invert(data, o);
  std::printf("%.3f %.3f %.3f\n", r->layers[0].rho, r->layers[0].thk, r->layers[1].rho);
}
