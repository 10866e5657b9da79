// Writes docs/accuracy.md: the worst relative error of each path against the
// exact two-layer image series, for each array and contrast; the fast path
// against the quadrature for more layers; the Jacobian's error.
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

using path = double (*)(std::span<const double>, std::span<const double>, const electrodes&);

// s from lo to hi, per_decade a decade, both ends included.
template <class F>
void over_spacings(double lo, double hi, int per_decade, F f) {
  const int steps = static_cast<int>(std::lround(std::log10(hi / lo) * per_decade));
  for (int i = 0; i <= steps; ++i) f(lo * std::pow(10.0, static_cast<double>(i) / per_decade));
}

const double contrasts[] = {1e-3, 1e-2, 0.1, 10, 100, 1e3};

void contrast_header() {
  std::printf("| array |");
  for (double c : contrasts) std::printf(" rho2/rho1 = %g |", c);
  std::printf("\n|---|");
  for (std::size_t i = 0; i < std::size(contrasts); ++i) std::printf("---|");
  std::printf("\n");
}

void two_layer_table(path rhoa, double lo, double hi, int per_decade) {
  const double h = 10;
  contrast_header();
  for (const auto& a : measured_arrays) {
    std::printf("| %s |", a.name);
    for (double c : contrasts) {
      const std::vector<double> rho = {100, 100 * c}, thk = {h};
      double worst = 0;
      over_spacings(lo * h, hi * h, per_decade, [&](double s) {
        worst = std::fmax(worst, std::fabs(rhoa(rho, thk, a.at(s)) / image_rhoa(100, 100 * c, h, a.at(s)) - 1));
      });
      std::printf(" %s |", two_digits(worst).c_str());
    }
    std::printf("\n");
  }
  std::printf("\n");
}

struct layered {
  const char* name;
  std::vector<double> rho, thk;
  double lo, hi;  // spacings, in depths to the basement
  int per_decade;
};

std::vector<layered> models() {
  std::vector<double> rho, thk;
  for (int k = 0; k < 100; ++k) rho.push_back(k % 2 ? 1000 : 1);
  for (int k = 0; k < 99; ++k) thk.push_back(10);
  return {
      {"100, 10, 1000 over 5, 20 m", {100, 10, 1000}, {5, 20}, 1e-5, 1e4, 20},
      {"10, 1000, 10 over 5, 20 m", {10, 1000, 10}, {5, 20}, 1e-5, 1e4, 20},
      {"1, 1000, 1, 1000 over 10, 10, 10 m", {1, 1000, 1, 1000}, {10, 10, 10}, 1e-5, 1e4, 20},
      {"30, 300, 30, 300, 3 over 2, 6, 20, 60 m", {30, 300, 30, 300, 3}, {2, 6, 20, 60}, 1e-5, 1e4, 20},
      {"100 layers of 1 and 1000, 10 m each", rho, thk, 1e-3, 100, 10},
  };
}

double depth_of(const layered& m) {
  double d = 0;
  for (double h : m.thk) d += h;
  return d;
}

const named_array& array_called(const char* name) {
  for (const auto& a : measured_arrays)
    if (std::string(a.name) == name) return a;
  return measured_arrays[0];
}

const char* const layered_arrays[] = {"Schlumberger, MN/2 = AB/2 / 50", "Wenner", "dipole-dipole, n = 10",
                                      "pole-dipole, n = 10"};

// "| model | ... |" with the layered arrays after the leading columns.
void arrays_header(const char* leading, int columns) {
  std::printf("| %s |", leading);
  for (const char* a : layered_arrays) std::printf(" %s |", a);
  std::printf("\n|");
  for (std::size_t i = 0; i < std::size(layered_arrays) + static_cast<std::size_t>(columns); ++i) std::printf("---|");
  std::printf("\n");
}

