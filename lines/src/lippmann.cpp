// Lippmann (GeoTest) .tx0: "* key = value" header lines with the electrode
// table, then after "* Data ***" the commented column names and units and
// one reading a row, blank-separated, electrodes by their number in the
// table; decimal commas where the system writes them.
#include <cmath>
#include <map>

#include "parts.h"
#include "vescurve/formats.h"

namespace vescurve::lines {

namespace {

// A header line's text after its '*', or none for a line without one.
std::optional<std::string_view> starred(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.empty() || t.front() != '*') return std::nullopt;
  return trim(t.substr(1));
}

// "Data ****": the line after which the readings come.
bool data_mark(std::string_view body) {
  if (lower(body.substr(0, 4)) != "data") return false;
  for (const char c : body.substr(4))
    if (c != '*' && c != ' ' && c != '\t') return false;
  return true;
}

// The array the spread's picture names ("Dipole-Dipole * A.B.....N.M *").
std::string array_of(std::string_view body) {
  const std::string b = lower(body);
  const auto starts = [&](const char* w) { return b.rfind(w, 0) == 0; };
  if (b.find('=') != std::string::npos) return {};
  if (starts("dipole-dipole")) return "dipole-dipole";
  if (starts("pole-dipole")) return "pole-dipole";
  if (starts("pole-pole")) return "pole-pole";
  if (starts("wenner-schlumberger")) return "wenner-schlumberger";
  if (starts("schlumberger")) return "schlumberger";
  if (starts("wenner")) return "wenner";
  return {};
}

std::optional<std::size_t> column_exactly(const std::vector<std::string_view>& names, std::string_view name) {
  for (std::size_t k = 0; k < names.size(); ++k)
    if (names[k] == name) return k;
  return std::nullopt;
}

}  // namespace

expected<line_data> read_lippmann(const std::vector<text_line>& lines) {
  line_data d;
  d.meta.format = "lippmann";
  const std::size_t end = lines.empty() ? 0 : lines.back().number;
  std::map<std::size_t, std::size_t> electrode;  // the table's number to the electrode's index
  std::size_t at = 0;
  for (; at < lines.size(); ++at) {
    const text_line& l = lines[at];
    // The lines without a '*' before the data are the contact resistances.
    const auto body = starred(l.text);
    if (!body) continue;
    if (data_mark(*body)) break;
    const auto eq = body->find('=');
    const std::string key = lower(trim(body->substr(0, eq)));
    const auto value = eq == std::string_view::npos ? std::vector<std::string_view>() : blank_fields(body->substr(eq + 1));
    if (key.rfind("electrode [", 0) == 0) {
      // "Electrode [  1] x y z (m) = 0.000 0.000 0.000"
      const auto close = key.find(']');
      std::size_t n = 0;
      point p;
      double* xyz[] = {&p.x, &p.y, &p.z};
      bool ok = close != std::string::npos && count(trim(std::string_view(key).substr(11, close - 11)), n, 1000000) &&
                value.size() == 3;
      for (std::size_t k = 0; ok && k < 3; ++k) ok = number(value[k], *xyz[k], true);
      if (!ok) return at_line(l.number, "an electrode's line is '* Electrode [n] x y z (m) = x y z', not " + quoted(trim(l.text)));
      if (!electrode.try_emplace(n, d.electrodes.size()).second)
        return at_line(l.number, "electrode " + std::to_string(n) + " is placed twice");
      d.electrodes.push_back(p);
    } else if (key.rfind("electrode separation", 0) == 0) {
      double s = 0;
      if (value.size() != 1 || !number(value[0], s, true) || !(s > 0))
        return at_line(l.number, "the electrode separation " + quoted(trim(body->substr(eq + 1))) + " is not a positive length");
      d.meta.spacing = s;
    } else if (d.meta.array.empty()) {
      d.meta.array = array_of(*body);
    }
  }
  if (at == lines.size()) return at_line(end, "no '* Data ***' line before the file ends");
  if (d.electrodes.empty()) return at_line(lines[at].number, "no '* Electrode [n]' line before the data places the electrodes");
  ++at;
  // The commented column names (A B M N among them) and units, then the rows.
  std::vector<std::string_view> names;
  std::optional<std::size_t> col[9];
  const char* const wanted[] = {"A", "B", "M", "N", "I", "U", "dU", "rho", "phi"};
  std::size_t names_line = 0;
  for (; at < lines.size(); ++at) {
    const text_line& l = lines[at];
    if (blank(l.text)) continue;
    if (const auto body = starred(l.text)) {
      if (!names.empty()) continue;  // the units, or comments
      const auto f = blank_fields(*body);
      if (column_exactly(f, "A") && column_exactly(f, "M")) {
        names = f;
        names_line = l.number;
        for (std::size_t k = 0; k < std::size(wanted); ++k) col[k] = column_exactly(names, wanted[k]);
        for (const std::size_t k : {0u, 1u, 2u, 3u, 7u})
          if (!col[k]) return at_line(l.number, "the data's column names give no " + quoted(wanted[k]));
        if (col[8]) d.meta.ip = ip_unit::mrad;
      }
      continue;
    }
    if (names.empty()) return at_line(l.number, "a reading before the data's column names (num A B M N ...)");
    const auto f = blank_fields(l.text);
    if (f.size() != names.size())
      return at_line(l.number, "expected " + std::to_string(names.size()) + " fields as the column names on line " +
                                   std::to_string(names_line) + " give, found " + std::to_string(f.size()));
    line_reading r;
    r.line = l.number;
    std::size_t* slot[] = {&r.a, nullptr, &r.m, nullptr};
    for (std::size_t k = 0; k < 4; ++k) {
      std::size_t n = 0;
      const std::string_view t = f[*col[k]];
      const auto it = count(t, n, 1000000) ? electrode.find(n) : electrode.end();
      if (it == electrode.end())
        return at_line(l.number, "electrode " + quoted(t) + " (" + wanted[k] + ") is none of the file's " +
                                     counted(electrode.size(), "electrode"));
      if (slot[k]) *slot[k] = it->second;
      else (k == 1 ? r.b : r.n) = it->second;
    }
    // A value or none ("-"), by its column.
    std::optional<double> v[std::size(wanted)];
    for (std::size_t k = 4; k < std::size(wanted); ++k) {
      if (!col[k] || f[*col[k]] == "-") continue;
      double x = 0;
      if (!number(f[*col[k]], x, true))
        return at_line(l.number, "the " + quoted(wanted[k]) + " " + quoted(f[*col[k]]) + " is not a number");
      v[k] = x;
    }
    r.rhoa = v[7] ? *v[7] : NAN;
    if (v[4] && v[5] && *v[4] != 0) r.resistance = *v[5] / *v[4];  // mV / mA
    if (v[6] && *v[6] != 0) r.error = std::fabs(*v[6]) / 100;      // dU, the stacking's deviation in %; 0: none given
    r.ip = v[8];
    if (std::isnan(r.rhoa)) {
      r.resistance.reset();
      r.ip.reset();
    }
    d.readings.push_back(r);
  }
  if (names.empty()) return at_line(end, "the file ends before the data's column names");
  return d;
}

}  // namespace vescurve::lines
