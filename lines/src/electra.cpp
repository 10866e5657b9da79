// Electra .ele: sections each under a "# name" line (the electrodes' count
// and places, the measurements' count, their column names and units), then
// one reading a row: A B M N by number in the electrode list, the current
// and voltages peak to peak, the printed rhoa, and the signal's samples.
#include <algorithm>
#include <cmath>

#include "parts.h"
#include "vescurve/formats.h"

namespace vescurve::lines {

namespace {

// The first want fields of a row, split at blanks and tabs, into out (its
// room kept from row to row), and the number of all its fields: a row holds
// hundreds of the signal's samples, which are only counted.
std::size_t leading_fields(std::string_view row, std::size_t want, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t n = 0, i = 0;
  const auto separator = [](char c) { return c == ' ' || c == '\t'; };
  while (i < row.size()) {
    while (i < row.size() && separator(row[i])) ++i;
    if (i == row.size()) break;
    const std::size_t b = i;
    while (i < row.size() && !separator(row[i])) ++i;
    if (n++ < want) out.push_back(row.substr(b, i - b));
  }
  return n;
}

}  // namespace

expected<line_data> read_electra(const std::vector<text_line>& lines) {
  line_data d;
  d.meta.format = "electra";
  const std::size_t end = lines.empty() ? 0 : lines.back().number;
  std::string section;
  std::optional<std::size_t> electrodes, measurements;
  std::vector<std::string_view> names;
  std::size_t col[7] = {};
  const char* const wanted[] = {"a", "b", "m", "n", "i(ab)", "v(mn)", "rhoa"};
  bool units_seen = false;
  std::size_t used = 0;  // the fields a row's values come from
  std::vector<std::string_view> row;
  // A section's single whole number.
  const auto count_value = [&](const text_line& l, std::optional<std::size_t>& v) -> std::optional<error> {
    const auto f = blank_fields(l.text);
    std::size_t n = 0;
    if (v || f.size() != 1 || !count(f[0], n, 100000000))
      return at_line(l.number, "the " + section + " " + quoted(trim(l.text)) + " is not one whole number");
    v = n;
    return std::nullopt;
  };
  for (const text_line& l : lines) {
    if (blank(l.text)) continue;
    const std::string_view t = trim(l.text);
    if (t.front() == '#') {
      std::string name;
      for (const auto& w : blank_fields(t.substr(1))) {
        if (!name.empty()) name += ' ';
        name += lower(w);
      }
      if (section == "meas." && !units_seen) {
        units_seen = true;  // "# [#] [mApp] ...": the units
        continue;
      }
      section = name.rfind("meas.", 0) == 0 ? "meas." : name;
      if (section != "meas.") continue;
      if (!names.empty()) return at_line(l.number, "a second '# Meas.' line");
      names = blank_fields(t.substr(1));
      for (std::size_t k = 0; k < std::size(wanted); ++k) {
        std::size_t c = 0;
        while (c < names.size() && lower(names[c]) != wanted[k]) ++c;
        if (c == names.size()) return at_line(l.number, "the column names give no " + quoted(wanted[k]));
        col[k] = c;
        used = std::max(used, c + 1);
      }
      if (!measurements) return at_line(l.number, "no '# Total enabled measurements' before the readings");
      d.readings.reserve(std::min(*measurements, lines.size()));
      continue;
    }
    if (section == "original file") {
      if (d.meta.title.empty()) d.meta.title = utf8_text(t);
    } else if (section == "total enabled electrodes") {
      if (auto bad = count_value(l, electrodes)) return *bad;
    } else if (section == "total enabled measurements") {
      if (auto bad = count_value(l, measurements)) return *bad;
    } else if (section == "x y z") {
      if (!electrodes) return at_line(l.number, "an electrode's place before '# Total enabled electrodes'");
      if (d.electrodes.size() == *electrodes)
        return at_line(l.number, "more electrodes' places than the file's " + std::to_string(*electrodes));
      const auto f = blank_fields(t);
      point p;
      double* xyz[] = {&p.x, &p.y, &p.z};
      if (f.size() != 3) return at_line(l.number, "an electrode's place is x y z, not " + counted(f.size(), "field"));
      for (std::size_t k = 0; k < 3; ++k)
        if (!number(f[k], *xyz[k], true)) return at_line(l.number, quoted(f[k]) + " is not a number");
      d.electrodes.push_back(p);
    } else if (section == "meas.") {
      if (!electrodes || d.electrodes.size() != *electrodes)
        return at_line(l.number, "a reading before the places of all the file's " +
                                     counted(electrodes.value_or(0), "electrode") + " ('# X Y Z')");
      if (d.readings.size() == *measurements)
        return at_line(l.number, "more readings than the file's " + std::to_string(*measurements));
      if (const std::size_t n = leading_fields(t, used, row); n != names.size())
        return at_line(l.number, "expected " + std::to_string(names.size()) + " fields as the column names give, found " +
                                     std::to_string(n));
      double v[std::size(wanted)] = {};
      for (std::size_t k = 0; k < std::size(wanted); ++k)
        if (!number(row[col[k]], v[k], true))
          return at_line(l.number, "the " + quoted(names[col[k]]) + " " + quoted(row[col[k]]) + " is not a number");
      line_reading r;
      r.line = l.number;
      std::size_t e[4] = {};
      for (std::size_t k = 0; k < 4; ++k) {
        if (v[k] != std::floor(v[k]) || !(v[k] >= 1 && v[k] <= static_cast<double>(d.electrodes.size())))
          return at_line(l.number, "electrode " + quoted(row[col[k]]) + " is none of the file's " +
                                       counted(d.electrodes.size(), "electrode"));
        e[k] = static_cast<std::size_t>(v[k]) - 1;
      }
      r.a = e[0];
      r.b = e[1];
      r.m = e[2];
      r.n = e[3];
      // Without a current no measurement; else R in ohm from mVpp over mApp.
      if (v[4] == 0) {
        r.rhoa = NAN;
      } else {
        r.rhoa = v[6];
        r.resistance = v[5] / v[4];
      }
      d.readings.push_back(r);
    }
  }
  if (!electrodes) return at_line(end, "the file ends before '# Total enabled electrodes'");
  if (d.electrodes.size() != *electrodes)
    return at_line(end, "the file ends before electrode " + std::to_string(d.electrodes.size() + 1) + " of " +
                            std::to_string(*electrodes));
  if (names.empty()) return at_line(end, "the file ends before the readings ('# Meas.')");
  if (d.readings.size() != *measurements)
    return at_line(end, "the file ends before reading " + std::to_string(d.readings.size() + 1) + " of " +
                            std::to_string(*measurements));
  return d;
}

}  // namespace vescurve::lines
