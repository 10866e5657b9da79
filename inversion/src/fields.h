// A line of a data or survey file split into its fields, by the data file's
// rules (semicolons, else blanks, tabs and commas, a decimal comma where a
// comma stands between digits); decimal commas come back as points.  Empty,
// with the reason in problem, when the line's commas are ambiguous.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vescurve {

std::vector<std::string> line_fields(std::string_view line, std::string& problem);

}  // namespace vescurve
