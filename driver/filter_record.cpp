/*
 * Holds one shared filter that ym10 fills and this appres passes on, so ym10 has to run before the
 * first evaluation.
 */
#include "filter_record.h"

#include <cstdint>

namespace vescurve {

filter fltr{};

void ym10() {
  fltr.nc = ym10_filter.nc;
  fltr.ratio = ym10_filter.ratio;
  fltr.shift = ym10_filter.shift;
  for (std::int32_t l = 0; l < fltr.nc; ++l) fltr.coef[l] = ym10_filter.coef[l];
}

void appres(std::span<const float> rho, std::span<const float> thk, std::span<const float> ab, std::span<float> rhoa) {
  appres(fltr, rho, thk, ab, rhoa);
}

}  // namespace vescurve
