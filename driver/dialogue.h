// The dialogue: the prompts on the console and the answers from the input,
// from the layer count to the result file name.  It returns the answers, or
// the step that failed; it prints no diagnostic and ends nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console.h"
#include "vescurve/earth.h"
#include "vescurve/reader.h"

namespace vescurve {

struct answers {
  std::int32_t nl = 0;               // layers, the basement included: 1 .. max_layers
  std::array<float, max_layers> rho{};  // basement in rho[nl - 1]
  std::array<float, max_layers> thk{};  // layers above the basement
  name25 fname = blank_name();       // as answered, padded with spaces

  static constexpr name25 blank_name() {
    name25 n{};
    n.fill(' ');
    return n;
  }
};

// The answer being read when the dialogue failed.
enum class asking { layer_count, resistivity, thickness, basement, file_name };

struct dialogue_failure {
  asking what;
  int layer;            // for a resistivity or a thickness
  const char* message;  // the reader's, or layer_count_range
};

inline constexpr char layer_count_range[] = "Number of layers must be between 1 and 100";

struct dialogue_outcome {
  answers a;
  std::optional<dialogue_failure> failed;
};

// Null answers leave the starting values: no layers, zeros, an empty name.
dialogue_outcome run_dialogue(input& in, console& out);

// The diagnostic's position line for a failed step.
std::string position_line(const dialogue_failure& f);

// The result file name: the answer without its trailing spaces.
std::string_view file_name(const answers& a);

}  // namespace vescurve
