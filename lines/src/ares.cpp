// ARES II .2dm: "Key: value" header lines, contact resistances, then after
// "Measured data:" a tab-separated header and one reading a row, the
// electrodes by number from 0 along the line, IP per window where measured.
#include <cmath>

#include "columns.h"
#include "vescurve/formats.h"

namespace vescurve::lines {

namespace {

// The array a "Method:" line names ("Dip-Dip overlap"); empty for another.
std::string array_of(std::string_view method) {
  const std::string m = lower(method);
  const auto has = [&](const char* w) { return m.find(w) != std::string::npos; };
  // The order of the tests matters, as each looks for a part of the text: "dipole-dipole" also
  // contains "pole-dip", so it has to be caught before the pole-dipole test.
  if (has("dip-dip") || has("dipole-dipole")) return "dipole-dipole";
  if (has("pole-dip")) return "pole-dipole";
  if (has("pole-pole")) return "pole-pole";
  // Tested before its two parts, since "wenner-schlumberger" would also match the tests for
  // "schlumberger" and "wenner" below.
  if (has("wenner-schlumberger") || has("wen-sch")) return "wenner-schlumberger";
  if (has("schlumberger")) return "schlumberger";
  if (has("wenner")) return "wenner";
  return {};
}

// An electrode's number, with or without the suffix "*1" or "*2" the
// instrument adds ("20*2"), which the printed AppRes shows not to move it.
bool electrode_number(std::string_view f, std::size_t& v) {
  const auto star = f.find('*');
  if (star != std::string_view::npos) {
    // The suffix is read only to check that it is a number; its value is dropped, so "20*2" and
    // "20" both give electrode 20.
    std::size_t suffix = 0;
    if (!count(f.substr(star + 1), suffix, 9)) return false;
    f = f.substr(0, star);
  }
  return count(f, v, 1000000);
}

// Whether a column's name is "IPk[%]", one window's chargeability.
bool ip_window(std::string_view name) {
  const std::string n = lower(name);
  // The shortest name that fits, "IP1[%]", has 6 characters. The size test comes first so that at
  // least one character stands between "ip" and "[%]" and the substr cannot start before the name
  // does.
  if (n.size() < 6 || n.rfind("ip", 0) != 0 || n.substr(n.size() - 3) != "[%]") return false;
  for (std::size_t k = 2; k + 3 < n.size(); ++k)
    if (n[k] < '0' || n[k] > '9') return false;
  return true;
}

}  // namespace

// One index, at, runs through the lines: first over the header up to "Measured data:", then over
// the column names, then over the rows. The header has to be complete before the first row,
// because each electrode's place is worked out from the distance, start and direction found there.
// The first line that cannot be read ends the whole read with its number.
expected<line_data> read_ares(const std::vector<text_line>& lines) {
  line_data d;
  d.meta.format = "ares";
  const std::size_t end = lines.empty() ? 0 : lines.back().number;
  // Left unset until its line is found, so that a missing distance can be reported; a missing
  // X-loc simply leaves the start at 0.
  std::optional<double> spacing;
  double start = 0;
  bool along_y = false;  // "Direction: Y": the places are y's
  std::vector<double> widths;
  std::size_t widths_line = 0;
  std::size_t at = 0;
  for (; at < lines.size() && !starts_with_word(lines[at].text, "measured data:"); ++at) {
    const text_line& l = lines[at];
    const auto colon = l.text.find(':');
    // Lines without a colon, and keys not named below, are passed over.
    if (colon == std::string_view::npos) continue;
    const std::string key = lower(trim(l.text.substr(0, colon)));
    const auto value = blank_fields(l.text.substr(colon + 1));
    // Takes the first field alone, so a unit after a blank, as in "5 m", does no harm.
    const auto length = [&](double& v) { return !value.empty() && number(value[0], v, true); };
    if (key == "electrode distance") {
      double v = 0;
      // Written as !(v > 0) so that a NaN is refused too.
      if (!length(v) || !(v > 0))
        return at_line(l.number, "the electrode distance " + quoted(trim(l.text.substr(colon + 1))) +
                                     " is not a positive length");
      spacing = v;
    } else if (key == "x-loc") {
      if (!length(start)) return at_line(l.number, "the X-loc " + quoted(trim(l.text.substr(colon + 1))) + " is not a number");
    } else if (key == "direction") {
      const std::string way = value.size() == 1 ? lower(value[0]) : std::string();
      if (way != "x" && way != "y")
        return at_line(l.number, "the direction " + quoted(trim(l.text.substr(colon + 1))) + " is neither X nor Y");
      along_y = way == "y";
    } else if (key == "method") {
      d.meta.array = array_of(l.text.substr(colon + 1));
    } else if (key == "ip windows") {
      // The windows' widths in ms, a unit word among them passed over.
      widths_line = l.number;
      for (const auto& f : fields(l.text.substr(colon + 1))) {
        double w = 0;
        if (number(f, w, true)) widths.push_back(w);
        else if (lower(f) != "ms" && lower(f) != "[ms]")
          return at_line(l.number, "the IP window " + quoted(f) + " is not a width in ms");
      }
    }
  }
  // Has to come before the next check, which reads lines[at].
  if (at == lines.size()) return at_line(end, "no 'Measured data:' line before the file ends");
  if (!spacing) return at_line(lines[at].number, "the header before 'Measured data:' gives no 'Electrode distance:'");
  d.meta.spacing = *spacing;
  ++at;
  while (at < lines.size() && blank(lines[at].text)) ++at;
  if (at == lines.size()) return at_line(end, "the file ends before the header of the measured data");
  const text_line& header = lines[at++];
  const auto names = tab_fields(header.text);
  const char* const needed[] = {"C1[el]", "C2[el]", "P1[el]", "P2[el]", "I[mA]", "U[mV]", "AppRes[Ohmm]"};
  // Where each needed column stands in the file, in the order of needed: 0 to 3 the electrodes, 4
  // the current, 5 the voltage, 6 the apparent resistivity. The rows below rely on these indices.
  std::size_t column[std::size(needed)] = {};
  for (std::size_t k = 0; k < std::size(needed); ++k) {
    const auto c = column_named(names, needed[k]);
    if (!c) return at_line(header.number, "the header of the measured data names no column " + quoted(needed[k]));
    column[k] = *c;
  }
  const auto deviation = column_named(names, "St-dev[%]");
  std::vector<std::size_t> ip_columns;
  for (std::size_t k = 0; k < names.size(); ++k)
    if (ip_window(names[k])) ip_columns.push_back(k);
  if (!ip_columns.empty()) {
    d.meta.ip = ip_unit::mv_per_v;
    if (widths.empty()) widths.assign(ip_columns.size(), 1);  // no widths given: the plain mean
    else if (widths.size() != ip_columns.size())
      return at_line(widths_line, "the IP windows give " + counted(widths.size(), "width") + " for " +
                                      counted(ip_columns.size(), "IP column"));
  }
  electrode_table table;
  for (; at < lines.size(); ++at) {
    const text_line& l = lines[at];
    if (blank(l.text)) continue;
    const auto f = tab_fields(l.text);
    // Every column index used below comes from names, so this check keeps f[c] in range; surplus
    // fields are accepted.
    if (f.size() < names.size())
      return at_line(l.number, "expected " + std::to_string(names.size()) + " fields as the header names them, found " +
                                   std::to_string(f.size()));
    std::size_t e[4] = {};
    for (std::size_t k = 0; k < 4; ++k)
      if (!electrode_number(f[column[k]], e[k]))
        return at_line(l.number, "the electrode " + quoted(f[column[k]]) + " of " + quoted(needed[k]) +
                                     " is not a number from 0");
    // Returns the error, or nothing when the field was read, so a true result means failure.
    const auto value = [&](std::size_t c, double& v) -> std::optional<error> {
      if (!number(f[c], v, true))
        return at_line(l.number, "the " + quoted(names[c]) + " " + quoted(f[c]) + " is not a number");
      return std::nullopt;
    };
    double current = 0, voltage = 0, rhoa = 0;
    for (const auto& [c, v] : {std::pair{column[4], &current}, std::pair{column[5], &voltage}, std::pair{column[6], &rhoa}})
      if (auto bad = value(c, *v)) return *bad;
    line_reading r;
    const auto place = [&](std::size_t n) {
      // With X-loc 10 and a distance of 5, electrode 3 lies at 10 + 3 * 5 = 25.
      const double along = start + static_cast<double>(n) * *spacing;
      return table.at(along_y ? point{0, along, 0} : point{along, 0, 0});
    };
    r.a = place(e[0]);
    r.b = place(e[1]);
    r.m = place(e[2]);
    r.n = place(e[3]);
    r.line = l.number;
    // No current, or an AppRes of 0 printed for a nonzero U (a negative U
    // among them): no measurement.
    if (current == 0 || (rhoa == 0 && voltage != 0)) {
      // The row is kept with its electrodes and line number, but without resistance, error or IP.
      r.rhoa = NAN;
      d.readings.push_back(r);
      continue;
    }
    r.rhoa = rhoa;
    // The current cannot be 0 here, as such rows were left above; 50 mV at 20 mA give 2.5 ohm.
    r.resistance = voltage / current;  // mV / mA
    if (deviation && !f[*deviation].empty()) {
      double s = 0;
      if (auto bad = value(*deviation, s)) return *bad;
      if (s != 0) r.error = std::fabs(s) / 100;  // the stacking's deviation in %; 0: none given
    }
    if (!ip_columns.empty()) {
      // The width-weighted mean of the windows, % to mV/V.
      double sum = 0, total = 0;
      // Widths and IP columns pair up by position, the first width with the leftmost IP column.
      for (std::size_t k = 0; k < ip_columns.size(); ++k) {
        double m = 0;
        if (auto bad = value(ip_columns[k], m)) return *bad;
        sum += widths[k] * m;
        total += widths[k];
      }
      // Widths of 20 and 40 with 1.0 % and 0.4 % sum to 36 over 60, a mean of 0.6 %, which is 6
      // mV/V. If the widths add up to 0, the reading gets no IP.
      if (total > 0) r.ip = 10 * sum / total;
    }
    d.readings.push_back(r);
  }
  d.electrodes = table.points;
  table.put_in_order(d);
  return d;
}

}  // namespace vescurve::lines
