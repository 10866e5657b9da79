// The unified data format of BERT and pyGIMLi (.ohm, .dat, .data): the
// electrode table, then the readings by electrode number under a comment
// that names their columns; and the same written back.
#include <algorithm>
#include <cmath>

#include "parts.h"
#include "vescurve/formats.h"

namespace vescurve::lines {

namespace {

// A line cut at its comment: the numbers before '#', the words after it.
struct commented {
  std::string_view content, comment;
  std::size_t number = 0;
};

commented cut(const text_line& l) {
  const auto hash = l.text.find('#');
  if (hash == std::string_view::npos) return {l.text, {}, l.number};
  return {l.text.substr(0, hash), l.text.substr(hash + 1), l.number};
}

// What a data column holds.
enum class column { a, b, m, n, rhoa, resistance, error, ip, current, voltage, k, other };

struct column_of {
  column role = column::other;
  double scale = 1;  // to ohm m, ohm, relative, A, V
};

// A column's name as the format's comment gives it: "R", "err/%", "ip/mrad", "i/mA".
column_of role_of(std::string_view token) {
  const std::string t = lower(token);
  const auto slash = t.find('/');
  const std::string name = t.substr(0, slash), unit = slash == std::string::npos ? "" : t.substr(slash + 1);
  const double milli = unit == "ma" || unit == "mv" ? 1e-3 : 1;
  if (name == "a" || name == "c1") return {column::a};
  if (name == "b" || name == "c2") return {column::b};
  if (name == "m" || name == "p1") return {column::m};
  if (name == "n" || name == "p2") return {column::n};
  if (name == "rhoa" || name == "ra") return {column::rhoa};
  if (name == "r" || name == "rho") return {column::resistance};
  if (name == "err") return {column::error, unit == "%" ? 0.01 : 1};
  if (name == "ip") return {column::ip};
  if (name == "i") return {column::current, milli};
  if (name == "u") return {column::voltage, milli};
  if (name == "k") return {column::k};
  return {column::other};
}

// The IP unit a column name gives: mrad unless it says otherwise.
ip_unit ip_unit_of(std::string_view token) {
  const std::string t = lower(token);
  const auto slash = t.find('/');
  const std::string unit = slash == std::string::npos ? "" : t.substr(slash + 1);
  if (unit == "mv/v") return ip_unit::mv_per_v;
  if (unit == "ms" || unit == "msec") return ip_unit::ms;
  return ip_unit::mrad;
}

// The names of the data columns if the comment gives a, b, m and n among them.
std::vector<std::string_view> column_names(std::string_view comment) {
  auto names = blank_fields(comment);
  int found = 0;
  for (const auto& t : names) {
    const column c = role_of(t).role;
    found += c == column::a || c == column::b || c == column::m || c == column::n;
  }
  if (found < 4) names.clear();
  return names;
}

}  // namespace

bool looks_bert(const std::vector<text_line>& lines) {
  std::size_t seen = 0;
  std::size_t v = 0;
  for (const auto& l : lines) {
    const auto f = blank_fields(cut(l).content);
    if (f.empty()) continue;
    if (seen++ == 0) {
      if (f.size() != 1 || !count(f[0], v, 100000000)) return false;
      continue;
    }
    double x = 0;
    if (v == 0) return f.size() == 1;
    if (f.size() != 2 && f.size() != 3) return false;
    for (const auto& t : f)
      if (!number(t, x, true)) return false;
    return true;
  }
  return false;
}

expected<line_data> read_bert(const std::vector<text_line>& lines) {
  line_data d;
  d.meta.format = "bert";
  std::size_t at = 0;
  std::string_view last_comment;
  const auto next = [&]() -> std::optional<commented> {
    while (at < lines.size()) {
      const commented c = cut(lines[at++]);
      if (!blank(c.comment)) last_comment = c.comment;
      if (!blank(c.content)) return c;
    }
    return std::nullopt;
  };
  const std::size_t end = lines.empty() ? 0 : lines.back().number;
  const auto count_line = [&](const char* what) -> expected<std::size_t> {
    const auto l = next();
    if (!l) return at_line(end, std::string("the file ends before the ") + what);
    const auto f = blank_fields(l->content);
    std::size_t v = 0;
    if (f.size() != 1 || !count(f[0], v, 100000000))
      return at_line(l->number, std::string("the ") + what + " " + quoted(trim(l->content)) + " is not a whole number");
    return v;
  };
  auto electrodes = count_line("number of electrodes");
  if (!electrodes) return electrodes.failure();
  // A count is only a claim until the lines are there.
  d.electrodes.reserve(std::min(*electrodes, lines.size()));
  for (std::size_t k = 0; k < *electrodes; ++k) {
    // Column names such as "x y z" or "x z" in the comment before the table
    // are the only words; two numbers are always x and the elevation.
    const auto l = next();
    if (!l)
      return at_line(end, "the file ends before electrode " + std::to_string(k + 1) + " of " + std::to_string(*electrodes));
    const auto f = blank_fields(l->content);
    if (f.size() != 2 && f.size() != 3)
      return at_line(l->number, "an electrode's line holds x and z, or x, y and z; found " + counted(f.size(), "field"));
    double v[3] = {};
    for (std::size_t i = 0; i < f.size(); ++i)
      if (!number(f[i], v[i], true)) return at_line(l->number, quoted(f[i]) + " is not a number");
    d.electrodes.push_back(f.size() == 2 ? point{v[0], 0, v[1]} : point{v[0], v[1], v[2]});
  }
  last_comment = {};
  auto readings = count_line("number of data");
  if (!readings) return readings.failure();
  // The count line's own comment may name the columns; a later comment line
  // before the first reading does so too.
  std::vector<std::string_view> names = column_names(last_comment);
  std::vector<column_of> roles;
  std::vector<bool> derived;
  d.readings.reserve(std::min(*readings, lines.size()));
  derived.reserve(std::min(*readings, lines.size()));
  bool has[12] = {};
  std::size_t ip_at = 0;
  std::vector<std::string_view> f;
  for (std::size_t k = 0; k < *readings; ++k) {
    const auto l = next();
    if (!l) return at_line(end, "the file ends before reading " + std::to_string(k + 1) + " of " + std::to_string(*readings));
    if (k == 0) {
      if (auto from = column_names(last_comment); !from.empty()) names = from;
      if (names.empty()) names = {"a", "b", "m", "n", "rhoa", "err"};
      for (std::size_t c = 0; c < names.size(); ++c) {
        roles.push_back(role_of(names[c]));
        has[static_cast<int>(roles.back().role)] = true;
        if (roles.back().role == column::ip) ip_at = c;
      }
      if (has[static_cast<int>(column::ip)]) d.meta.ip = ip_unit_of(names[ip_at]);
    }
    blank_fields(l->content, f);
    // Without column names the error column is optional.
    const bool plain = roles.size() == 6 && names[5] == "err" && f.size() == 5;
    if (f.size() != roles.size() && !plain)
      return at_line(l->number, "expected " + std::to_string(roles.size()) + " fields as the columns name them, found " +
                                    std::to_string(f.size()));
    line_reading r;
    r.line = l->number;
    r.rhoa = NAN;
    std::optional<double> current, voltage, k_factor;
    for (std::size_t c = 0; c < f.size(); ++c) {
      double v = 0;
      if (!number(f[c], v, true)) return at_line(l->number, quoted(f[c]) + " is not a number");
      v *= roles[c].scale;
      const column role = roles[c].role;
      if (role == column::a || role == column::b || role == column::m || role == column::n) {
        if (v != std::floor(v) || v < 0 || v > static_cast<double>(d.electrodes.size()))
          return at_line(l->number, "electrode " + quoted(f[c]) + " is none of the file's " +
                                        counted(d.electrodes.size(), "electrode") + " (0 for a remote one)");
        const auto e = static_cast<std::size_t>(v);
        std::optional<std::size_t> index;
        if (e > 0) index = e - 1;
        if (role == column::a || role == column::m) {
          if (!index) return at_line(l->number, std::string(role == column::a ? "A" : "M") + " cannot be remote (0)");
          (role == column::a ? r.a : r.m) = *index;
        } else {
          (role == column::b ? r.b : r.n) = index;
        }
      } else if (role == column::rhoa) {
        r.rhoa = v;
      } else if (role == column::resistance) {
        r.resistance = v;
      } else if (role == column::error) {
        if (v != 0) r.error = v;  // 0: no error given
      } else if (role == column::ip) {
        r.ip = v;
      } else if (role == column::current) {
        current = v;
      } else if (role == column::voltage) {
        voltage = v;
      } else if (role == column::k) {
        k_factor = v;
      }
    }
    if (!r.resistance && current && voltage) r.resistance = *voltage / *current;
    bool derive = false;
    if (std::isnan(r.rhoa) && r.resistance) {
      if (k_factor) r.rhoa = *k_factor * *r.resistance;
      else derive = true;
    }
    if (!has[static_cast<int>(column::rhoa)] && !r.resistance)
      return at_line(l->number, "the columns give neither rhoa nor r (nor u and i)");
    d.readings.push_back(r);
    derived.push_back(derive);
  }
  if (*readings == 0) return d;
  rhoa_from_resistance(d, derived);
  return d;
}

}  // namespace vescurve::lines

