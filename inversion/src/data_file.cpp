// The field data file: one reading a line.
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

data_file parse_data(std::string_view text, double default_error) {
  data_file d;
  const auto fail = [&d](std::size_t line, std::string what) {
    d.readings.clear();
    d.error_line = line;
    d.error = std::move(what);
    return d;
  };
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
    double v[3] = {0, 0, default_error};
    const bool header = first_content && !number(f[0], v[0]);
    first_content = false;
    if (header) continue;  // a first line of column names
    if (f.size() < 2 || f.size() > 3)
      return fail(line_no, "expected 2 or 3 fields (AB/2, rhoa and an optional relative error), found " +
                               std::to_string(f.size()));
    static const char* const what[] = {"AB/2", "rhoa", "the relative error"};
    for (std::size_t k = 0; k < f.size(); ++k) {
      if (!number(f[k], v[k])) return fail(line_no, std::string(what[k]) + " '" + f[k] + "' is not a number");
      if (!std::isfinite(v[k])) return fail(line_no, std::string(what[k]) + " '" + f[k] + "' is not finite");
      if (v[k] <= 0) return fail(line_no, std::string(what[k]) + " '" + f[k] + "' must be positive");
    }
    d.readings.push_back({v[0], v[1], v[2]});
  }
  if (d.readings.empty()) return fail(line_no == 0 ? 1 : line_no, "no readings");
  return d;
}

}  // namespace vescurve
