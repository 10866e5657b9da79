// OhmPi .csv: one header row naming the columns, one reading a row, the
// electrodes by number without places and the values resistances.
#include <cmath>

#include "parts.h"
#include "vescurve/formats.h"

namespace vescurve::lines {

namespace {

constexpr std::size_t max_electrode = 100000;

}  // namespace

expected<line_data> read_ohmpi(const std::vector<text_line>& lines) {
  line_data d;
  d.meta.format = "ohmpi";
  std::size_t at = 0;
  while (at < lines.size() && blank(lines[at].text)) ++at;
  if (at == lines.size()) return at_line(0, "an empty file");
  const text_line& header = lines[at++];
  const auto names = row_fields(header.text, ',');
  const auto column = [&](std::string_view name) -> std::optional<std::size_t> {
    for (std::size_t k = 0; k < names.size(); ++k)
      if (lower(names[k]) == name) return k;
    return std::nullopt;
  };
  const std::optional<std::size_t> electrode[4] = {column("a"), column("b"), column("m"), column("n")};
  const auto r_at = column("r_[ohm]"), std_at = column("r_std_[%]");
  const auto v_at = column("vmn_[mv]"), i_at = column("iab_[ma]");
  for (const auto& e : electrode)
    if (!e) return at_line(header.number, "the header names no column a, b, m or n");
  if (!r_at && !(v_at && i_at)) return at_line(header.number, "the header names no column r_[Ohm] (nor vmn_[mV] and iab_[mA])");
  std::size_t highest = 0;
  std::vector<std::string_view> f;
  d.readings.reserve(lines.size() - at);
  for (; at < lines.size(); ++at) {
    const text_line& l = lines[at];
    if (blank(l.text)) continue;
    row_fields(l.text, ',', f);
    // A row cut short is refused; an empty field of a whole row is none.
    for (const auto k : {electrode[0], electrode[1], electrode[2], electrode[3], r_at, std_at, v_at, i_at})
      if (k && *k >= f.size())
        return at_line(l.number, "the row ends before its column " + quoted(names[*k]) + " (" + counted(f.size(), "field") + ")");
    const auto field = [&](std::size_t k) { return f[k]; };
    std::size_t e[4] = {};
    for (std::size_t k = 0; k < 4; ++k)
      if (!count(field(*electrode[k]), e[k], max_electrode) || e[k] == 0)
        return at_line(l.number, "the electrode " + std::string(1, "abmn"[k]) + " " + quoted(field(*electrode[k])) +
                                     " is not a number from 1 to " + std::to_string(max_electrode));
    line_reading r = numbered_reading(e, highest);
    // R as the file gives it; vmn / iab where it gives no r (they differ).
    const auto value = [&](std::size_t k, const char* what) -> expected<std::optional<double>> {
      const std::string_view t = field(k);
      // An empty field or nan: no measurement.
      if (t.empty() || same_word(t, "nan")) return std::optional<double>();
      double v = 0;
      if (!number(t, v)) return at_line(l.number, std::string("the ") + what + " " + quoted(t) + " is not a number");
      return std::optional<double>(v);
    };
    if (r_at) {
      auto v = value(*r_at, "r_[Ohm]");
      if (!v) return v.failure();
      r.resistance = *v;
    } else {
      auto v = value(*v_at, "vmn_[mV]"), i = value(*i_at, "iab_[mA]");
      if (!v) return v.failure();
      if (!i) return i.failure();
      if (*v && *i && **i != 0) r.resistance = **v / **i;
    }
    if (std_at) {
      auto s = value(*std_at, "r_std_[%]");
      if (!s) return s.failure();
      // It carries the sign of r; 0: none given.
      if (*s && **s != 0) r.error = std::fabs(**s) / 100;
    }
    r.line = l.number;
    d.readings.push_back(r);
  }
  place_numbered(d, highest);
  return d;
}

}  // namespace vescurve::lines
