// The misfit of any model to a sounding's readings, as the inversion
// measures its own: the page's hand-edited model, say, between two fits.
#pragma once

#include <cstddef>
#include <vector>

#include "vescurve/error.h"
#include "vescurve/inversion.h"

namespace vescurve {

struct model_misfit {
  double chi2 = 0;                 // the sum of the residuals' squares
  std::size_t n = 0;
  double chi2_per_n = 0;
  double rms_percent = 0;          // 100 sqrt(mean((ln rhoa_model - ln rhoa_data)^2))
  std::vector<double> response;    // the model at each reading, in the order given, segment shifts applied
  std::vector<double> residuals;   // (ln response - ln rhoa) / error at each
};

// The model (rho, thk) at the readings of array a by the path an inversion
// of them takes (the 70-point curve where every reading is ideal, else the
// general model), each reading of a shifted segment (shifts, by MN/2 or n)
// times its factor.  At the model an inversion fitted, the values are the
// inversion's, the same bits, and the chi2 and RMS misfit the inversion's
// to rounding (its solver sums them its own way).
expected<model_misfit> misfit_of(array_kind a, const std::vector<reading>& data, const std::vector<double>& rho,
                                 const std::vector<double>& thk,
                                 const std::vector<segment_shift_estimate>& shifts = {});

}  // namespace vescurve
