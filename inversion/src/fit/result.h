// What every fitted result shares, a sounding's layered or smooth fit and
// each station's of a profile: the model and its spread, the stop, and the
// fitted values at the readings.
#pragma once

#include <string>
#include <vector>

#include "fit/fit.h"

namespace vescurve::stages {

// The model of p at its x as the forward model takes it (rho, thk), the
// count of readings and whether the general model was used.
void describe_model(const problem& p, inversion_result& r);

// 100 sqrt(mean((ln model - ln data)^2)) from the data rows' residuals res
// (each over its reading's error; its first data.size() entries).
double rms_percent(const std::vector<obs>& data, const VectorXd& res);

// Why the fit stopped.
void describe_stop(inversion_result& r, int iterations, stop_status stop);

// The fit's values at the readings, of array a, each segment's shift applied.
void add_response(inversion_result& r, array_kind a, const std::vector<reading>& readings);

}  // namespace vescurve::stages
