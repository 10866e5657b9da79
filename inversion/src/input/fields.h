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

// A number, the whole field, read without the locale ("+1.5" too).
bool field_number(const std::string& f, double& v);

// A field as messages quote it: 'value', control bytes escaped, cut at 40 bytes.
std::string quoted_field(std::string_view t);

// Whether a data column of that name places a remote-capable electrode (xb
// or xn), whose empty field in a survey stands for a remote one.
bool remote_column(std::string_view name);

}  // namespace vescurve
