// Number rendering for the console lines and the result file.  Independent of
// the locale: the decimal point is always a full stop.
#pragma once

namespace vescurve {

// Right-justified in 2 columns; "**" when it needs more.
void render_int2(int v, char out[2]);

// Right-justified in 12 columns with exactly 5 decimals, from the exact binary
// value rounded to nearest, ties to even; NaN and Infinity spelled out; twelve
// asterisks when the digits do not fit.  A set sign bit always shows a minus.
void render_fixed12(float x, char out[12]);

}  // namespace vescurve
