// The apparent chargeability's accuracy, array by array: the library's m_a
// against the same formula evaluated independently, by the exact two-layer
// image series and, for three layers, by the quadrature.  Worst absolute
// differences in mV/V.  Not a test: a measurement.
//   chargeability_accuracy
#include <cmath>
#include <cstdio>
#include <vector>

#include "image_series.h"
#include "named_arrays.h"
#include "vescurve/arrays.h"
#include "vescurve/chargeability.h"

namespace {

using namespace vescurve;

const std::vector<std::vector<double>> chargeabilities = {{0.05, 0.0}, {0.0, 0.2}, {0.3, 0.01}, {0.6, 0.6}};

double image_ma(const std::vector<double>& rho, const std::vector<double>& m, double h, const electrodes& e) {
  const auto on = charged_resistivities(rho, m);
  const double a = image_rhoa(rho[0], rho[1], h, e), b = image_rhoa(on[0], on[1], h, e);
  return (b - a) / b;
}

}  // namespace

int main() {
  const double h = 10;
  std::printf("| array | two layers, image series (mV/V) | three layers, quadrature (mV/V) |\n|---|---|---|\n");
  const auto row = [&](const char* name, auto ma_at, auto electrodes_at, bool ideal) {
    double two = 0, three = 0;
    int n2 = 0, n3 = 0;
    for (const double contrast : {1e-2, 0.1, 10.0, 100.0})
      for (const auto& m : chargeabilities)
        for (double s = (ideal ? h / 3 : h / 100); s <= 1000 * h; s *= std::pow(10.0, 0.125)) {
          const std::vector<double> rho = {100, 100 * contrast}, thk = {h};
          two = std::fmax(two, std::fabs(ma_at(rho, thk, m, s) - image_ma(rho, m, h, electrodes_at(s))));
          ++n2;
        }
    for (const auto& rho : {std::vector<double>{100, 10, 1000}, {20, 300, 5}})
      for (const auto& m : {std::vector<double>{0, 0.1, 0}, {0.02, 0.0, 0.3}})
        for (double s = h / 3; s <= 300 * h; s *= std::pow(10.0, 0.25)) {
          const std::vector<double> thk = {h, 2 * h};
          const electrodes e = electrodes_at(s);
          const double a = apparent_resistivity_quadrature(rho, thk, e);
          const double b = apparent_resistivity_quadrature(charged_resistivities(rho, m), thk, e);
          three = std::fmax(three, std::fabs(ma_at(rho, thk, m, s) - (b - a) / b));
          ++n3;
        }
    std::printf("| %s | %.1e (%d readings) | %.1e (%d readings) |\n", name, 1000 * two, n2, 1000 * three, n3);
  };
  // The ideal array by the 70-point filter; the series and the quadrature at
  // MN/2 = AB/2 / 1e5, within 1e-10 of its limit.
  row("Schlumberger, ideal (70-point filter)",
      [](const std::vector<double>& rho, const std::vector<double>& thk, const std::vector<double>& m, double s) {
        const placement p{s, 0};
        double ma = 0;
        apparent_chargeability_curve(array_kind::schlumberger, {&p, 1}, rho, thk, m, {&ma, 1});
        return ma;
      },
      [](double s) { return schlumberger(s, s * 1e-5); }, true);
  for (const auto& a : measured_arrays)
    row(a.name,
        [&](const std::vector<double>& rho, const std::vector<double>& thk, const std::vector<double>& m, double s) {
          const electrodes e = a.at(s);
          double ma = 0;
          apparent_chargeability(rho, thk, m, {&e, 1}, {&ma, 1});
          return ma;
        },
        a.at, false);
  return 0;
}
