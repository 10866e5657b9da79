// Constraints at a profile's stations, as the command line spells one
// ("S12:z2=14.5", "S12:z2=13:16") and as a constraints file holds many.
// Only their form is read here; what they mean for a survey and a layer
// count is checked by check_station_constraints (profile/constraints.cpp).
#include <cmath>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "input/fields.h"
#include "vescurve/formats.h"
#include "vescurve/profile.h"

namespace vescurve {

namespace {

// A finite number, a decimal comma taken where decimal_comma.
bool finite_number(std::string f, double& v, bool decimal_comma) {
  // "14,5" reads as 14.5. Each comma is turned, so "1,234,5" becomes "1.234.5", which field_number
  // refuses because it does not read to the end.
  if (decimal_comma)
    for (char& c : f)
      if (c == ',') c = '.';
  // std::from_chars also reads "inf" and "nan", hence the second test.
  return field_number(f, v) && std::isfinite(v);
}

// The carriage return goes too, so a line ending in CR LF leaves none in its last cell. Blanks
// inside the quotes stay, since the trimming comes before the quotes are taken off.
std::string trimmed(std::string_view t) {
  const auto b = t.find_first_not_of(" \r\t"), e = t.find_last_not_of(" \r\t");
  // b and e are npos together, so this one test covers both; substr would throw on a start of
  // npos.
  if (b == std::string_view::npos) return {};
  t = t.substr(b, e - b + 1);
  // A spreadsheet's quoted cell.
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return std::string(t);
}

// n separators give n + 1 cells, empty ones kept, so that a cell's place still tells its column.
// Quotes come off after the split and do not shield a separator.
std::vector<std::string> cells(std::string_view line, char separator) {
  std::vector<std::string> out;
  for (;;) {
    const auto at = line.find(separator);
    out.push_back(trimmed(line.substr(0, at)));
    if (at == std::string_view::npos) return out;
    line = line.substr(at + 1);
  }
}

// The last enumerator, 5, is the count of the real columns and sizes the arrays indexed by them.
enum column { station_column, parameter_column, value_column, lo_column, hi_column, columns };

int column_of(const std::string& raw) {
  std::string n;
  for (const char c : raw) n += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // "Value (m)" is cut to "value " and trimmed again, as the blank before the bracket would spoil
  // the match.
  if (const auto b = n.find_first_of("(["); b != std::string::npos) n = trimmed(n.substr(0, b));
  if (n == "station" || n == "name" || n == "sounding") return station_column;
  if (n == "parameter" || n == "param") return parameter_column;
  if (n == "value" || n == "fixed" || n == "fix") return value_column;
  if (n == "lo" || n == "low") return lo_column;
  if (n == "hi" || n == "high") return hi_column;
  return -1;
}

}  // namespace

expected<station_constraint> parse_station_constraint(std::string_view text, bool bounded) {
  const fault_kind kind = bounded ? fault_kind::bound : fault_kind::fix;
  const std::string form = bounded ? "STATION:NAME=LOW:HIGH" : "STATION:NAME=VALUE";
  const auto fail = [&](const std::string& what) { return fault(kind, quoted_field(text) + ": " + what); };
  const auto eq = text.find('=');
  // The last colon before the first '=' divides the two names, so a station's name may hold
  // colons: "A:1:z2=14.5" is station "A:1", parameter "z2". The colon between two bounds lies
  // after the '=' and is not seen here.
  const auto colon = eq == std::string_view::npos ? std::string_view::npos : text.substr(0, eq).rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == eq) return fail("expected " + form);
  station_constraint c;
  c.station = std::string(text.substr(0, colon));
  c.parameter.name = std::string(text.substr(colon + 1, eq - colon - 1));
  const std::string_view rest = text.substr(eq + 1);
  double v = 0, lo = 0, hi = 0;
  if (!bounded) {
    if (!finite_number(std::string(rest), v, false)) return fail("expected " + form + ", the value a number");
    c.parameter.constraint.fixed = v;
    return c;
  }
  // Split at the first colon: "13:16:18" leaves "16:18" for HIGH, which is no number and is
  // refused.
  const auto sep = rest.find(':');
  if (sep == std::string_view::npos || !finite_number(std::string(rest.substr(0, sep)), lo, false) ||
      !finite_number(std::string(rest.substr(sep + 1)), hi, false))
    return fail("expected " + form + ", LOW and HIGH numbers");
  c.parameter.constraint.low = lo;
  c.parameter.constraint.high = hi;
  return c;
}

expected<station_constraint> station_constraint_of(std::string station, std::string parameter,
                                                   std::optional<double> value, std::optional<double> lo,
                                                   std::optional<double> hi) {
  // One bound alone already counts as bounded, so that it gets the message asking for both below.
  const bool fixed = value.has_value(), bounded = lo || hi;
  const auto fail = [kind = bounded && !fixed ? fault_kind::bound : fault_kind::fix](std::string what) {
    return fault(kind, std::move(what));
  };
  if (station.empty()) return fail("no station");
  if (parameter.empty()) return fail("no parameter");
  // Equal flags mean both forms were given or neither was; past this line exactly one holds.
  if (fixed == bounded) return fail("give either value (fixed) or lo and hi (bounded)");
  if (bounded && !(lo && hi)) return fail("give both lo and hi");
  for (const auto& [v, name] : {std::pair{value, "value"}, std::pair{lo, "lo"}, std::pair{hi, "hi"}})
    if (v && !std::isfinite(*v)) return fail(std::string(name) + " " + shortest(*v) + " is not a finite number");
  return station_constraint{std::move(station), {std::move(parameter), {value, lo, hi, {}}}, {}, 0};
}

