// ABEM Lund (ERIC) exports, .ohm: a header of values with comments in
// braces, then blocks of readings, each at its station, the electrodes'
// positions relative to the station and the values resistances.
#include <cmath>

#include "parts.h"
#include "vescurve/formats.h"

namespace vescurve::lines {

namespace {

// A line's first number, before its comment in braces: "4   { electrode take-out spacing }".
bool leading_number(std::string_view line, double& v) {
  const auto f = blank_fields(line.substr(0, line.find('{')));
  return !f.empty() && number(f[0], v);
}

}  // namespace

expected<line_data> read_abem_lund(const std::vector<text_line>& lines) {
  line_data d;
  d.meta.format = "abem-lund";
  if (lines.empty()) return at_line(0, "an empty file");
  d.meta.title = utf8_text(trim(lines[0].text));
  std::size_t at = 1;
  const std::size_t end = lines.back().number;
  const auto next = [&]() -> const text_line* {
    while (at < lines.size() && blank(lines[at].text)) ++at;
    return at < lines.size() ? &lines[at++] : nullptr;
  };
  const auto value_line = [&](const char* what) -> expected<double> {
    const text_line* l = next();
    if (!l) return at_line(end, std::string("the file ends before the ") + what);
    double v = 0;
    if (!leading_number(l->text, v))
      return at_line(l->number, std::string("the ") + what + " " + quoted(trim(l->text)) + " is not a number");
    return v;
  };
  if (auto first = value_line("first station coordinate"); !first) return first.failure();
  if (!next()) return at_line(end, "the file ends before the date and version");
  auto spacing = value_line("electrode take-out spacing");
  if (!spacing) return spacing.failure();
  d.meta.spacing = *spacing;
  auto protocols = value_line("number of protocol files");
  if (!protocols) return protocols.failure();
  if (!(*protocols >= 1 && *protocols <= 1000 && *protocols == std::floor(*protocols)))
    return at_line(lines[at - 1].number, "the number of protocol files is not a whole number from 1 to 1000");
  // Each protocol: its name and number, then its file.
  for (int k = 0; k < static_cast<int>(*protocols) * 2; ++k)
    if (!next()) return at_line(end, "the file ends before the protocols' names and files");
  electrode_table table;
  std::vector<bool> derived;
  // Blocks: the number of readings and a flag, the station, the date, the readings.
  while (const text_line* head = next()) {
    const auto hf = blank_fields(head->text);
    std::size_t count = 0;
    if (hf.size() != 2 || !lines::count(hf[0], count, 100000000))
      return at_line(head->number, "a block of readings starts with their number and a flag, not " + quoted(trim(head->text)));
    auto station = value_line("station coordinate");
    if (!station) return station.failure();
    if (!next()) return at_line(end, "the file ends before the block's date and version");
    for (std::size_t k = 0; k < count; ++k) {
      const text_line* l = next();
      if (!l) return at_line(end, "the file ends before reading " + std::to_string(k + 1) + " of " + std::to_string(count));
      const auto f = blank_fields(l->text);
      if (f.size() < 6)
        return at_line(l->number, "expected C1 C2 P1 P2, the resistance and its variation, found " + counted(f.size(), "field"));
      double v[6];
      for (std::size_t i = 0; i < 6; ++i)
        if (!number(f[i], v[i])) return at_line(l->number, quoted(f[i]) + " is not a number");
      line_reading r;
      r.a = table.at({*station + v[0], 0, 0});
      r.b = table.at({*station + v[1], 0, 0});
      r.m = table.at({*station + v[2], 0, 0});
      r.n = table.at({*station + v[3], 0, 0});
      r.resistance = v[4];
      r.rhoa = NAN;
      if (v[5] != 0) r.error = std::fabs(v[5]) / 100;  // the variation coefficient in %; 0: none given
      r.line = l->number;
      d.readings.push_back(r);
      derived.push_back(true);
    }
  }
  table.put_in_order(d);
  rhoa_from_resistance(d, derived);
  return d;
}

}  // namespace vescurve::lines
