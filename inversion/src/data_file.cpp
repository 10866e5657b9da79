// The field data file: one reading a line.
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "vescurve/inversion.h"

namespace vescurve {

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::vector<std::string> fields(std::string_view line) {
  // Semicolons separate, and a comma is then a decimal comma; otherwise
  // commas separate as blanks do.
  const bool semicolons = line.find(';') != std::string_view::npos;
  std::vector<std::string> out;
  std::string cur;
  bool in_field = false;
  const auto end_field = [&] {
    if (in_field) out.push_back(cur);
    cur.clear();
    in_field = false;
  };
  for (char c : line) {
    if (semicolons && c == ';') {
      end_field();
      in_field = false;
    } else if (space(c) || (!semicolons && c == ',')) {
      end_field();
    } else {
      cur.push_back(semicolons && c == ',' ? '.' : c);
      in_field = true;
    }
  }
  end_field();
  return out;
}

// A number, whole field; std::from_chars takes no locale.
bool number(const std::string& f, double& v) {
  const char* b = f.data();
  const char* e = b + f.size();
  if (b != e && *b == '+') ++b;
  const auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e && b != e;
}

}  // namespace

namespace {

std::string column_roles(const std::vector<std::string>& names, std::array<int, 4>& role) {
  static const struct {
    const char* name;
    int role;
  } known[] = {{"ab2", 0}, {"a", 0}, {"mn2", 1}, {"n", 1}, {"rhoa", 2}, {"err", 3}, {"error", 3}};
  role.fill(-1);
  for (std::size_t k = 0; k < names.size(); ++k) {
    int r = -1;
    for (const auto& x : known)
      if (names[k] == x.name) r = x.role;
    if (r < 0) return "unknown column '" + names[k] + "' (expected ab2 or a, mn2 or n, rhoa, err)";
    if (role[static_cast<std::size_t>(r)] >= 0) return "column '" + names[k] + "' given twice";
    role[static_cast<std::size_t>(r)] = static_cast<int>(k);
  }
  if (role[0] < 0 || role[2] < 0) return "the columns must include ab2 (or a) and rhoa";
  return {};
}

}  // namespace

expected<std::vector<reading>> parse_data(std::string_view text, double fallback_error,
                                         const std::vector<std::string>& columns) {
  std::vector<reading> readings;
  const auto fail = [](std::size_t line, std::string what) {
    error e = fault(std::move(what), line);
    if (line == 0) e.field = "columns";
    return e;
  };
  // Which field holds AB/2 (or a), MN/2 (or n), rhoa and the error; -1: none.
  std::array<int, 4> role{0, -1, 1, 2};
  std::size_t named = 0;  // fields a line must have when the columns are named
  if (!columns.empty()) {
    if (auto e = column_roles(columns, role); !e.empty()) return fail(0, e);
    named = columns.size();
  }
  std::size_t line_no = 0;
  bool first_content = true;
  while (!text.empty()) {
    ++line_no;
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const auto f = fields(line);
    if (f.empty()) continue;
    double first = 0;
    const bool header = first_content && !number(f[0], first);
    first_content = false;
    if (header) {
      // Column names when every field is one we know; any other first line of
      // words is passed over, and the fields keep their plain order.
      // Names in the plain order (ab2 rhoa, say) change nothing: the error
      // stays optional.
      std::array<int, 4> r{};
      if (columns.empty() && column_roles(f, r).empty() && !(r[0] == 0 && r[1] < 0 && r[2] == 1)) {
        role = r;
        named = f.size();
      }
      continue;
    }
    if (named ? f.size() != named : f.size() < 2 || f.size() > 3)
      return fail(line_no, named ? "expected " + std::to_string(named) + " fields as the columns name them, found " +
                                       std::to_string(f.size())
                                 : "expected 2 or 3 fields (AB/2, rhoa and an optional relative error), found " +
                                       std::to_string(f.size()));
    static const char* const what[] = {"AB/2", "MN/2", "rhoa", "the relative error"};
    double v[4] = {0, 0, 0, fallback_error};
    for (std::size_t k = 0; k < 4; ++k) {
      const int at = role[k];
      if (at < 0 || static_cast<std::size_t>(at) >= f.size()) continue;
      const std::string& x = f[static_cast<std::size_t>(at)];
      if (!number(x, v[k])) return fail(line_no, std::string(what[k]) + " '" + x + "' is not a number");
      if (!std::isfinite(v[k])) return fail(line_no, std::string(what[k]) + " '" + x + "' is not finite");
      if (k == 1 ? v[k] < 0 : v[k] <= 0)
        return fail(line_no, std::string(what[k]) + " '" + x + (k == 1 ? "' must not be negative" : "' must be positive"));
    }
    readings.push_back({v[0], v[2], v[3], v[1]});
  }
  if (readings.empty()) return fail(line_no == 0 ? 1 : line_no, "no readings");
  return readings;
}

}  // namespace vescurve