expected<std::vector<station_constraint>> parse_constraints(std::string_view text) {
  // Left in place, the byte-order mark would stick to the first column's name and make it unknown.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<station_constraint> out;
  std::vector<int> roles;
  char separator = 0;
  std::size_t line_no = 0;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    // Counted before any line is skipped, so blank and comment lines keep the reported numbers in
    // step with the file.
    ++line_no;
    const auto fail = [line_no](fault_kind k, std::string what) { return fault(k, std::move(what), line_no); };
    // Cut before the control character check, so a comment may hold such bytes. A '#' inside
    // quotes starts a comment as well.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    for (const char c : line)
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r')
        return fail(fault_kind::none, "a control character; a constraints file is text");
    // Empty roles mean that the header has not been read yet; a header that is accepted always
    // fills them.
    if (roles.empty()) {
      // The header: its separator is the file's.
      separator = line.find(';') != std::string_view::npos    ? ';'
                  : line.find('\t') != std::string_view::npos ? '\t'
                  : line.find(',') != std::string_view::npos  ? ','
                                                              : 0;
      if (!separator)
        return fail(fault_kind::none, "the first line must name the columns station,parameter,value,lo,hi, "
                                      "separated by commas, semicolons or tabs");
      bool has[columns] = {};
      for (const auto& name : cells(line, separator)) {
        const int r = column_of(name);
        if (r < 0)
          return fail(fault_kind::none, "unknown column " + quoted_field(name) + " (expected station, parameter, value, lo and hi)");
        if (has[r]) return fail(fault_kind::none, "the column " + quoted_field(name) + " is named twice");
        has[r] = true;
        // roles[k] is the column the k-th cell of each later row belongs to, so the header may
        // name the columns in any order.
        roles.push_back(r);
      }
      // With repeats refused above, a header that passes names each of the five columns exactly
      // once.
      if (!has[station_column] || !has[parameter_column] || !has[value_column] || !has[lo_column] || !has[hi_column])
        return fail(fault_kind::none, "the first line must name the columns station, parameter, value, lo and hi");
      continue;
    }
    std::vector<std::string> f = cells(line, separator);
    while (f.size() > roles.size() && f.back().empty()) f.pop_back();
    if (f.size() > roles.size())
      return fail(fault_kind::none, "expected " + std::to_string(roles.size()) + " cells as the header names them, found " +
                                        std::to_string(f.size()));
    // A short row is filled with empty cells: "S12;z2;14.5" under five columns has lo and hi
    // empty.
    f.resize(roles.size());
    std::string cell[columns];
    for (std::size_t k = 0; k < roles.size(); ++k) cell[roles[k]] = f[k];
    // The cells' form first (a station, a parameter, which of them), then
    // their numbers.
    const auto given = [&cell](column k) { return cell[k].empty() ? std::optional<double>{} : std::optional<double>{0.0}; };
    // The 0.0 passed for a filled cell only marks it as given, and passes the finiteness check;
    // the loop below puts the real number in its place.
    auto c = station_constraint_of(cell[station_column], cell[parameter_column], given(value_column), given(lo_column),
                                   given(hi_column));
    // The failure is made anew because station_constraint_of knows no line number.
    if (!c) return fail(c.failure().kind, c.failure().what);
    c->line = line_no;
    const fault_kind kind = c->parameter.constraint.fixed ? fault_kind::fix : fault_kind::bound;
    // In a file separated by commas no cell can hold one.
    const bool decimal_comma = separator != ',';
    for (const column k : {value_column, lo_column, hi_column}) {
      if (cell[k].empty()) continue;
      double v = 0;
      if (!finite_number(cell[k], v, decimal_comma))
        return fail(kind, std::string(k == value_column ? "value" : k == lo_column ? "lo" : "hi") + " " +
                              quoted_field(cell[k]) + " is not a finite number");
      (k == value_column ? c->parameter.constraint.fixed : k == lo_column ? c->parameter.constraint.low : c->parameter.constraint.high) = v;
    }
    // Rows keep the file's order, and two rows for one station and parameter are both kept.
    out.push_back(std::move(*c));
  }
  // A header with no rows under it is no fault and gives an empty list.
  if (roles.empty()) return fault("no header and no constraints: an empty constraints file");
  return out;
}

expected<std::vector<station_constraint>> read_constraints(const std::string& path) {
  const auto at = [&path](error e) {
    std::string what = shown(path);
    if (e.line) {
      what += ':';
      what += std::to_string(e.line);
    }
    what += ": ";
    what += e.what;
    e.what = std::move(what);
    return e;
  };
  const auto file = read_file(path, max_data_bytes);
  if (!file) return at(file.failure());
  auto c = parse_constraints(*file);
  if (!c) return at(c.failure());
  // Parsing sees only the text, so the path is set on each constraint afterwards.
  for (auto& k : *c) k.file = path;
  return c;
}

}  // namespace vescurve
