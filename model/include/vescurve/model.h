// vescurve forward model: Schlumberger apparent resistivity of a horizontally
// layered earth by a 70-point linear digital filter.
//
//   vescurve::ym10();                       // once, before any evaluation
//   vescurve::appres(rho, thk, ab, rhoa, -1);
//
// Every value is IEEE single precision; the kernel recurrence and the filter
// sums run in double precision, and each result is rounded once.  Results are
// bit-for-bit reproducible across machines and C libraries.
#pragma once

#include <cstdint>
#include <span>

namespace vescurve {

// The filter record.  All zero until ym10() has run; only read afterwards.
struct filter {
  std::int32_t nc;   // coefficients in use (70 once loaded)
  float ratio;       // each abscissa is the previous one divided by ratio
  float shift;       // ln of the factor from a spacing to its first abscissa
  float coef[141];   // coef[0 .. nc-1] used, the rest zero
};

extern filter fltr;

// Loads the 10-per-decade, 70-point filter into fltr.  Idempotent.
void ym10();

// Apparent resistivity for each spacing ab[i] into rhoa[i], i < ab.size().
//   rho:  nl = rho.size() resistivities from the top down, basement last (nl >= 1)
//   thk:  thicknesses of the nl - 1 layers above the basement
//   rhoa: at least ab.size() entries; nothing else is written
//   mode <= 0: per-spacing mode, any spacings; allocates nothing.
//   mode >= 1: shared-grid mode; only ab[0] is read and spacing i is taken to be
//              ab[0] * ratio^i.  Any number of spacings is accepted.
// Nothing is checked: values outside the model give IEEE infinities or NaNs.
void appres(std::span<const float> rho, std::span<const float> thk,
            std::span<const float> ab, std::span<float> rhoa, std::int32_t mode);

}  // namespace vescurve
