// The run-time diagnostic that ends a failed run: a position line naming the
// step and its stream, then the message line, both written unbuffered to
// standard error.
#pragma once

#include <string_view>

namespace vescurve {

void diagnose(std::string_view position, std::string_view message);

}  // namespace vescurve
