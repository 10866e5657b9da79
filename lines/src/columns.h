// What the readers of instruments' column files share: a row's fields at
// one separator, and a column found by its name.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "parts.h"

namespace vescurve::lines {

// The fields of a row split at every tab, each without its surrounding
// blanks; an empty field stays in its place, an empty last one (a trailing
// tab) is left out.
inline std::vector<std::string_view> tab_fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i)
    if (i == line.size() || line[i] == '\t') {
      out.push_back(trim(line.substr(start, i - start)));
      start = i + 1;
    }
  if (out.size() > 1 && out.back().empty()) out.pop_back();
  return out;
}

// The column whose name is name, without case; none if no column has it.
inline std::optional<std::size_t> column_named(const std::vector<std::string_view>& names, std::string_view name) {
  const std::string want = lower(name);
  for (std::size_t k = 0; k < names.size(); ++k)
    if (lower(names[k]) == want) return k;
  return std::nullopt;
}

}  // namespace vescurve::lines
