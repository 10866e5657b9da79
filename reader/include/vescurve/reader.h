// The answer reader: one reading step per answer of the dialogue.  A step takes
// at most one value from the current line, stores it into the variable it is
// given, and finishes that line.  It never prints and never ends the run: the
// outcome says what happened and the caller reports failures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vescurve/input.h"

namespace vescurve {

enum class outcome_kind { value, null, failure };

struct outcome {
  outcome_kind kind;
  const char* message;  // the failure's text, otherwise null
};

namespace msg {
inline constexpr char end_of_file[] = "End of file";
inline constexpr char bad_integer[] = "Bad integer for item 1 in list input";
inline constexpr char integer_overflow[] = "Integer overflow while reading item 1";
inline constexpr char bad_real[] = "Bad real number in item 1 of list input";
inline constexpr char float_read[] = "Error during floating point read";
inline constexpr char bad_string[] = "Invalid string input in item 1";
inline constexpr char zero_repeat[] = "Zero repeat count in item 1 of list input";
inline constexpr char repeat_overflow[] = "Repeat count overflow in item 1 of list input";
}  // namespace msg

// A name answer keeps this many characters, padded with spaces.
constexpr std::size_t name_length = 25;
using name25 = std::array<char, name_length>;

// A null answer leaves the variable as it was.
outcome read_integer(input& in, std::int32_t& v);
outcome read_real(input& in, float& v);
outcome read_name(input& in, name25& v);

}  // namespace vescurve