namespace vescurve {

expected<std::string> write_bert(const line_data& d) {
  // A column of r or ip where every reading has one; of err where any has
  // one, 0 for none.
  bool all_r = !d.readings.empty(), all_ip = d.meta.ip != ip_unit::none && !d.readings.empty(), any_err = false;
  for (const auto& r : d.readings) {
    all_r = all_r && r.resistance.has_value();
    all_ip = all_ip && r.ip.has_value();
    any_err = any_err || r.error.has_value();
  }
  std::string s = std::to_string(d.electrodes.size()) + "# Number of electrodes\n#x y z\n";
  for (const auto& e : d.electrodes) {
    append_shortest(s, e.x);
    s += '\t';
    append_shortest(s, e.y);
    s += '\t';
    append_shortest(s, e.z);
    s += '\n';
  }
  s += std::to_string(d.readings.size()) + "# Number of data\n#a\tb\tm\tn\trhoa";
  if (all_r) s += "\tr";
  if (all_ip) s += std::string("\tip/") + ip_unit_name(d.meta.ip);
  if (any_err) s += "\terr";
  s += '\n';
  const auto index = [&](std::optional<std::size_t> e) { s += e ? std::to_string(*e + 1) : "0"; };
  for (const auto& r : d.readings) {
    // The format has no word for a missing value.
    if (!std::isfinite(r.rhoa))
      return lines::at_line(r.line, "a reading without an apparent resistivity, which the unified data format cannot hold");
    index(r.a);
    s += '\t';
    index(r.b);
    s += '\t';
    index(r.m);
    s += '\t';
    index(r.n);
    s += '\t';
    append_shortest(s, r.rhoa);
    for (const auto& [all, v] : {std::pair{all_r, r.resistance}, std::pair{all_ip, r.ip},
                                 std::pair{any_err, std::optional<double>(r.error.value_or(0))}})
      if (all) {
        s += '\t';
        append_shortest(s, *v);
      }
    s += '\n';
  }
  s += "0\n";
  return s;
}

}  // namespace vescurve
