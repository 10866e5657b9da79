// Induced polarisation in the frequency domain: each layer's complex
// resistivity by the Pelton (Cole-Cole) model, and the apparent complex
// resistivity of any array over it.
//
//   rho*(w) = rho [1 - m (1 - 1 / (1 + (i w tau)^c))],  w = 2 pi F,
//
// with the chargeability m in [0, 1), the time constant tau > 0 in seconds
// and the exponent c in (0, 1] (c = 1 is Debye).  The ideal Schlumberger
// array takes the sounding program's kernel recurrence and 70-point filter
// in complex arithmetic (the abscissae and exponentials stay real, as there);
// every other array the general model's J0 filters and quadrature.  With
// every m = 0 the real part, rounded as the DC path rounds, is the DC curve.
#pragma once

#include <complex>
#include <span>
#include <vector>

#include "vescurve/arrays.h"
#include "vescurve/error.h"

namespace vescurve {

// Each layer's polarisation, one value per layer (the basement's last).
struct pelton_layers {
  std::span<const double> m, tau, c;
};

// The complex resistivity of a layer at frequency F (Hz).
std::complex<double> pelton_resistivity(double rho, double m, double tau, double c, double frequency);

// The layers' complex resistivities at F.
std::vector<std::complex<double>> pelton_resistivities(std::span<const double> rho, const pelton_layers& p,
                                                       double frequency);

// Polarisation the model takes for `layers` layers at F: one m, tau and c
// per layer, m in [0, 1), tau positive and finite, c in (0, 1], F positive
// and finite.  A failure's field is "m", "tau", "c" or "frequency", its line
// the layer, from 1 (0 where a count or F is at fault).
status validate_pelton(const pelton_layers& p, std::size_t layers, double frequency);

// The phase in milliradians, -1000 arg z (positive over a polarisable
// earth), and the magnitude |z|: both by IEEE operations alone, not the C
// library's atan2 or hypot, so the same bits on every machine (|z| for
// parts below 1e150).
double phase_mrad(std::complex<double> z);
double magnitude(std::complex<double> z);

// The apparent complex resistivity at readings of the array, as
// apparent_resistivity_curve takes them: the ideal readings by the 70-point
// filter (the kernel and the sums in double, left unrounded), every other by
// the general model.  Nothing is checked: validate_earth, validate_pelton
// and validate first.
void complex_resistivity_curve(array_kind a, std::span<const placement> at, std::span<const double> rho,
                               std::span<const double> thk, const pelton_layers& p, double frequency,
                               std::span<std::complex<double>> rhoa);

// The same at any four electrodes, by the general model.
void complex_resistivity_at(std::span<const electrodes> readings, std::span<const double> rho,
                            std::span<const double> thk, const pelton_layers& p, double frequency,
                            std::span<std::complex<double>> rhoa);

// Parameters of the Jacobian per layer, in this order: ln rho (nl), ln thk
// (nl - 1), m (nl), ln tau (nl), c (nl): 5 nl - 1 in all.
inline std::size_t pelton_parameters(std::size_t layers) { return 5 * layers - 1; }

// The curve and its Jacobian, analytic: jac[i * np + k] = d ln rhoa*[i] /
// d p[k], np = pelton_parameters(nl); its real part is d ln |rhoa*| / d p,
// its imaginary part d arg rhoa* / d p (the phase's is -1000 times that).
void complex_resistivity_jacobian(array_kind a, std::span<const placement> at, std::span<const double> rho,
                                  std::span<const double> thk, const pelton_layers& p, double frequency,
                                  std::span<std::complex<double>> rhoa,
                                  std::span<std::complex<double>> jac);

// The general model's potential at distance r by quadrature, for complex
// layer resistivities: what the filters are measured against.
std::complex<double> complex_potential_quadrature(std::span<const std::complex<double>> rho,
                                                  std::span<const double> thk, double r);
std::complex<double> complex_resistivity_quadrature(std::span<const std::complex<double>> rho,
                                                    std::span<const double> thk, const electrodes& e);

}  // namespace vescurve
