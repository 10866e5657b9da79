// DAS-1 (ERTLab DACQ) .data: '!' comment lines, '#' keyword lines, the
// electrode table between #elec_start and #elec_end (each electrode by
// cable and number, with its place), and the readings between #data_start
// and #data_end, their electrodes by cable and number.
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "parts.h"
#include "vescurve/formats.h"

namespace vescurve::lines {

namespace {

// A data row: ID A B M N Appres V/I Std Amp Std Current ContactR Date
// Gains (four words) Tx_V; a void row reads "* * TX Resist. out of range * *"
// after its electrodes.
constexpr std::size_t first_value = 5, appres_at = 5, resistance_at = 6, std_at = 7, least_fields = 8;

bool keyword(std::string_view line, std::string_view word) { return same_word(first_blank_field(line), word); }

}  // namespace

expected<line_data> read_das1(const std::vector<text_line>& lines) {
  line_data d;
  d.meta.format = "das-1";
  bool any = false;
  for (const auto& l : lines) any = any || !blank(l.text);
  if (!any) return at_line(0, "an empty file");
  const std::size_t end = lines.back().number;
  // Each electrode's name as the table writes it, viewed in the file's text.
  std::unordered_map<std::string_view, std::size_t> id;
  std::size_t at = 0;
  const auto find = [&](std::string_view word) {
    while (at < lines.size() && !keyword(lines[at].text, word)) ++at;
    return at < lines.size();
  };
  if (!find("#elec_start")) return at_line(end, "the file ends before #elec_start, the electrode table");
  for (++at;; ++at) {
    if (at == lines.size()) return at_line(end, "the file ends before #elec_end, the electrode table's end");
    const text_line& l = lines[at];
    if (blank(l.text) || trim(l.text).front() == '!') continue;
    if (keyword(l.text, "#elec_end")) break;
    // cable,electrode x y z terrain-z number
    const auto f = blank_fields(l.text);
    if (f.size() < 4)
      return at_line(l.number, "an electrode's line holds its cable,number and x y z, found " + counted(f.size(), "field"));
    double v[3] = {};
    for (std::size_t k = 0; k < 3; ++k)
      if (!number(f[k + 1], v[k])) return at_line(l.number, quoted(f[k + 1]) + " is not a number");
    if (!id.try_emplace(f[0], d.electrodes.size()).second)
      return at_line(l.number, "electrode " + quoted(f[0]) + " is in the table twice");
    d.electrodes.push_back({v[0], v[1], v[2]});
  }
  bool data = false;
  std::vector<std::string_view> f;
  while (find("#data_start")) {
    data = true;
    for (++at;; ++at) {
      if (at == lines.size()) return at_line(end, "the file ends before #data_end: the data are cut");
      const text_line& l = lines[at];
      if (blank(l.text) || trim(l.text).front() == '!') continue;
      if (keyword(l.text, "#data_end")) break;
      blank_fields(l.text, f, least_fields);
      if (f.size() < first_value + 1)
        return at_line(l.number, "a reading's line holds its ID, A B M N and its values, found " + counted(f.size(), "field"));
      std::size_t e[4] = {};
      for (std::size_t k = 0; k < 4; ++k) {
        const auto it = id.find(f[k + 1]);
        if (it == id.end())
          return at_line(l.number, "electrode " + quoted(f[k + 1]) + " is not in the electrode table");
        e[k] = it->second;
      }
      line_reading r;
      r.a = e[0];
      r.b = e[1];
      r.m = e[2];
      r.n = e[3];
      r.rhoa = NAN;
      r.line = l.number;
      // "* * TX Resist. out of range * *": no measurement.
      if (f[first_value] != "*") {
        if (f.size() < least_fields)
          return at_line(l.number, "a reading's line holds ID A B M N Appres V/I Std and more, found " +
                                       counted(f.size(), "field"));
        double v[least_fields] = {};
        for (const std::size_t k : {appres_at, resistance_at, std_at})
          if (!number(f[k], v[k])) return at_line(l.number, quoted(f[k]) + " is not a number");
        r.rhoa = v[appres_at];
        r.resistance = v[resistance_at];
        // The deviation of V/I in ohm; 0: none given.
        if (v[std_at] != 0 && v[resistance_at] != 0) r.error = std::fabs(v[std_at] / v[resistance_at]);
      }
      d.readings.push_back(r);
    }
    ++at;
  }
  if (!data) return at_line(end, "the file ends before #data_start, the readings");
  void_unmeasured(d);
  return d;
}

}  // namespace vescurve::lines
