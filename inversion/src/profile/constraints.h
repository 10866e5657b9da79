// Constraints at a profile's stations, as each station's problem takes them.
#pragma once

#include <string>
#include <vector>

#include "vescurve/inversion.h"
#include "vescurve/profile.h"

namespace vescurve {

// The station's constraints as one sounding's, in the order given; a bound
// on a parameter also fixed is left out, the fixed value within it
// (check_station_constraints holds it so).
std::vector<named_constraint> constraints_at(const profile_options& o, const std::string& station);

}  // namespace vescurve
