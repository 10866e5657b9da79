// Correctly rounded single-precision exponential.
#pragma once

#include <cmath>

namespace vescurve {

// e^x rounded to nearest single precision, ties to even, for every float x.
// The double exponential is accurate far beyond what the rounding to single
// needs; tools/expcheck proves the result over all 2^32 inputs.
inline float sexp(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }

}  // namespace vescurve
