// The arrays: four electrodes on a line, the named arrays and their
// spacings, and what makes a reading of one usable.  Every face takes its
// words (names, geometry, limits, refusals) from here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vescurve/earth.h"
#include "vescurve/error.h"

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

// ---- The general model: any four electrodes, in double precision ------------

// The potential at distance r of a unit current at the surface.
// rho: nl resistivities, basement last; thk: nl - 1 thicknesses.
double potential_quadrature(std::span<const double> rho, std::span<const double> thk, double r);

// K dV / I, with K the array's geometric factor.
double apparent_resistivity_quadrature(std::span<const double> rho, std::span<const double> thk, const electrodes& e);

// The same by a J0 filter designed for layered kernels (tools/design_j0_filter):
// the fast path, which the quadrature proves.  The readings of a curve share
// their kernel samples; each reading gets the same bits in any curve, or alone.
double apparent_resistivity_filter(std::span<const double> rho, std::span<const double> thk, const electrodes& e);
void apparent_resistivity_filter(std::span<const double> rho, std::span<const double> thk,
                               std::span<const electrodes> readings, std::span<double> rhoa);

// The curve and its Jacobian in log parameters, analytic:
// jac[i * np + k] = d ln rhoa[i] / d ln p[k], np = 2 nl - 1, p = rho, then thk.
void apparent_resistivity_jacobian(std::span<const double> rho, std::span<const double> thk,
                                   std::span<const electrodes> readings, std::span<double> rhoa,
                                   std::span<double> jac);

// Many models at once over threads (0: one per core): the curve of models[k]
// at the readings into rhoa[k * readings.size() ..], the same bits as one call
// per model.
void apparent_resistivity_many(std::span<const earth_model> models, std::span<const electrodes> readings,
                               std::span<double> rhoa, unsigned threads = 0);


// ---- The named arrays ---------------------------------------------------------

enum class array_kind { schlumberger, wenner, dipole_dipole, pole_dipole, pole_pole };
inline constexpr array_kind array_kinds[] = {array_kind::schlumberger, array_kind::wenner, array_kind::dipole_dipole,
                                             array_kind::pole_dipole, array_kind::pole_pole};

const char* array_name(array_kind a);                   // "schlumberger", "wenner", "dipole-dipole", ...
std::optional<array_kind> array_named(std::string_view name);
std::optional<array_kind> array_numbered(int k);         // k: the position in array_kinds
// "schlumberger, wenner, dipole-dipole, pole-dipole or pole-pole"
std::string array_name_list();

// Where a reading's electrodes stand, in the array's own terms:
//   array          spacing   second
//   schlumberger   AB/2      MN/2 (0: the ideal array, M and N at the centre)
//   wenner         a         none (0)
//   dipole-dipole  a         n
//   pole-dipole    a         n
//   pole-pole      a         none (0)
struct placement {
  double spacing;
  double second = 0;
};

const char* spacing_name(array_kind a);  // "AB/2" or "a"
const char* second_name(array_kind a);   // "MN/2", "n", or nullptr where there is none
bool takes_second(array_kind a);
// The ideal Schlumberger array: the sounding program's 70-point curve.
inline bool is_ideal(array_kind a, const placement& p) { return a == array_kind::schlumberger && p.second == 0; }

// Lengths the model takes: from min_length to max_length in any one unit.
// A finite MN/2 is at least min_second_ratio of AB/2, and n at most max_n:
// beyond them the potentials at M and N agree in every digit.
inline constexpr double min_length = 1e-30, max_length = 1e30;
inline constexpr double min_second_ratio = 1e-8, max_n = 1e6;

// Whether a reading of the array is usable, in one wording for every face:
// a positive finite spacing within the lengths above; for Schlumberger
// MN/2 = 0 or 1e-8 AB/2 <= MN/2 < AB/2; for the dipole arrays 0 < n <= 1e6;
// none for the others.
status validate(array_kind a, const placement& p);
electrodes geometry(array_kind a, const placement& p);

// A list of values for readings, as every face takes one: one value for
// every reading, or one for each.
inline bool serves(std::size_t values, std::size_t readings) { return values == 1 || values == readings; }
inline double value_for(std::span<const double> v, std::size_t reading) { return v.size() == 1 ? v[0] : v[reading]; }

// The readings the array's two lists give (AB/2 and MN/2, a and n; second
// empty where left out, 0 for each), each list one value or one for each
// reading, each reading checked.  A failure names the reading by field
// kind reading and line its number, from 1, or where the lists' lengths
// disagree has kind value and field "lengths" (what: "one value, or one for each reading").
expected<std::vector<placement>> placements(array_kind a, std::span<const double> first, std::span<const double> second);

// The electrodes the general model takes for a reading: geometry's, except
// that an ideal Schlumberger reading (M and N at one point, where the general
// model measures nothing) has MN/2 = ideal_mn2_ratio AB/2, within about 1e-8
// of the ideal array's limit.  For readings of mixed MN/2 in one model.
inline constexpr double ideal_mn2_ratio = 1e-4;
electrodes general_geometry(array_kind a, const placement& p);

// The apparent resistivity at readings of the array: the ideal ones (see
// is_ideal) by the sounding program's 70-point filter in single precision,
// exactly as it evaluates them (the value is a float), every other by the
// general model in double precision.  Nothing is checked: validate first.
void apparent_resistivity_curve(array_kind a, std::span<const placement> at, std::span<const double> rho,
                                std::span<const double> thk, std::span<double> rhoa);

// The geometric factor K of the electrodes: rho_a = K dV / I, with
// 1/K = sum of sign / (2 pi d) over their current and potential pairs.
double geometric_factor(const electrodes& e);

// The median depth of investigation (Edwards 1977): the depth above which a
// uniform half-space gives half of what the electrodes measure, where a
// pseudo-section places the reading (0.519 a for Wenner, 0.867 a for
// pole-pole).  NaN for electrodes that measure nothing.
double median_investigation_depth(const electrodes& e);

// Electrodes given by position: A and M on the line, no current electrode on
// a potential electrode, and a potential difference to measure.
status validate(const electrodes& e);

}  // namespace vescurve
