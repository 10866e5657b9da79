// Writes docs/accuracy.md: the worst relative error of each path against the
// exact two-layer image series, for each array and contrast; the fast path
// against the quadrature for more layers; the Jacobian's error.
//   accuracy > docs/accuracy.md
#include <cmath>
#include <complex>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "complex_image_series.h"
#include "image_series.h"
#include "named_arrays.h"
#include "vescurve/arrays.h"
#include "vescurve/complex_resistivity.h"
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
  // Rounds because the logarithm may come out just off a whole number. From 1e-5 to 1e4 at 20 a
  // decade that is 180 steps and 181 calls. Each spacing is computed from lo, so rounding does not
  // build up along the way.
  const int steps = static_cast<int>(std::lround(std::log10(hi / lo) * per_decade));
  for (int i = 0; i <= steps; ++i) f(lo * std::pow(10.0, static_cast<double>(i) / per_decade));
}

const double contrasts[] = {1e-3, 1e-2, 0.1, 10, 100, 1e3};

// Prints the heading and the separator row. Their cells, one for the array and one for each
// contrast, must match what the table's rows print, so both loops run over the same list.
void contrast_header() {
  std::printf("| array |");
  for (double c : contrasts) std::printf(" rho2/rho1 = %g |", c);
  std::printf("\n|---|");
  for (std::size_t i = 0; i < std::size(contrasts); ++i) std::printf("---|");
  std::printf("\n");
}

// lo and hi are in units of the top layer's thickness: with h = 10, 1e-5 to 1e4 means 1e-4 to 1e5.
// The path under test and the image series get the same electrodes, so a difference comes from the
// computation and not from the layout.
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

// An earth and the spacings to try on it. rho has one entry more than thk, since the basement has
// no thickness.
struct layered {
  const char* name;
  std::vector<double> rho, thk;
  double lo, hi;  // spacings, in depths to the basement
  int per_decade;
};

