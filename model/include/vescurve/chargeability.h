// Time-domain induced polarisation: the apparent chargeability of a layered
// earth whose layers each have an intrinsic chargeability m (0 <= m < 1).
//
// While the current flows a polarisable layer of resistivity rho acts as
// one of rho / (1 - m) (Seigel 1959), so that at any reading
//
//   m_a = 1 - rho_a(rho) / rho_a(rho / (1 - m)),
//
// two evaluations of the curve, exact for any m.  For small m it is
// sum m_i d ln rho_a / d ln rho_i.  Chargeabilities are fractions here; the
// faces show mV/V (1000 m).
#pragma once

#include <span>
#include <vector>

#include "vescurve/arrays.h"
#include "vescurve/error.h"

namespace vescurve {

// mV/V in one chargeability of 1.
inline constexpr double millivolts_per_volt = 1000;

// Why one value is no chargeability the model takes, the reason alone
// ("must be at least 0 and less than 1"), for a face that names the value
// its own way.
status validate_chargeability_value(double m);

// A chargeability for each layer (m.size() == rho.size()), each in [0, 1),
// and every rho / (1 - m) within the values the model takes.  The earth is
// not checked (validate_earth).  A failure has kind value, field "m", and
// its line the layer, from 1 (0 where the count is at fault).
status validate_chargeability(std::span<const double> rho, std::span<const double> m);

// The earth while the current flows: rho_k / (1 - m_k) for each layer.
std::vector<double> charged_resistivities(std::span<const double> rho, std::span<const double> m);

// The apparent chargeability (a fraction) at readings of the array into
// ma, each reading's two resistivities computed exactly as
// apparent_resistivity_curve computes them: the ideal Schlumberger readings
// by the 70-point filter in single precision, every other by the general
// model.  Nothing is checked: validate first.
void apparent_chargeability_curve(array_kind a, std::span<const placement> at, std::span<const double> rho,
                                  std::span<const double> thk, std::span<const double> m, std::span<double> ma);

// The same at electrodes given by position, by the general model's filter
// (apparent_resistivity_filter).
void apparent_chargeability(std::span<const double> rho, std::span<const double> thk, std::span<const double> m,
                            std::span<const electrodes> readings, std::span<double> ma);

// The curve of apparent_chargeability_curve (the same bits in ma) and its
// Jacobian: jac[i * np + k] = d ma[i] / d p[k], np = 3 nl - 1, with p =
// ln rho[0 .. nl-1], then ln thk[0 .. nl-2], then m[0 .. nl-1].  From the
// analytic Jacobians of the two resistivity curves A = rho_a(rho) and
// B = rho_a(rho / (1 - m)):
//   d ma = -(A / B) (d ln A - d ln B),  d ln B / d m_k = (d ln B / d ln rho'_k) / (1 - m_k).
// rhoa, when not empty, receives A, the bits of apparent_resistivity_curve,
// and rhoa_jac, when not empty, its Jacobian d ln A / d p in ln rho and ln h
// (2 nl - 1 a reading, as apparent_resistivity_jacobian gives it).  jac
// holds at.size() * np entries.
void apparent_chargeability_jacobian(array_kind a, std::span<const placement> at, std::span<const double> rho,
                                     std::span<const double> thk, std::span<const double> m, std::span<double> ma,
                                     std::span<double> jac, std::span<double> rhoa = {},
                                     std::span<double> rhoa_jac = {});

}  // namespace vescurve