void layered_table() {
  arrays_header("model | spacings / depth to basement", 2);
  for (const auto& m : models()) {
    const double depth = depth_of(m);
    std::printf("| %s | %g .. %g, %d a decade |", m.name, m.lo, m.hi, m.per_decade);
    for (const char* name : layered_arrays) {
      const named_array& a = array_called(name);
      double worst = 0;
      over_spacings(m.lo * depth, m.hi * depth, m.per_decade, [&](double s) {
        worst = std::fmax(worst, std::fabs(apparent_resistivity_filter(m.rho, m.thk, a.at(s)) /
                                           apparent_resistivity_quadrature(m.rho, m.thk, a.at(s)) - 1));
      });
      std::printf(" %s |", two_digits(worst).c_str());
    }
    std::printf("\n");
  }
  std::printf("\n");
}

// The fast path's Jacobian against central differences of the quadrature:
// the worst absolute error in d ln rho_a / d ln p over the parameters.
void jacobian_table() {
  arrays_header("model", 1);
  std::vector<layered> ms = models();
  ms.pop_back();
  for (double c : {1e-3, 1e3}) ms.insert(ms.begin(), {c < 1 ? "100, 0.1 over 10 m" : "100, 100000 over 10 m",
                                                         {100, 100 * c}, {10}, 1e-5, 1e4, 20});
  for (const auto& m : ms) {
    const double depth = depth_of(m);
    const std::size_t nl = m.rho.size(), np = 2 * nl - 1;
    std::printf("| %s |", m.name);
    for (const char* name : layered_arrays) {
      const named_array& a = array_called(name);
      double worst = 0;
      over_spacings(m.lo * depth, m.hi * depth, 5, [&](double s) {
        const electrodes e = a.at(s);
        std::vector<double> rhoa(1), jac(np);
        apparent_resistivity_jacobian(m.rho, m.thk, {&e, 1}, rhoa, jac);
        for (std::size_t p = 0; p < np; ++p) {
          auto rho = m.rho, thk = m.thk;
          double& x = p < nl ? rho[p] : thk[p - nl];
          const double x0 = x, step = 1e-4;
          x = x0 * std::exp(step);
          const double up = std::log(apparent_resistivity_quadrature(rho, thk, e));
          x = x0 * std::exp(-step);
          const double down = std::log(apparent_resistivity_quadrature(rho, thk, e));
          worst = std::fmax(worst, std::fabs(jac[p] - (up - down) / (2 * step)));
        }
      });
      std::printf(" %s |", two_digits(worst).c_str());
    }
    std::printf("\n");
  }
  std::printf("\n");
}

}  // namespace

int main() {
  std::printf("# Accuracy, measured\n\n");
  std::printf("Made by `tools/accuracy`; the test suite makes it again and fails if it changed.\n\n");
  std::printf("## Two layers\n\n"
              "Worst relative error in apparent resistivity against the exact two-layer image\n"
              "series, rho_a = K dV / I with 2 pi V(r) / rho1 = 1/r + 2 sum k^n / sqrt(r^2 + (2 n h)^2);\n"
              "rho1 = 100, h = 10.\n\n");
  std::printf("### The general model (a 181-point J0 filter; a 331-point one where it cannot reach, or over a top layer 300 times the least resistivity)\n\n"
              "Spacings from 1e-5 h to 1e4 h, twenty a decade.\n\n");
  two_layer_table(apparent_resistivity_filter, 1e-5, 1e4, 20);
  std::fflush(stdout);
  std::printf("### The quadrature between the zeros of J0\n\n"
              "Spacings from 1e-5 h to 1e4 h, twenty a decade.\n\n");
  two_layer_table(apparent_resistivity_quadrature, 1e-5, 1e4, 20);
  std::printf("## More layers\n\n"
              "The general model against the quadrature, whose own error the two-layer table bounds.\n\n");
  layered_table();
  std::printf("## The Jacobian\n\n"
              "Worst absolute error in d ln rho_a / d ln p, over every resistivity and thickness,\n"
              "against central differences (step 1e-4) of the quadrature; spacings from 1e-5 to 1e4\n"
              "times the depth to the basement, five a decade.\n\n");
  jacobian_table();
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
      worst = std::fmax(worst, std::fabs(rhoa[i] / image_rhoa(100, 100 * c, 10, schlumberger(spacings[i], spacings[i] * 1e-4)) - 1));
    std::printf(" %s |", two_digits(worst).c_str());
  }
  std::printf("\n");
}
