// The sounding program's filter record: all zero until loaded, then only
// read.  The program loads it once, then evaluates through it.
#pragma once

#include <span>

#include "vescurve/model.h"

namespace vescurve {

extern filter fltr;

// Loads ym10_filter into fltr: nc, ratio, shift, then the coefficients up to
// the nc it reads back.  Idempotent.
void ym10();

// appres with fltr.
void appres(std::span<const float> rho, std::span<const float> thk, std::span<const float> ab, std::span<float> rhoa);

}  // namespace vescurve
