// Number rendering for the console lines and the result file.  Independent of
// the locale: the decimal point is always a full stop.
#pragma once

#include <cstddef>
#include <span>

namespace vescurve {

// The result file: a line per spacing of two fields and a line feed.
constexpr std::size_t field_width = 12;
constexpr std::size_t line_length = 2 * field_width + 1;

// Right-justified in 2 columns; "**" when it needs more.
void render_int2(int v, char out[2]);

// Right-justified in field_width columns with exactly 5 decimals, from the
// exact binary value rounded to nearest, ties to even; NaN and Infinity
// spelled out; asterisks when the digits do not fit.  A set sign bit always
// shows a minus.
void render_fixed12(float x, char out[field_width]);

// The result lines of ab and rhoa (of one length) into text, which holds
// ab.size() * line_length characters.
void render_result(std::span<const float> ab, std::span<const float> rhoa, char* text);

}  // namespace vescurve
