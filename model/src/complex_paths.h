// The complex-resistivity paths, each over complex layer resistivities: the
// 70-point filter for the ideal Schlumberger array, and the general model
// (its J0 filters, and its quadrature where they cannot reach).  With jac
// not null each reading also gets its derivatives, jac[i * np + p] =
// d ln rhoa*[i] / d ln p, np = 2 nl - 1, p = rho* (as complex values), then
// thk.  Layers of no thickness are taken out by the caller.
#pragma once

#include <span>

#include "complex_step.h"
#include "vescurve/arrays.h"

namespace vescurve {

void complex_ideal_curve(std::span<const cx::z> rho, std::span<const float> thk, std::span<const float> ab,
                         std::span<cx::z> rhoa, cx::z* jac);

void complex_general_curve(std::span<const cx::z> rho, std::span<const double> thk,
                           std::span<const electrodes> readings, std::span<cx::z> rhoa, cx::z* jac);

// The quadrature for one reading, and its derivatives where jac is not null.
cx::z complex_quadrature_reading(std::span<const cx::z> rho, std::span<const double> thk, const electrodes& e,
                                 cx::z* jac);

}  // namespace vescurve
