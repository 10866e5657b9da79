// The field data file: one reading a line.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "input/fields.h"
#include "vescurve/chargeability.h"
#include "vescurve/formats.h"
#include "vescurve/inversion.h"
#include "vescurve/portable_math.h"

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

}  // namespace

// std::from_chars takes no locale.
bool field_number(const std::string& f, double& v) {
  const char* b = f.data();
  const char* e = b + f.size();
  if (b != e && *b == '+') ++b;
  const auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e && b != e;
}

std::string quoted_field(std::string_view t) {
  std::string q = "'";
  q += shown(t, 40);
  q += '\'';
  return q;
}

std::vector<std::string> line_fields(std::string_view line, std::string& problem) { return fields(line, problem); }

namespace {

// A column's name as files spell it: case, a unit in brackets and a percent
// sign aside, then one of the usual spellings.  Returns the role (0 AB/2 or
// a, 1 MN/2 or n, 2 rhoa, 3 the error, 4 a column to pass over) or -1, and
// whether the name says the error is in percent.
std::string plain_name(std::string_view raw, bool& percent) {
  std::string n;
  int depth = 0;
  for (const char c : raw) {
    if (c == '%') percent = true;
    if (c == '(' || c == '[') ++depth;
    else if (c == ')' || c == ']') depth = depth > 0 ? depth - 1 : 0;
    else if (depth == 0 && c != ' ' && c != '%') n += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return n;
}

int role_of(std::string_view raw, bool& percent) {
  const std::string n = plain_name(raw, percent);
  static const struct {
    const char* name;
    int role;
  } known[] = {{"ab2", 0},     {"a", 0},       {"ab/2", 0},     {"ab_2", 0},         {"mn2", 1},      {"n", 1},
               {"mn/2", 1},    {"mn_2", 1},    {"rhoa", 2},     {"rho_a", 2},        {"rho", 2},      {"app.res.", 2},
               {"appres", 2},  {"ra", 2},      {"apparentresistivity", 2}, {"rhoa_ohm-m", 2}, {"err", 3}, {"error", 3},
               {"relerr", 3},  {"rel_err", 3}, {"sigma", 3},    {"-", 4},            {"k", 5},        {"dv", 6},
               {"deltav", 6},  {"du", 6},      {"v", 6},        {"u", 6},            {"i", 7},        {"current", 7},
               {"ma", 8},      {"m", 8},       {"m_a", 8},      {"chargeability", 8}, {"ip", 8},      {"ma_err", 9},
               {"ma_error", 9}, {"phase", 10},  {"phi", 10},     {"phase_err", 11}, {"phase_error", 11}, {"phaseerr", 11},
               {"xa", 12},     {"xb", 13},     {"xm", 14},      {"xn", 15}};
  for (const auto& k : known)
    if (n == k.name) return k.role;
  return -1;
}

// The roles: AB/2 (or a), MN/2 (or n), rhoa, the error, a column passed
// over, K, dV, I, the apparent chargeability and its error, the phase and
// its error, and the positions of A, B, M and N.
constexpr std::size_t roles = 16, ma_role = 8, ma_error_role = 9, phase_role = 10, phase_error_role = 11, xa_role = 12,
                      xb_role = 13, xn_role = 15;

// Whether a reading's columns place its electrodes by position.
bool placed(const std::array<int, roles>& role) { return role[xa_role] >= 0; }

}  // namespace

bool remote_column(std::string_view name) {
  bool percent = false;
  const int r = role_of(name, percent);
  return r == static_cast<int>(xb_role) || r == static_cast<int>(xn_role);
}

namespace {

// Which field holds each role; a name twice or one unknown is the complaint.
std::string column_roles(const std::vector<std::string>& names, std::array<int, roles>& role, bool& percent) {
  role.fill(-1);
  percent = false;
  for (std::size_t k = 0; k < names.size(); ++k) {
    bool pct = false;
    const int r = role_of(names[k], pct);
    if (r < 0)
      return "unknown column '" + shown(names[k], 40) + "' (expected ab2 or a, mn2 or n, rhoa, err, or - to pass one over)";
    if (r == 4) continue;
    if (role[static_cast<std::size_t>(r)] >= 0) return "column '" + shown(names[k], 40) + "' given twice";
    role[static_cast<std::size_t>(r)] = static_cast<int>(k);
    if (r == 3) percent = pct;
  }
  int positions = 0;
  for (std::size_t k = xa_role; k <= xn_role; ++k) positions += role[k] >= 0;
  if (positions > 0 && positions < 4) return "electrodes by position take four columns: xa, xb, xm and xn";
  if (positions == 4 && (role[0] >= 0 || role[1] >= 0))
    return "give the electrodes by position (xa, xb, xm, xn) or the array's spacings, not both";
  if ((role[0] < 0 && positions == 0) || (role[2] < 0 && (role[6] < 0 || role[7] < 0)))
    return "the columns must include ab2 (or a) and rhoa, or dV and I (and K where the geometry does not give it)";
  if (role[2] >= 0 && (role[5] >= 0 || role[6] >= 0 || role[7] >= 0)) return "give rhoa or K, dV and I, not both";
  if (role[ma_error_role] >= 0 && role[ma_role] < 0) return "ma_err needs a column of apparent chargeability (ma)";
  if (role[phase_error_role] >= 0 && role[phase_role] < 0) return "a phase_err column needs a phase column";
  return {};
}

// The unit in a name's brackets, lower case, without blanks: "ms" of "ma (ms)".
std::string bracketed_unit(std::string_view raw) {
  std::string u;
  int depth = 0;
  for (const char c : raw) {
    if (c == '(' || c == '[') ++depth;
    else if (c == ')' || c == ']') depth = depth > 0 ? depth - 1 : 0;
    else if (depth > 0 && c != ' ') u += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return u;
}

// What a chargeability column's values are divided by to give a fraction:
// mV/V (or no unit) and ms, by the factor given.
std::string chargeability_scale(std::string_view name, const chargeability_reading& ip, double& scale) {
  const std::string unit = bracketed_unit(name);
  if (unit.empty() || unit == "mv/v") return scale = millivolts_per_volt, std::string();
  if (unit == "ms") {
    if (!(ip.ms_per_mv > 0))
      return "column '" + shown(name, 40) + "' is integral chargeability in ms: give --ms-per-mv, the ms of 1 mV/V";
    return scale = ip.ms_per_mv * millivolts_per_volt, std::string();
  }
  return "column '" + shown(name, 40) + "': chargeability is read in mV/V or ms, not " + shown(unit, 20);
}

// A header line's names: split at tabs, commas or semicolons where it has
// any, so that a name may hold blanks ("App. Res. (Ohm m)"); else at blanks.
std::vector<std::string> header_names(std::string_view line) {
  const bool marked = line.find_first_of("\t,;") != std::string_view::npos;
  std::vector<std::string> out;
  std::string cur;
  for (const char c : line) {
    if (marked ? (c == '\t' || c == ',' || c == ';') : (c == ' ' || c == '\t')) {
      out.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  out.push_back(cur);
  std::vector<std::string> kept;
  for (auto& w : out) {
    while (!w.empty() && w.back() == ' ') w.pop_back();
    while (!w.empty() && w.front() == ' ') w.erase(w.begin());
    // A unit standing alone after a blank-separated name belongs to it.
    if (!marked && !kept.empty() && !w.empty() && (w.front() == '(' || w.front() == '[')) kept.back() += w;
    else if (!w.empty()) kept.push_back(w);
  }
  return kept;
}

}  // namespace

expected<data_file> parse_data(std::string_view text, double fallback_error, const std::vector<std::string>& columns,
                               array_kind array, const chargeability_reading& ip) {
  data_file d;
  auto& readings = d.readings;
  d.columns = columns;
  const auto fail = [](std::size_t line, std::string what) {
    return line == 0 ? fault(fault_kind::columns, std::move(what)) : fault(std::move(what), line);
  };
  // Which field holds AB/2 (or a), MN/2 (or n), rhoa and the error; -1: none.
  std::array<int, roles> role{0, -1, 1, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  // The chargeability columns' units, and the settling of them once the
  // columns are known.
  double ma_scale = 0, ma_error_scale = 0;
  const auto chargeability_units = [&](const std::vector<std::string>& names) {
    std::string e;
    if (role[ma_role] >= 0) e = chargeability_scale(names[static_cast<std::size_t>(role[ma_role])], ip, ma_scale);
    if (e.empty() && role[ma_error_role] >= 0)
      e = chargeability_scale(names[static_cast<std::size_t>(role[ma_error_role])], ip, ma_error_scale);
    d.chargeability = role[ma_role] >= 0;
    return e;
  };
  std::size_t named = 0;  // fields a line must have when the columns are named
  bool percent = false;   // the error column is in percent
  if (!columns.empty()) {
    if (auto e = column_roles(columns, role, percent); !e.empty()) return fail(0, e);
    if (auto e = chargeability_units(columns); !e.empty()) return fail(0, e);
    named = columns.size();
  }
  std::size_t three_fields = 0;  // lines of three fields in the plain order, for the check below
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
    auto f = fields(line, problem);
    if (f.empty() && problem.empty()) continue;
    // The first line of words may be a header, split its own way.
    bool header = false;
    if (first_content) {
      const auto names = header_names(line);
      const auto lead = line.find_first_not_of(" \t");
      const auto lead_end = line.find_first_of(" \t,;", lead);
      double x = 0;
      header = !names.empty() && lead != std::string_view::npos &&
               !field_number(std::string(line.substr(lead, lead_end == std::string_view::npos ? std::string_view::npos : lead_end - lead)), x);
      if (header) f = names;
    }
    if (!header && !problem.empty()) return fail(line_no, problem);
    first_content = false;
    if (header) {
      // Column names when every field is one we know; any other first line of
      // words is passed over, and the fields keep their plain order.
      // Names in the plain order (ab2 rhoa, say) change nothing: the error
      // stays optional.
      std::array<int, roles> r{};
      bool pct = false;
      if (columns.empty() && column_roles(f, r, pct).empty()) {
        d.columns = f;
        percent = pct;
        if (!(r[0] == 0 && r[1] < 0 && r[2] == 1 && f.size() <= 3 && r[ma_role] < 0 && r[phase_role] < 0)) {
          role = r;
          named = f.size();
          if (auto e = chargeability_units(f); !e.empty()) return fail(line_no, e);
        }
      }
      continue;
    }
    if (named ? f.size() != named : f.size() < 2 || f.size() > 3)
      return fail(line_no, named ? "expected " + std::to_string(named) + " fields as the columns name them, found " +
                                       std::to_string(f.size())
                                 : "expected 2 or 3 fields (AB/2, rhoa and an optional relative error), found " +
                                       std::to_string(f.size()));
    static const char* const what[] = {"AB/2", "MN/2", "rhoa", "the relative error", "", "K", "dV", "I", "ma", "ma_err",
                                       "the phase", "the phase error", "xa", "xb", "xm", "xn"};
    double v[roles] = {0, 0, 0, fallback_error, 0, 0, 0, 0, 0, ip.fallback_error, 0, 0, 0, 0, 0, 0};
    for (std::size_t k = 0; k < roles; ++k) {
      const int at = role[k];
      if (at < 0 || static_cast<std::size_t>(at) >= f.size()) continue;
      const std::string& x = f[static_cast<std::size_t>(at)];
      const std::string q = quoted_field(x);
      if (!field_number(x, v[k])) return fail(line_no, std::string(what[k]) + " " + q + " is not a number");
      // B and N may be remote, inf.
      if (k == xb_role || k == xn_role) {
        if (std::isnan(v[k])) return fail(line_no, std::string(what[k]) + " " + q + " is not a number");
        continue;
      }
      if (!std::isfinite(v[k])) return fail(line_no, std::string(what[k]) + " " + q + " is not finite");
      if (k >= xa_role) continue;
      if (k == ma_role || k == ma_error_role) {
        v[k] /= k == ma_role ? ma_scale : ma_error_scale;
        if (k == ma_role && !(std::fabs(v[k]) < 1))
          return fail(line_no, "ma " + q + " must lie above -1000 and below 1000 mV/V");
        if (k == ma_error_role && !(v[k] > 0)) return fail(line_no, "ma_err " + q + " must be positive");
        continue;
      }
      if (k == phase_role) continue;  // a phase of either sign: coupling and noise give negative ones
      if (k >= 5 && k <= 7) {
        if (v[k] == 0) return fail(line_no, std::string(what[k]) + " " + q + " must not be 0");
        continue;
      }
      if (k == 8) continue;  // a phase of either sign: coupling and noise give negative ones
      if (k == 1 ? v[k] < 0 : v[k] <= 0)
        return fail(line_no, std::string(what[k]) + " " + q + (k == 1 ? " must not be negative" : " must be positive"));
    }
    std::optional<electrodes> at;
    if (placed(role)) {
      at = electrodes{v[xa_role], v[xb_role], v[xa_role + 2], v[xn_role]};
      if (auto e = validate(*at); !e) return fail(line_no, e.failure().what);
      v[0] = electrodes_reach(*at);
      v[1] = 0;
    }
    if (role[2] < 0) {
      // rho_a = K dV / I, K from the geometry where the file gives none.
      const placement p{v[0], v[1]};
      if (role[5] < 0 && at) {
        v[5] = geometric_factor(*at);
      } else if (role[5] < 0) {
        if (auto e = validate(array, p); !e) return fail(line_no, e.failure().what);
        if (is_ideal(array, p)) return fail(line_no, "dV and I need the MN/2 they were measured across, or a K column");
        v[5] = geometric_factor(general_geometry(array, p));
      }
      v[2] = v[5] * v[6] / v[7];
      if (!(v[2] > 0) || !std::isfinite(v[2]))
        return fail(line_no, "K dV / I = " + shortest(v[2]) + " is not a positive apparent resistivity");
    }
    if (percent && role[3] >= 0) v[3] /= 100;
    if (role[3] >= 0 && static_cast<std::size_t>(role[3]) < f.size()) d.errors = true;
    if (!named && f.size() == 3) ++three_fields;
    readings.push_back({v[0], v[2], v[3], v[1], v[ma_role], d.chargeability ? v[ma_error_role] : 0, at});
    if (role[phase_role] >= 0) d.phase.push_back(v[phase_role]);
    if (role[phase_error_role] >= 0) d.phase_error.push_back(v[phase_error_role]);
    d.lines.push_back(line_no);
    if (readings.size() > max_readings)
      return fail(line_no, "more than " + std::to_string(max_readings) + " readings: a sounding takes at most that many");
  }
  if (readings.empty()) return fail(line_no == 0 ? 1 : line_no, "no readings");
  // Three unnamed columns whose second rises with the first and stays below
  // half of it are AB/2, MN/2 and rhoa (pyGIMLi's .ves, say), not AB/2, rhoa
  // and an error: read so, every "error" would be a resistivity.
  if (three_fields == readings.size() && readings.size() >= 3) {
    std::vector<const reading*> by(readings.size());
    for (std::size_t i = 0; i < readings.size(); ++i) by[i] = &readings[i];
    std::stable_sort(by.begin(), by.end(), [](const reading* x, const reading* y) { return x->spacing < y->spacing; });
    bool below = true, never_falls = true, rises = false;
    for (std::size_t i = 0; i < by.size(); ++i) {
      below = below && by[i]->rhoa < by[i]->spacing / 2;
      if (i > 0) never_falls = never_falls && by[i]->rhoa >= by[i - 1]->rhoa, rises = rises || by[i]->rhoa > by[i - 1]->rhoa;
    }
    if (below && never_falls && rises)
      return fail(d.lines.front(), "the second column looks like MN/2 (it rises with AB/2 and stays below half of it): "
                                   "name the columns with a header line or --columns, such as ab2,mn2,rhoa");
  }
  return d;
}

std::vector<reading> average_repeats(const std::vector<reading>& readings) {
  std::vector<reading> sorted = readings;
  std::stable_sort(sorted.begin(), sorted.end(), [](const reading& x, const reading& y) {
    if (x.second != y.second || x.spacing != y.spacing || !x.at || !y.at)
      return x.second != y.second ? x.second < y.second : x.spacing < y.spacing;
    const auto key = [](const electrodes& e) { return std::array<double, 4>{e.a, e.b, e.m, e.n}; };
    return key(*x.at) < key(*y.at);
  });
  std::vector<reading> out;
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i;
    double s = 0, e = 0, ms = 0, me = 0;
    // Readings by position repeat one another only at the same electrodes.
    const auto same_place = [](const reading& x, const reading& y) {
      if (!x.at || !y.at) return !x.at && !y.at;
      return x.at->a == y.at->a && x.at->b == y.at->b && x.at->m == y.at->m && x.at->n == y.at->n;
    };
    while (j < sorted.size() && sorted[j].second == sorted[i].second && sorted[j].spacing == sorted[i].spacing &&
           same_place(sorted[j], sorted[i])) {
      s += portable::log(sorted[j].rhoa);
      e += sorted[j].error;
      ms += sorted[j].ma;
      me += sorted[j].ma_error;
      ++j;
    }
    const auto n = static_cast<double>(j - i);
    const double mean = s / n;
    double ss = 0;
    for (std::size_t k = i; k < j; ++k) ss += (portable::log(sorted[k].rhoa) - mean) * (portable::log(sorted[k].rhoa) - mean);
    const double scatter = n > 1 ? std::sqrt(ss / (n - 1)) : 0;
    // The chargeability likewise, its mean and scatter in absolute terms.
    const double ma = ms / n;
    double mss = 0;
    for (std::size_t k = i; k < j; ++k) mss += (sorted[k].ma - ma) * (sorted[k].ma - ma);
    const double ma_scatter = n > 1 ? std::sqrt(mss / (n - 1)) : 0;
    out.push_back({sorted[i].spacing, portable::exp(mean), std::max(scatter, e / n / std::sqrt(n)), sorted[i].second, ma,
                   me > 0 ? std::max(ma_scatter, me / n / std::sqrt(n)) : 0, sorted[i].at});
    i = j;
  }
  return out;
}

std::vector<std::string> data_warnings(const data_file& d, array_kind a) {
  std::vector<std::string> w;
  {
    // Readings by their own electrodes repeat one another only at the same
    // electrodes, whatever their reach.
    std::vector<std::array<double, 6>> at;
    bool placed = false;
    for (const auto& r : d.readings) {
      const electrodes e = r.at ? *r.at : electrodes{0, 0, 0, 0};
      at.push_back({r.second, r.spacing, e.a, e.b, e.m, e.n});
      placed = placed || r.at;
    }
    std::sort(at.begin(), at.end());
    std::size_t repeated = 0;
    for (std::size_t i = 1; i < at.size(); ++i) repeated += at[i] == at[i - 1] && (i < 2 || at[i - 1] != at[i - 2]);
    if (repeated)
      w.push_back(std::to_string(repeated) +
                  (placed ? (repeated == 1 ? " set of electrodes is read more than once"
                                           : " sets of electrodes are read more than once")
                          : std::string(repeated == 1 ? " spacing is" : " spacings are") + " read more than once at one MN/2") +
                  "; each reading counts as its own (--average-repeats takes their mean)");
  }
  bool percent = !d.readings.empty();
  for (const auto& r : d.readings) percent = percent && r.error >= 1;
  if (percent)
    w.push_back("every relative error is 1 (100%) or more: errors are fractions (0.03 is 3%), not percent");
  // The second spacing under the other array's word: n for Schlumberger,
  // MN/2 for a dipole array (an array with none refuses the values).
  bool dipole_words = false, schlumberger_words = false;
  for (const auto& c : d.columns) {
    bool pct = false;
    const std::string n = plain_name(c, pct);
    dipole_words |= n == "n";
    schlumberger_words |= n == "mn2" || n == "mn/2" || n == "mn_2";
  }
  if (dipole_words && !takes_second(a)) {
    w.push_back(std::string("the columns name n, which the ") + array_name(a) + " array has none of");
  } else if (dipole_words && a == array_kind::schlumberger) {
    w.push_back("the columns name a and n, the dipole arrays' words, but the array is schlumberger (give the array)");
  } else if (schlumberger_words && takes_second(a) && a != array_kind::schlumberger) {
    w.push_back(std::string("the columns name mn2, Schlumberger's MN/2, but the array is ") + array_name(a) +
                " (whose second spacing is n): the column is read as n");
  }
  if (!d.phase.empty())
    w.push_back("the phase column is read but not fitted: the model is fitted to the resistivities alone");
  // A Wenner or dipole file read under the Schlumberger array: its a is
  // taken as AB/2, which is another earth.
  const bool spacing_a = std::find(d.columns.begin(), d.columns.end(), "a") != d.columns.end();
  if (spacing_a && !dipole_words && a == array_kind::schlumberger)
    w.push_back("the columns name a, the Wenner and dipole arrays' spacing, but the array is schlumberger: a is read as AB/2 (give the array)");
  return w;
}

}  // namespace vescurve
