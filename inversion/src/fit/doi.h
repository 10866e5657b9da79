// The depth of investigation of a fitted earth at checked readings (doi.cpp).
#pragma once

#include <vector>

#include "core/readings.h"
#include "vescurve/inversion.h"

namespace vescurve::stages {

// The cumulated sensitivity of the readings to the earth, each error times
// error_scale (see depth_of_investigation in vescurve/inversion.h), by the
// array's measure (signed_sensitivity).
cumulated_sensitivity sensitivity_of(array_kind a, const std::vector<obs>& data, const earth& e, double error_scale);

// Both depths of a result fitted to the readings: its own model, the
// errors times its noise scale.
depth_of_investigation doi_of(const std::vector<obs>& data, const inversion_result& r);

}  // namespace vescurve::stages
