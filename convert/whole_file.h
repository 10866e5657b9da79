// A file written whole or not at all: the text goes to a temporary file in
// the same folder, which is then renamed into place.
#pragma once

#include <string>
#include <string_view>

namespace vescurve {

// Empty on success, else what went wrong (the system's words); the file
// named path is then as it was.
std::string write_whole(const std::string& path, std::string_view text);

}  // namespace vescurve
