// vescurve forward model: Schlumberger apparent resistivity of a horizontally
// layered earth by a linear digital filter.
//
//   vescurve::appres(vescurve::ym10_filter, rho, thk, ab, rhoa);
//
// Every value is IEEE single precision; the kernel recurrence and the filter
// sums run in double precision, and each result is rounded once.  Results are
// bit-for-bit reproducible across machines and C libraries.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "vescurve/earth.h"

namespace vescurve {

// A filter record's room for coefficients: the sounding program's record
// holds 141, of which the 70-point filter uses the first 70.  The evaluation's
// buffers are sized by it, a block of spacings at a time.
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

// The sounding program's 32 spacings AB/2, 1 to 7500: the eight mantissas
// 1.0 to 7.5 over four decades, each the float nearest its decimal.
constexpr int nab = 32;
inline constexpr std::array<float, nab> spacings = {
    1.0f,    1.3f,    1.8f,    2.4f,    3.2f,    4.2f,    5.6f,    7.5f,
    10.0f,   13.0f,   18.0f,   24.0f,   32.0f,   42.0f,   56.0f,   75.0f,
    100.0f,  130.0f,  180.0f,  240.0f,  320.0f,  420.0f,  560.0f,  750.0f,
    1000.0f, 1300.0f, 1800.0f, 2400.0f, 3200.0f, 4200.0f, 5600.0f, 7500.0f};

// Apparent resistivity by filter f for each spacing ab[i] into rhoa[i], i < ab.size().
//   rho:  nl = rho.size() resistivities from the top down, basement last (nl >= 1)
//   thk:  thicknesses of the nl - 1 layers above the basement
//   rhoa: at least ab.size() entries; nothing else is written
// Any spacings; allocates nothing.  Nothing is checked: values outside the
// model give IEEE infinities or NaNs (validate_earth says what it takes).
void appres(const filter& f, std::span<const float> rho, std::span<const float> thk,
            std::span<const float> ab, std::span<float> rhoa);

// The same on the filter's own grid of spacings: only ab[0] is read, and
// spacing i is taken to be ab[0] * ratio^i, which lets neighbouring spacings
// share their kernel samples.  Any number of spacings is accepted.
void appres_filter_grid(const filter& f, std::span<const float> rho, std::span<const float> thk,
                        std::span<const float> ab, std::span<float> rhoa);

// The curve of appres (per-spacing mode, the same bits in rhoa) and its
// Jacobian in log parameters: jac[i * np + k] = d ln rhoa[i] / d ln p[k], with
// np = 2 nl - 1 and p = rho[0 .. nl-1], then thk[0 .. nl-2].  Computed
// analytically, one forward and one backward pass through the layers per
// abscissa.  jac holds ab.size() * np entries.
void appres_jacobian(const filter& f, std::span<const float> rho, std::span<const float> thk,
                     std::span<const float> ab, std::span<float> rhoa, std::span<double> jac);

// A filter's abscissae at a list of spacings, made once (exactly as appres
// makes them) for the many evaluations of an inversion.  It keeps its own
// copy of the filter.
struct spacing_grid {
  filter f{};
  std::vector<float> u;  // f.nc abscissae per spacing, in blocks of spacings
  std::size_t count = 0;
  // The abscissae each once, ascending (by value, then by bits), and where
  // each of u is among them: u[j] is distinct[at[j]].  Spacings a decade
  // apart share many abscissae.  Empty where u holds a NaN.
  std::vector<float> distinct;
  std::vector<std::uint32_t> at;
};
spacing_grid make_grid(const filter& f, std::span<const float> ab);

// appres and appres_jacobian over a grid: the same bits.
void appres(const spacing_grid& g, std::span<const float> rho, std::span<const float> thk,
            std::span<float> rhoa);
void appres_jacobian(const spacing_grid& g, std::span<const float> rho, std::span<const float> thk,
                     std::span<float> rhoa, std::span<double> jac);

// A model's kernel samples on a grid, layer by layer, kept for the next
// model.  A sampler's proposal changes one or two layers of the last model:
// the levels below its deepest change, and the exponentials of thicknesses it
// keeps, are taken from here instead of computed again.  Levels are shared,
// not copied, so a copy of a memo is cheap and the two never disturb each
// other.
struct grid_memo {
  std::vector<float> rho, thk;  // the model the levels belong to
  // top[k]: the kernel at the top of layer k, for k < nl - 1; decay[k]: the
  // exponential of layer k's thickness.  Each at the grid's distinct
  // abscissae (at g.u where it has none).
  std::vector<std::shared_ptr<const double[]>> top, decay;
};

// appres over the grid (the same bits) reusing memo, which is then the memo
// of this model.  An empty memo is a model with nothing in common.
void appres(const spacing_grid& g, std::span<const float> rho, std::span<const float> thk,
            std::span<float> rhoa, grid_memo& memo);

// Many models at once, for Monte Carlo and equivalence studies: the curve of
// models[k] at the spacings ab into rhoa[k * ab.size() .. ], the same bits as
// one appres call per model, over the given number of threads (0: one per
// core).  Each model has its own layer count.
void appres_many(const filter& f, std::span<const layered_model> models, std::span<const float> ab,
                 std::span<float> rhoa, unsigned threads = 0);

}  // namespace vescurve
