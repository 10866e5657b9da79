// Writes docs/accuracy.md: the worst relative error of each path against the
// exact two-layer image series, for each array and contrast.
//   accuracy > docs/accuracy.md
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "image_series.h"
#include "named_arrays.h"
#include "vescurve/arrays.h"
#include "vescurve/model.h"

namespace {

using namespace vescurve;

// Two digits; below 1e-11 the digits are rounding noise that another compiler
// or C library may move, so the table says only that.
std::string two_digits(double v) {
  if (v < 1e-11) return "< 1e-11";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1e", v);
  return buf;
}

}  // namespace

int main() {
  const double h = 10;
  const double contrasts[] = {1e-3, 1e-2, 0.1, 10, 100, 1e3};
  std::printf("# Accuracy, measured\n\n");
  std::printf("Made by `tools/accuracy`; the test suite makes it again and fails if it changed.\n\n");
  std::printf("Worst relative error in apparent resistivity against the exact two-layer image\n"
              "series, rho_a = K dV / I with 2 pi V(r) / rho1 = 1/r + 2 sum k^n / sqrt(r^2 + (2 n h)^2),\n"
              "over spacings from h/100 to 1000 h, four a decade; rho1 = 100, h = 10.\n\n");
  struct path {
    const char* title;
    double (*rhoa)(std::span<const double>, std::span<const double>, const electrodes&);
  };
  const path paths[] = {{"The general model, fast path (a 181-point J0 filter)", apparent_resistivity_filter},
                        {"The general model, accurate path (quadrature between the zeros of J0)", apparent_resistivity_quadrature}};
  for (const auto& p : paths) {
    std::printf("## %s\n\n| array |", p.title);
    for (double c : contrasts) std::printf(" rho2/rho1 = %g |", c);
    std::printf("\n|---|");
    for (std::size_t i = 0; i < std::size(contrasts); ++i) std::printf("---|");
    std::printf("\n");
    for (const auto& a : measured_arrays) {
      std::printf("| %s |", a.name);
      for (double c : contrasts) {
        double worst = 0;
        for (double s = h / 100; s <= 1000 * h * 1.0001; s *= std::pow(10.0, 0.25)) {
          const std::vector<double> rho = {100, 100 * c}, thk = {h};
          worst = std::fmax(worst, std::fabs(p.rhoa(rho, thk, a.at(s)) / image_rhoa(100, 100 * c, h, a.at(s)) - 1));
        }
        std::printf(" %s |", two_digits(worst).c_str());
      }
      std::printf("\n");
    }
    std::printf("\n");
  }
  std::printf("## The sounding program's 70-point filter (ideal Schlumberger, its 32 spacings)\n\n"
              "Against the series with MN/2 = AB/2 / 10^4, which is the ideal array to within 1e-8.\n"
              "This is the filter's own error, which the result file's five decimals carry.\n\n|");
  for (double c : contrasts) std::printf(" rho2/rho1 = %g |", c);
  std::printf("\n|");
  for (std::size_t i = 0; i < std::size(contrasts); ++i) std::printf("---|");
  std::printf("\n|");
  for (double c : contrasts) {
    const std::vector<float> rho = {100, static_cast<float>(100 * c)}, thk = {10};
    std::vector<float> rhoa(spacings.size());
    appres(ym10_filter, rho, thk, spacings, rhoa);
    double worst = 0;
    for (std::size_t i = 0; i < rhoa.size(); ++i)
      worst = std::fmax(worst, std::fabs(rhoa[i] / image_rhoa(100, 100 * c, h, schlumberger(spacings[i], spacings[i] * 1e-4)) - 1));
    std::printf(" %s |", two_digits(worst).c_str());
  }
  std::printf("\n");
}