std::vector<layered> models() {
  std::vector<double> rho, thk;
  // Even k gives 1 and odd k 1000, so the top layer is 1 and the basement, k = 99, is 1000. This
  // earth is tried on 51 spacings, 1e-3 to 100 at 10 a decade, against 181 for the others.
  for (int k = 0; k < 100; ++k) rho.push_back(k % 2 ? 1000 : 1);
  for (int k = 0; k < 99; ++k) thk.push_back(10);
  // The hundred layers must stay last: jacobian_models drops them with pop_back.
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

// Finds an array by its printed name. The name must agree to the letter with one in
// measured_arrays: a name that matches nothing gets the first array.
const named_array& array_called(const char* name) {
  for (const auto& a : measured_arrays)
    if (std::string(a.name) == name) return a;
  return measured_arrays[0];
}

// These serve as column titles and as keys for array_called, so a title cannot be reworded here
// alone.
const char* const layered_arrays[] = {"Schlumberger, MN/2 = AB/2 / 50", "Wenner", "dipole-dipole, n = 10",
                                      "pole-dipole, n = 10"};

// "| model | ... |" with the layered arrays after the leading columns.
void arrays_header(const char* leading, int columns) {
  // The leading text may hold several titles joined by bars, and columns says how many, as the
  // separator row needs a cell for each: model and spacings with 2 gives 2 + 4 = 6 cells.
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
      // The quadrature is the reference here, so a cell shows how far the two paths differ; an
      // error common to both would not show.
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

// The Jacobian tables' models: two two-layer earths of high contrast, then
// the layered ones but the hundred layers.
std::vector<layered> jacobian_models() {
  std::vector<layered> ms = models();
  ms.pop_back();
  // Each earth goes in at the front, so the one inserted last, with the basement of 100000, comes
  // first in the table.
  for (double c : {1e-3, 1e3}) ms.insert(ms.begin(), {c < 1 ? "100, 0.1 over 10 m" : "100, 100000 over 10 m",
                                                         {100, 100 * c}, {10}, 1e-5, 1e4, 20});
  return ms;
}

// The fast path's Jacobian against central differences of the quadrature:
// the worst absolute error in d ln rho_a / d ln p over the parameters.
void jacobian_table() {
  arrays_header("model", 1);
  for (const auto& m : jacobian_models()) {
    const double depth = depth_of(m);
    // There are nl resistivities and nl - 1 thicknesses: three layers have five parameters. The
    // Jacobian's row holds them in this order.
    const std::size_t nl = m.rho.size(), np = 2 * nl - 1;
    std::printf("| %s |", m.name);
    for (const char* name : layered_arrays) {
      const named_array& a = array_called(name);
      double worst = 0;
      // Five a decade makes 46 spacings instead of 181, as each one costs two quadratures for each
      // parameter.
      over_spacings(m.lo * depth, m.hi * depth, 5, [&](double s) {
        const electrodes e = a.at(s);
        std::vector<double> rhoa(1), jac(np);
        apparent_resistivity_jacobian(m.rho, m.thk, {&e, 1}, rhoa, jac);
        for (std::size_t p = 0; p < np; ++p) {
          // Copies are taken afresh for each parameter, so that one is moved at a time. x refers
          // into the copy: with three layers, p = 3 is thk[0].
          auto rho = m.rho, thk = m.thk;
          double& x = p < nl ? rho[p] : thk[p - nl];
          const double x0 = x, step = 1e-4;
          // A step in ln p multiplies the value by exp(step). The central difference's own error
          // goes with the square of the step, about 1e-8 for 1e-4, so cells near that size say
          // little about the Jacobian.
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

// ---- Induced polarisation: the complex resistivity of Pelton layers --------

// Each model's polarisation: a weakly polarisable top layer over a strongly
// polarisable one (every further layer alternating), at one frequency.
struct polarised {
  std::vector<double> m, tau, c;
  pelton_layers layers() const { return {m, tau, c}; }
};
// The text printed by ip_tables states this frequency and the layers' values below in words, so
// they must change together.
constexpr double ip_frequency = 1;
polarised polarisation(std::size_t layers) {
  polarised p;
  for (std::size_t k = 0; k < layers; ++k) {
    p.m.push_back(k % 2 ? 0.5 : 0.1);
    p.tau.push_back(k % 2 ? 0.3 : 0.01);
    p.c.push_back(k % 2 ? 0.8 : 0.5);
  }
  return p;
}

// The worst relative error in |rho_a*| and absolute error in phase (mrad).
struct ip_error {
  double size = 0, phase = 0;
  void add(std::complex<double> v, std::complex<double> exact) {
    size = std::fmax(size, std::fabs(std::abs(v) / std::abs(exact) - 1));
    // The phase is compared by difference, as a ratio would lose its meaning where the phase is
    // near zero.
    phase = std::fmax(phase, std::fabs(phase_mrad(v) - phase_mrad(exact)));
  }
  std::string cell() const { return two_digits(size) + " / " + two_digits(phase); }
};

enum class ip_path { general, quadrature };

// Gives both paths one signature. The quadrature takes complex resistivities, so Pelton's formula
// is applied first; the general path takes the real ones with the polarisation and the frequency,
// and is called with a list of one reading.
std::complex<double> ip_rhoa(ip_path path, const std::vector<double>& rho, const std::vector<double>& thk,
                             const polarised& p, const electrodes& e) {
  if (path == ip_path::quadrature)
    return complex_resistivity_quadrature(pelton_resistivities(rho, p.layers(), ip_frequency), thk, e);
  std::complex<double> v;
  complex_resistivity_at({&e, 1}, rho, thk, p.layers(), ip_frequency, {&v, 1});
  return v;
}

void ip_two_layer_table(ip_path path) {
  const double h = 10;
  const polarised p = polarisation(2);
  contrast_header();
  for (const auto& a : measured_arrays) {
    std::printf("| %s |", a.name);
    for (double c : contrasts) {
      const std::vector<double> rho = {100, 100 * c}, thk = {h};
      // The series wants the layers' complex resistivities at the frequency; they do not depend on
      // the spacing, so they are made once.
      const auto r = pelton_resistivities(rho, p.layers(), ip_frequency);
      ip_error worst;
      over_spacings(1e-5 * h, 1e4 * h, 20, [&](double s) {
        worst.add(ip_rhoa(path, rho, thk, p, a.at(s)), complex_image_rhoa(r[0], r[1], h, a.at(s)));
      });
      std::printf(" %s |", worst.cell().c_str());
    }
    std::printf("\n");
  }
  std::printf("\n");
}

void ip_layered_table() {
  arrays_header("model | spacings / depth to basement", 2);
  for (const auto& m : models()) {
    const double depth = depth_of(m);
    const polarised p = polarisation(m.rho.size());
    std::printf("| %s | %g .. %g, %d a decade |", m.name, m.lo, m.hi, m.per_decade);
    for (const char* name : layered_arrays) {
      const named_array& a = array_called(name);
      ip_error worst;
      over_spacings(m.lo * depth, m.hi * depth, m.per_decade, [&](double s) {
        // The second argument is the reference: the quadrature stands in for the two-layer series,
        // which does not cover these earths.
        worst.add(ip_rhoa(ip_path::general, m.rho, m.thk, p, a.at(s)),
                  ip_rhoa(ip_path::quadrature, m.rho, m.thk, p, a.at(s)));
      });
      std::printf(" %s |", worst.cell().c_str());
    }
    std::printf("\n");
  }
  std::printf("\n");
}

void ip_ideal_row() {
  const polarised p = polarisation(2);
  std::printf("|");
  for (double c : contrasts) std::printf(" rho2/rho1 = %g |", c);
  std::printf("\n|");
  for (std::size_t i = 0; i < std::size(contrasts); ++i) std::printf("---|");
  std::printf("\n|");
  for (double c : contrasts) {
    const std::vector<double> rho = {100, 100 * c}, thk = {10};
    const auto r = pelton_resistivities(rho, p.layers(), ip_frequency);
    std::vector<placement> at;
    // A second spacing of 0 is the ideal array. The series needs a real pair M and N, since with
    // MN = 0 its potential difference would vanish; it gets an MN/2 of 1e-4 of AB/2.
    for (const float s : spacings) at.push_back({s, 0});
    std::vector<std::complex<double>> v(at.size());
    complex_resistivity_curve(array_kind::schlumberger, at, rho, thk, p.layers(), ip_frequency, v);
    ip_error worst;
    for (std::size_t i = 0; i < at.size(); ++i)
      worst.add(v[i], complex_image_rhoa(r[0], r[1], 10, schlumberger(spacings[i], spacings[i] * 1e-4)));
    std::printf(" %s |", worst.cell().c_str());
  }
  std::printf("\n\n");
}

// The layered arrays as the curve takes them: the array and its second
// spacing (a fraction of AB/2 for Schlumberger).
struct layered_array {
  array_kind kind;
  double second;
  // For s = 100 Schlumberger gets MN/2 = 2, which grows with AB/2, while the dipole arrays keep n
  // = 10 and Wenner 0.
  placement at(double s) const { return {s, kind == array_kind::schlumberger ? s * second : second}; }
};
// Same order as layered_arrays, whose names head the columns these fill.
constexpr layered_array layered_kinds[] = {{array_kind::schlumberger, 1.0 / 50},
                                           {array_kind::wenner, 0},
                                           {array_kind::dipole_dipole, 10},
                                           {array_kind::pole_dipole, 10}};

// The analytic Jacobian against central differences of the quadrature, in
// each parameter (ln rho, ln thk, m, ln tau, c): the worst absolute error
// in d ln |rho_a*| / d p and in d arg rho_a* / d p.
void ip_jacobian_table() {
  arrays_header("model", 1);
  for (const auto& m : jacobian_models()) {
    const double depth = depth_of(m);
    const std::size_t nl = m.rho.size(), np = pelton_parameters(nl);
    const polarised pol = polarisation(nl);
    std::printf("| %s |", m.name);
    for (const layered_array& a : layered_kinds) {
      double worst_size = 0, worst_arg = 0;
      over_spacings(m.lo * depth, m.hi * depth, 5, [&](double s) {
        const placement at = a.at(s);
        const electrodes e = geometry(a.kind, at);
        std::vector<std::complex<double>> rhoa(1), jac(np);
        complex_resistivity_jacobian(a.kind, {&at, 1}, m.rho, m.thk, pol.layers(), ip_frequency, rhoa, jac);
        for (std::size_t p = 0; p < np; ++p) {
          const auto ln_at = [&](double x) {
            auto rho = m.rho, thk = m.thk;
            polarised q = pol;
            // The row runs rho, thk, m, tau, c: nl, nl - 1 and three times nl entries. k is the
            // place within a list and group the list, numbered as in field. With nl = 3, p = 9
            // lies 9 - 5 = 4 past the thicknesses, so k = 4 % 3 = 1 and group = 2 + 4 / 3 = 3: tau
            // of the second layer.
            const std::size_t k = p < nl ? p : p < 2 * nl - 1 ? p - nl : (p - (2 * nl - 1)) % nl;
            std::vector<double>* field[] = {&rho, &thk, &q.m, &q.tau, &q.c};
            const std::size_t group = p < nl ? 0 : p < 2 * nl - 1 ? 1 : 2 + (p - (2 * nl - 1)) / nl;
            double& v = (*field[group])[k];
            // m and c are stepped by addition, the rest by a factor, which is a step in the
            // logarithm; this has to match what the Jacobian differentiates by.
            v = group == 2 || group == 4 ? v + x : v * std::exp(x);
            return std::log(ip_rhoa(ip_path::quadrature, rho, thk, q, e));
          };
          const double step = 1e-4;
          // The complex logarithm has ln |rho_a*| as its real part and the argument as its
          // imaginary part, so one difference checks both.
          const std::complex<double> d = (ln_at(step) - ln_at(-step)) / (2 * step) - jac[p];
          worst_size = std::fmax(worst_size, std::fabs(d.real()));
          worst_arg = std::fmax(worst_arg, std::fabs(d.imag()));
        }
      });
      std::printf(" %s / %s |", two_digits(worst_size).c_str(), two_digits(worst_arg).c_str());
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("\n");
}

void ip_tables() {
  std::printf("## Induced polarisation: the complex resistivity\n\n"
              "Each layer's resistivity is Pelton's, rho* = rho [1 - m (1 - 1 / (1 + (i w tau)^c))]\n"
              "at F = 1 Hz: the top layer m = 0.1, tau = 0.01 s, c = 0.5, the next m = 0.5,\n"
              "tau = 0.3 s, c = 0.8, and so on alternately.  Each cell is the worst relative\n"
              "error in |rho_a*| / the worst absolute error in phase, in mrad.\n\n");
  std::printf("### Two layers against the complex image series (k = (rho2* - rho1*) / (rho2* + rho1*))\n\n"
              "rho1 = 100, h = 10.  The general model; spacings from 1e-5 h to 1e4 h, twenty a decade.\n\n");
  ip_two_layer_table(ip_path::general);
  std::fflush(stdout);
  std::printf("The quadrature between the zeros of J0, in complex arithmetic; the same spacings.\n\n");
  ip_two_layer_table(ip_path::quadrature);
  std::fflush(stdout);
  std::printf("### More layers: the general model against the quadrature\n\n");
  ip_layered_table();
  std::printf("### The 70-point filter (ideal Schlumberger, its 32 spacings) against the series\n\n"
              "With MN/2 = AB/2 / 10^4 for the series, as for the real curve above.\n\n");
  ip_ideal_row();
  std::printf("### The Jacobian\n\n"
              "Worst absolute error in d ln |rho_a*| / d p / in d arg rho_a* / d p (radians), over\n"
              "p = ln rho, ln thk, m, ln tau and c of every layer, against central differences\n"
              "(step 1e-4) of the quadrature; spacings from 1e-5 to 1e4 times the depth to the\n"
              "basement, five a decade.\n\n");
  ip_jacobian_table();
}

}  // namespace

// The output is the document itself, so text and tables appear in the order of the calls. Figures
// quoted in the text, such as h = 10, the ranges and twenty a decade, repeat arguments passed in
// the code and must be kept in step with them.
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
    // This filter is run in float, so the earth and the results are float too, while the error
    // against the series is taken in double; the cell therefore includes float rounding.
    const std::vector<float> rho = {100, static_cast<float>(100 * c)}, thk = {10};
    std::vector<float> rhoa(spacings.size());
    appres(ym10_filter, rho, thk, spacings, rhoa);
    double worst = 0;
    for (std::size_t i = 0; i < rhoa.size(); ++i)
      worst = std::fmax(worst, std::fabs(rhoa[i] / image_rhoa(100, 100 * c, 10, schlumberger(spacings[i], spacings[i] * 1e-4)) - 1));
    std::printf(" %s |", two_digits(worst).c_str());
  }
  std::printf("\n\n");
  ip_tables();
}
