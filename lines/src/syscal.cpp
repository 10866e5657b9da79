// IRIS Syscal and Prosys exports (.csv, .txt): one header row naming the
// columns, one reading a row, electrodes by their places in metres.
#include <cmath>

#include "parts.h"

namespace vescurve::lines {

namespace {

// What a column holds.
enum class role { xa, xb, xm, xn, ya, yb, ym, yn, za, zb, zm, zn, rho, deviation, ip, voltage, current, count };
// Holds as long as count stays the last enumerator and none is given a value of its own. Both the
// column table and each row's values are sized and indexed by it, so a new role goes before count.
constexpr std::size_t roles = static_cast<std::size_t>(role::count);

// A column's name without its case and its blanks: "xA (m)" is "xa(m)".
std::string squeezed(std::string_view name) {
  std::string out;
  for (const char c : lower(name))
    if (c != ' ' && c != '\t' && c != '"') out += c;
  return out;
}

// The match is on the whole squeezed name, so an entry added to the table must be in lower case
// and without blanks or quotes, or it can never match. A column of an unknown name gives none and
// is passed over.
std::optional<role> role_of(std::string_view name) {
  const std::string n = squeezed(name);
  static const struct {
    const char* name;
    role r;
  } known[] = {
      {"spa.1", role::xa},      {"spa.2", role::xb},       {"spa.3", role::xm},         {"spa.4", role::xn},
      {"xa(m)", role::xa},      {"xb(m)", role::xb},       {"xm(m)", role::xm},         {"xn(m)", role::xn},
      {"ya(m)", role::ya},      {"yb(m)", role::yb},       {"ym(m)", role::ym},         {"yn(m)", role::yn},
      {"za(m)", role::za},      {"zb(m)", role::zb},       {"zm(m)", role::zm},         {"zn(m)", role::zn},
      {"rho", role::rho},       {"rho(ohm.m)", role::rho}, {"rho(ohm-m)", role::rho},   {"dev.", role::deviation},
      {"dev.rho(%)", role::deviation}, {"m", role::ip},    {"m(mv/v)", role::ip},       {"vp", role::voltage},
      {"vp(mv)", role::voltage}, {"vmn(mv)", role::voltage}, {"in", role::current},     {"in(ma)", role::current},
      {"iab(ma)", role::current},
  };
  for (const auto& k : known)
    if (n == k.name) return k.r;
  return std::nullopt;
}

}  // namespace

// The header is settled first: separator, then which column holds which role. Each row is then
// read by role, whatever the order of its columns. The first bad field ends the reading with its
// line's number.
expected<line_data> read_syscal(const std::vector<text_line>& lines) {
  line_data d;
  d.meta.format = "syscal";
  std::size_t at = 0;
  while (at < lines.size() && blank(lines[at].text)) ++at;
  if (at == lines.size()) return at_line(0, "an empty file");
  const text_line& header = lines[at++];
  // Commas, or semicolons with decimal commas, or tabs.
  const std::string_view h = header.text;
  // A semicolon anywhere in the header wins, even beside commas; a tab counts only where there is
  // neither. With "xA (m);Rho" the row "1,5;20" is two fields, 1.5 and 20.
  const char sep = h.find(';') != std::string_view::npos ? ';'
                   : h.find(',') == std::string_view::npos && h.find('\t') != std::string_view::npos ? '\t'
                                                                                                     : ',';
  const bool decimal_comma = sep != ',';
  std::optional<std::size_t> column[roles];
  const auto names = row_fields(h, sep);
  // The leftmost column of a role is kept: where a header has both Spa.1 and xA (m), the later one
  // is not read.
  for (std::size_t k = 0; k < names.size(); ++k)
    if (const auto r = role_of(names[k]); r && !column[static_cast<std::size_t>(*r)])
      column[static_cast<std::size_t>(*r)] = k;
  const auto has = [&](role r) { return column[static_cast<std::size_t>(r)].has_value(); };
  for (const role r : {role::xa, role::xb, role::xm, role::xn, role::rho})
    if (!has(r))
      return at_line(header.number, "the header names no column for " +
                                        std::string(r == role::rho ? "Rho" : "an electrode's x (xA (m) or Spa.1 to Spa.4)"));
  electrode_table table;
  std::vector<line_reading> readings;
  bool any_ip = false;
  for (; at < lines.size(); ++at) {
    const text_line& l = lines[at];
    if (blank(l.text)) continue;
    const auto f = row_fields(l.text, sep);
    std::optional<double> v[roles];
    // A short row or an empty field leaves its role without a value, which is no error yet: only
    // the four x and rho are demanded below.
    for (std::size_t r = 0; r < roles; ++r) {
      if (!column[r]) continue;
      if (*column[r] >= f.size() || f[*column[r]].empty()) continue;
      double x = 0;
      if (!number(f[*column[r]], x, decimal_comma))
        return at_line(l.number, "the " + quoted(names[*column[r]]) + " " + quoted(f[*column[r]]) + " is not a number");
      v[r] = x;
    }
    const auto value = [&](role r) { return v[static_cast<std::size_t>(r)]; };
    for (const role r : {role::xa, role::xb, role::xm, role::xn, role::rho})
      if (!value(r))
        return at_line(l.number, "no " + quoted(names[*column[static_cast<std::size_t>(r)]]) + " in this row");
    // Dereferencing x relies on the check just above. A y or z that is absent counts as 0, so a
    // file of x alone gives a flat, straight line.
    const auto place = [&](role x, role y, role z) { return point{*value(x), value(y).value_or(0), value(z).value_or(0)}; };
    line_reading q;
    q.a = table.at(place(role::xa, role::ya, role::za));
    q.b = table.at(place(role::xb, role::yb, role::zb));
    q.m = table.at(place(role::xm, role::ym, role::zm));
    q.n = table.at(place(role::xn, role::yn, role::zn));
    q.rhoa = *value(role::rho);
    // 50 mV over 100 mA gives 0.5 ohm; a current of 0 is kept out of the division.
    if (value(role::voltage) && value(role::current) && *value(role::current) != 0)
      q.resistance = *value(role::voltage) / *value(role::current);  // mV / mA
    // A deviation of 0 is one the instrument did not measure.
    if (value(role::deviation) && *value(role::deviation) != 0) q.error = std::fabs(*value(role::deviation)) / 100;
    // Zeros are kept for now, since only after the last row is it known whether another reading
    // has a chargeability other than 0.
    if (value(role::ip)) {
      q.ip = *value(role::ip);
      any_ip = any_ip || *q.ip != 0;
    }
    q.line = l.number;
    readings.push_back(q);
  }
  // Moved before the step below, which clears the chargeabilities in d.readings.
  d.readings = std::move(readings);
  // An M column of zeros only: no IP was measured.
  if (any_ip) d.meta.ip = ip_unit::mv_per_v;
  else
    for (auto& r : d.readings) r.ip.reset();
  // The readings refer to electrodes by index into the table's points, so these are copied once
  // the last row has added its own.
  d.electrodes = table.points;
  void_unmeasured(d);
  table.put_in_order(d);
  return d;
}

}  // namespace vescurve::lines
