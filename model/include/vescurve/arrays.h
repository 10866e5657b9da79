// Apparent resistivity for any four electrodes on a line, from the layered
// earth's potential evaluated by quadrature: the accurate path, in double
// precision, that proves faster ones.
#pragma once

#include <span>

namespace vescurve {

// Positions on the line; b and n may be infinite (a remote electrode).
struct electrodes {
  double a, b, m, n;
};

electrodes schlumberger(double ab2, double mn2);
electrodes wenner(double a);
electrodes dipole_dipole(double a, double n);
electrodes pole_dipole(double a, double n);
electrodes pole_pole(double a);

// The potential at distance r of a unit current at the surface.
// rho: nl resistivities, basement last; thk: nl - 1 thicknesses.
double potential(std::span<const double> rho, std::span<const double> thk, double r);

// K dV / I, with K the array's geometric factor.
double apparent_resistivity(std::span<const double> rho, std::span<const double> thk, const electrodes& e);

// The same by a J0 filter designed for layered kernels (tools/design_j0_filter):
// the fast path, which the quadrature proves.  The readings of a curve share
// their kernel samples; each reading gets the same bits in any curve, or alone.
double potential_fast(std::span<const double> rho, std::span<const double> thk, double r);
double apparent_resistivity_fast(std::span<const double> rho, std::span<const double> thk, const electrodes& e);
void apparent_resistivity_fast(std::span<const double> rho, std::span<const double> thk,
                               std::span<const electrodes> readings, std::span<double> rhoa);

// The curve and its Jacobian in log parameters, analytic:
// jac[i * np + k] = d ln rhoa[i] / d ln p[k], np = 2 nl - 1, p = rho, then thk.
void apparent_resistivity_jacobian(std::span<const double> rho, std::span<const double> thk,
                                   std::span<const electrodes> readings, std::span<double> rhoa,
                                   std::span<double> jac);

// Many models at once over threads (0: one per core): the curve of models[k]
// at the readings into rhoa[k * readings.size() ..], the same bits as one call
// per model.
struct earth_model {
  std::span<const double> rho, thk;
};
void apparent_resistivity_many(std::span<const earth_model> models, std::span<const electrodes> readings,
                               std::span<double> rhoa, unsigned threads = 0);

}  // namespace vescurve
