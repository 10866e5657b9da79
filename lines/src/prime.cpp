// BGS PRIME .dat: "key: <TAB>value" lines, a units line, "data:", a
// column-name line (each name ending in ':') and tab-separated rows, the
// electrodes by number without places and the values resistances.
#include <cmath>
#include <numbers>

#include "parts.h"
#include "vescurve/formats.h"

namespace vescurve::lines {

namespace {

constexpr std::size_t max_electrode = 100000;

// What a column holds.
enum class role { c1, c2, p1, p2, resistance, error, phase, number, count };
constexpr std::size_t roles = static_cast<std::size_t>(role::count);

std::optional<role> role_of(std::string_view name) {
  std::string n = lower(name);
  if (!n.empty() && n.back() == ':') n.pop_back();
  if (n == "pt_c1_no") return role::c1;
  if (n == "pt_c2_no") return role::c2;
  if (n == "pt_p1_no") return role::p1;
  if (n == "pt_p2_no") return role::p2;
  if (n == "pt_calc_res") return role::resistance;
  if (n == "pt_calc_res_error") return role::error;
  if (n == "pt_calc_phase" || n == "pt_calc_phase_mag") return role::phase;
  if (n == "pt_line_number") return role::number;
  return std::nullopt;
}

}  // namespace

expected<line_data> read_prime(const std::vector<text_line>& lines) {
  line_data d;
  d.meta.format = "prime";
  bool any = false;
  for (const auto& l : lines) any = any || !blank(l.text);
  if (!any) return at_line(0, "an empty file");
  const std::size_t end = lines.back().number;
  std::size_t at = 0;
  // The readings of a set, each numbered within it (pt_line_number): a
  // file may hold more than one set (a reciprocal set after the first).
  std::optional<std::size_t> per_set;
  for (; at < lines.size() && lower(trim(lines[at].text)) != "data:"; ++at) {
    const std::string_view t = trim(lines[at].text);
    if (lower(t).rfind("cmd_file:", 0) == 0) d.meta.title = utf8_text(trim(t.substr(9)));
    if (lower(t).rfind("set_no_of_meas:", 0) == 0) {
      std::size_t v = 0;
      if (!count(trim(t.substr(15)), v, 100000000) || v == 0)
        return at_line(lines[at].number, "set_no_of_meas " + quoted(trim(t.substr(15))) + " is not a whole number from 1");
      per_set = v;
    }
  }
  if (at == lines.size()) return at_line(end, "the file ends before the line 'data:' and the column names");
  ++at;
  while (at < lines.size() && blank(lines[at].text)) ++at;
  if (at == lines.size()) return at_line(end, "the file ends before the column names after 'data:'");
  const text_line& header = lines[at++];
  const auto names = row_fields(header.text, '\t');
  std::optional<std::size_t> column[roles];
  for (std::size_t k = 0; k < names.size(); ++k)
    if (const auto r = role_of(names[k]); r && !column[static_cast<std::size_t>(*r)])
      column[static_cast<std::size_t>(*r)] = k;
  for (std::size_t k = 0; k <= static_cast<std::size_t>(role::resistance); ++k)
    if (!column[k])
      return at_line(header.number, "the column names give no pt_c1_no, pt_c2_no, pt_p1_no, pt_p2_no or pt_calc_res");
  std::size_t highest = 0;
  bool any_phase = false;
  double last_number = 0;
  std::vector<std::string_view> f;
  d.readings.reserve(lines.size() - at);
  for (; at < lines.size(); ++at) {
    const text_line& l = lines[at];
    if (blank(l.text)) continue;
    row_fields(l.text, '\t', f);
    double v[roles] = {};
    bool has[roles] = {};
    for (std::size_t k = 0; k < roles; ++k) {
      if (!column[k]) continue;
      if (*column[k] >= f.size())
        return at_line(l.number, "the row ends before its column " + quoted(names[*column[k]]) + " (" +
                                     counted(f.size(), "field") + ")");
      // Tabs between the fields leave a comma free to be a decimal comma.
      if (!number(f[*column[k]], v[k], true))
        return at_line(l.number, "the " + quoted(names[*column[k]]) + " " + quoted(f[*column[k]]) + " is not a number");
      has[k] = true;
    }
    std::size_t e[4] = {};
    for (std::size_t k = 0; k < 4; ++k) {
      if (!(v[k] >= 1 && v[k] <= static_cast<double>(max_electrode) && v[k] == std::floor(v[k])))
        return at_line(l.number, "the electrode " + quoted(f[*column[k]]) + " is not a number from 1 to " +
                                     std::to_string(max_electrode));
      e[k] = static_cast<std::size_t>(v[k]);
    }
    line_reading r = numbered_reading(e, highest);
    r.resistance = v[static_cast<std::size_t>(role::resistance)];
    // The error in tenths of a percent; 0: none given.
    if (const double err = v[static_cast<std::size_t>(role::error)]; err != 0) r.error = std::fabs(err) / 1000;
    // The phase in degrees, as mrad.
    if (has[static_cast<std::size_t>(role::phase)]) {
      const double deg = v[static_cast<std::size_t>(role::phase)];
      r.ip = deg * (std::numbers::pi / 180) * 1000;
      any_phase = any_phase || deg != 0;
    }
    last_number = v[static_cast<std::size_t>(role::number)];
    r.line = l.number;
    d.readings.push_back(r);
  }
  // A file cut within a set: its last reading is not the set's last.
  if (per_set && column[static_cast<std::size_t>(role::number)] && !d.readings.empty() &&
      last_number != static_cast<double>(*per_set))
    return at_line(d.readings.back().line, "the file ends at reading " + shortest(last_number) + " of a set of " +
                                               std::to_string(*per_set) + " (set_no_of_meas): it is cut");
  // A phase of zeros only: none was measured.
  if (any_phase) d.meta.ip = ip_unit::mrad;
  else
    for (auto& r : d.readings) r.ip.reset();
  // Cables numbered out of the line's order: the dipoles give the order.
  place_in_chain_order(d, highest);
  return d;
}

}  // namespace vescurve::lines
