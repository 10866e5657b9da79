// Evaluates the two-layer example through the installed library and prints
// the apparent resistivity at AB/2 = 1, 10, 100, 1000 and 7500.
#include <array>
#include <cstdio>

#include <vescurve/model.h>

int main() {
  vescurve::ym10();
  const std::array<float, 2> rho = {10.0f, 100.0f};
  const std::array<float, 1> thk = {10.0f};
  const std::array<float, 5> ab = {1.0f, 10.0f, 100.0f, 1000.0f, 7500.0f};
  std::array<float, 5> rhoa{};
  vescurve::appres(rho, thk, ab, rhoa, -1);
  for (float r : rhoa) std::printf("%.5f\n", static_cast<double>(r));
}
