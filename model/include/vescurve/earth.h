// The layered earth as every face takes it: resistivities from the top down,
// the basement last, and the thicknesses of the layers above the basement.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "vescurve/error.h"

namespace vescurve {

// A model as spans over the caller's values: float for the 70-point path,
// double for the general model.
template <class T>
struct earth_spans {
  std::span<const T> rho, thk;
};
using layered_model = earth_spans<float>;
using earth_model = earth_spans<double>;

// Layers counting the basement.
inline constexpr int max_layers = 100;

// Resistivities and thicknesses the model takes, in any one unit: the float
// path represents them, and the double path's products of them stay finite.
inline constexpr double min_value = 1e-30, max_value = 1e30;

// 1 to max_layers resistivities, each in [min_value, max_value]; one
// thickness fewer, each 0 or in [min_value, max_value].  A failure's field
// is "rho" or "thk", the values at fault, and its line the value's
// position there, from 1 (0 where the count is at fault).
status validate_earth(std::span<const double> rho, std::span<const double> thk);

// A layered earth as a value: resistivities from the top down, the basement
// last, and one thickness fewer.  A plain record whose members convert it
// to and from the other spellings of the same earth (interface depths,
// logarithms); they check nothing, validate_earth does.
struct earth {
  std::vector<double> rho, thk;

  // Layers counting the basement: rho.size().
  std::size_t layers() const;

  // The model's view of the values (valid while this lives unresized).
  earth_model view() const;

  // The depths of the interfaces, one per thickness: the running sum of the
  // thicknesses from the top, added left to right in double (depth k is
  // ((thk[0] + thk[1]) + ...) + thk[k]), so it gives the bits of any plain
  // loop "z += thk[k]".
  std::vector<double> depths() const;

  // The earth with these resistivities and interface depths.  Thickness k
  // is depth k less the depth over it (0 for the first): depth[k] -
  // depth[k-1], one rounded subtraction.  A depth at or above the one over
  // it (equal, shallower, or either not a number) gives a thickness of 0,
  // never a negative one, and the next thickness is still measured from
  // that depth.  Depths sum back to the given ones only to rounding.
  static earth from_depths(std::span<const double> rho, std::span<const double> depth);

  // The natural logarithms of the resistivities and of the thicknesses, by
  // portable::log (the same bits on every machine); a thickness of 0 gives
  // -infinity.
  std::vector<double> log_rho() const;
  std::vector<double> log_thk() const;

  // The earth whose logarithms these are, by portable::exp; -infinity gives
  // a thickness of 0.  From log_rho and log_thk a value comes back within
  // some |ln x| + 4 units in its last place (the logarithm's rounding,
  // magnified).
  static earth from_logs(std::span<const double> lr, std::span<const double> lh);
};

// The thicknesses of the interfaces at these depths, as earth::from_depths
// gives them (depth[k] - depth[k-1] in double, 0 where not below), each then
// converted to T, into thk (one per depth): for a caller that keeps its own
// storage, or wants the float model's thicknesses of double depths.
template <class T>
void thicknesses_of_depths(std::span<const double> depth, std::span<T> thk) {
  double above = 0;
  for (std::size_t k = 0; k < depth.size(); ++k) {
    const double z = depth[k];
    thk[k] = static_cast<T>(z > above ? z - above : 0.0);
    above = z;
  }
}

// Why one value is no resistivity (thickness) the model takes, the reason
// alone ("must be positive and finite"), for a face that names the value
// its own way (rho[1, 1]).
status validate_value(double v, bool thickness);

}  // namespace vescurve
