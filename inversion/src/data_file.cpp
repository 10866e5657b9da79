// The field data file: one reading a line.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "vescurve/formats.h"
#include "vescurve/inversion.h"

namespace vescurve {

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool digit(char c) { return c >= '0' && c <= '9'; }

// The fields of a line, or nothing and the reason.  Semicolons separate, and a
// comma is then a decimal comma.  Otherwise blanks and tabs separate, and so
// do commas, except that in a line that blanks or tabs separate a comma with
// a digit on each side is a decimal comma; a line where commas would be both
// is refused, since either reading could split a number.
std::vector<std::string> fields(std::string_view line, std::string& problem) {
  const bool semicolons = line.find(';') != std::string_view::npos;
  std::vector<std::string> words;
  {
    std::string cur;
    for (char c : line) {
      if (space(c) || (semicolons && c == ';')) {
        if (!cur.empty() || (semicolons && c == ';')) words.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    if (!cur.empty()) words.push_back(cur);
    if (semicolons) {
      // Blanks around a semicolon are no fields of their own.
      std::vector<std::string> kept;
      for (auto& w : words)
        if (!w.empty()) kept.push_back(w);
      words = std::move(kept);
      for (auto& w : words)
        for (char& c : w)
          if (c == ',') c = '.';
      return words;
    }
  }
  bool decimal = false, separating = false;
  if (words.size() > 1)
    for (const auto& w : words)
      for (std::size_t i = 0; i < w.size(); ++i) {
        if (w[i] != ',') continue;
        (i > 0 && i + 1 < w.size() && digit(w[i - 1]) && digit(w[i + 1]) ? decimal : separating) = true;
      }
  if (decimal && separating) {
    problem = "commas both separate fields and stand in numbers; use one or the other";
    return {};
  }
  std::vector<std::string> out;
  for (const auto& w : words) {
    if (decimal) {
      std::string x = w;
      for (char& c : x)
        if (c == ',') c = '.';
      out.push_back(x);
      continue;
    }
    std::string cur;
    for (char c : w) {
      if (c == ',') {
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    if (!cur.empty()) out.push_back(cur);
  }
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

expected<data_file> parse_data(std::string_view text, double fallback_error, const std::vector<std::string>& columns) {
  data_file d;
  auto& readings = d.readings;
  d.columns = columns;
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
  // A spreadsheet's byte-order mark is no part of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t line_no = 0;
  bool first_content = true;
  while (!text.empty()) {
    ++line_no;
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::string problem;
    const auto f = fields(line, problem);
    if (!problem.empty()) return fail(line_no, problem);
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
      if (columns.empty() && column_roles(f, r).empty()) {
        d.columns = f;
        if (!(r[0] == 0 && r[1] < 0 && r[2] == 1)) {
          role = r;
          named = f.size();
        }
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
      std::string q = "'";
      q += shown(x, 40);
      q += '\'';
      if (!number(x, v[k])) return fail(line_no, std::string(what[k]) + " " + q + " is not a number");
      if (!std::isfinite(v[k])) return fail(line_no, std::string(what[k]) + " " + q + " is not finite");
      if (k == 1 ? v[k] < 0 : v[k] <= 0)
        return fail(line_no, std::string(what[k]) + " " + q + (k == 1 ? " must not be negative" : " must be positive"));
    }
    readings.push_back({v[0], v[2], v[3], v[1]});
    if (readings.size() > max_readings)
      return fail(line_no, "more than " + std::to_string(max_readings) + " readings: a sounding takes at most that many");
  }
  if (readings.empty()) return fail(line_no == 0 ? 1 : line_no, "no readings");
  return d;
}

std::vector<std::string> data_warnings(const data_file& d, array_kind a) {
  std::vector<std::string> w;
  bool percent = !d.readings.empty();
  for (const auto& r : d.readings) percent = percent && r.error >= 1;
  if (percent)
    w.push_back("every relative error is 1 (100%) or more: errors are fractions (0.03 is 3%), not percent");
  const bool dipole_words = std::find(d.columns.begin(), d.columns.end(), "n") != d.columns.end();
  if (dipole_words && !takes_second(a) ) {
    w.push_back(std::string("the columns name n, which the ") + array_name(a) + " array has none of");
  } else if (dipole_words && a == array_kind::schlumberger) {
    w.push_back("the columns name a and n, the dipole arrays' words, but the array is schlumberger (give the array)");
  }
  return w;
}

}  // namespace vescurve
