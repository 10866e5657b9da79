// vescurve forward model: Schlumberger apparent resistivity of a horizontally
// layered earth by a linear digital filter.
//
//   vescurve::appres(vescurve::ym10_filter, rho, thk, ab, rhoa, -1);
//
// or, as the sounding program does it, through the process-wide record:
//
//   vescurve::ym10();                       // once, before any evaluation
//   vescurve::appres(rho, thk, ab, rhoa, -1);
//
// Every value is IEEE single precision; the kernel recurrence and the filter
// sums run in double precision, and each result is rounded once.  Results are
// bit-for-bit reproducible across machines and C libraries.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "vescurve/spacings.h"

namespace vescurve {

constexpr int max_coefficients = 141;

// A filter: coefficient L (from 0) weighs the kernel sample at the abscissa
// e^shift / spacing / ratio^L, made by repeated division.
struct filter {
  std::int32_t nc;                 // coefficients in use
  float ratio;                     // each abscissa is the previous one divided by ratio
  float shift;                     // ln of the factor from a spacing to its first abscissa
  float coef[max_coefficients];    // coef[0 .. nc-1] used, the rest zero
};

// The 70-point filter, ten samples a decade, whose coefficients sum to 1.0000001.
extern const filter ym10_filter;

// The sounding program's 32 spacings AB/2, 1 to 7500.
constexpr int nab = VESCURVE_NAB;
inline constexpr std::array<float, nab> spacings = {VESCURVE_SPACINGS};

// Apparent resistivity by filter f for each spacing ab[i] into rhoa[i], i < ab.size().
//   rho:  nl = rho.size() resistivities from the top down, basement last (nl >= 1)
//   thk:  thicknesses of the nl - 1 layers above the basement
//   rhoa: at least ab.size() entries; nothing else is written
//   mode <= 0: per-spacing mode, any spacings; allocates nothing.
//   mode >= 1: shared-grid mode; only ab[0] is read and spacing i is taken to be
//              ab[0] * ratio^i.  Any number of spacings is accepted.
// Nothing is checked: values outside the model give IEEE infinities or NaNs.
void appres(const filter& f, std::span<const float> rho, std::span<const float> thk,
            std::span<const float> ab, std::span<float> rhoa, std::int32_t mode);

// The curve of appres (per-spacing mode, the same bits in rhoa) and its
// Jacobian in log parameters: jac[i * np + k] = d ln rhoa[i] / d ln p[k], with
// np = 2 nl - 1 and p = rho[0 .. nl-1], then thk[0 .. nl-2].  Computed
// analytically, one forward and one backward pass through the layers per
// abscissa.  jac holds ab.size() * np entries.
void appres_jacobian(const filter& f, std::span<const float> rho, std::span<const float> thk,
                     std::span<const float> ab, std::span<float> rhoa, std::span<double> jac);

// A filter's abscissae at a list of spacings, made once (exactly as the
// per-spacing mode makes them) for the many evaluations of an inversion.
struct spacing_grid {
  const filter* f = nullptr;
  std::vector<float> u;  // f->nc abscissae per spacing, in blocks of spacings
  std::size_t count = 0;
};
spacing_grid make_grid(const filter& f, std::span<const float> ab);

// appres and appres_jacobian over a grid: the same bits.
void appres(const spacing_grid& g, std::span<const float> rho, std::span<const float> thk,
            std::span<float> rhoa);
void appres_jacobian(const spacing_grid& g, std::span<const float> rho, std::span<const float> thk,
                     std::span<float> rhoa, std::span<double> jac);

// Many models at once, for Monte Carlo and equivalence studies: the curve of
// models[k] at the spacings ab into rhoa[k * ab.size() .. ], the same bits as
// one appres call per model, over the given number of threads (0: one per
// core).  Each model has its own layer count.
struct layered_model {
  std::span<const float> rho, thk;
};
void appres_many(const filter& f, std::span<const layered_model> models, std::span<const float> ab,
                 std::span<float> rhoa, unsigned threads = 0);

// The process-wide record the sounding program loads: all zero until ym10()
// has run, only read afterwards.
extern filter fltr;

// Loads ym10_filter into fltr: nc, ratio, shift, then the coefficients up to
// the nc it reads back.  Idempotent.
void ym10();

// appres with fltr.
void appres(std::span<const float> rho, std::span<const float> thk,
            std::span<const float> ab, std::span<float> rhoa, std::int32_t mode);

}  // namespace vescurve
