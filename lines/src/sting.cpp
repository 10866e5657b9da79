// AGI SuperSting .stg: header lines naming the instrument, its firmware,
// the survey's period and number of records, and the unit of lengths; then
// one record a line, comma-separated, the electrodes by their places, and
// with IP a field "IP:" followed by the time slots' chargeabilities and
// their total, the record's chargeability (ms, the decay's integral over the
// slots as a share of the primary voltage).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "parts.h"
#include "vescurve/formats.h"

namespace vescurve::lines {

namespace {

// A record's fields: number, user, date, time, V/I, error (tenths of a
// percent), current (mA), apparent resistivity, command id, then x y z of
// A, B, M and N.
constexpr std::size_t record_fields = 21;
constexpr std::size_t resistance_at = 4, error_at = 5, rhoa_at = 7, places_at = 9;

// A place's text hashed eight bytes at a step (the map's key only: no
// result depends on it).
struct text_hash {
  std::size_t operator()(std::string_view t) const {
    std::uint64_t h = t.size();
    std::size_t k = 0;
    for (; k + 8 <= t.size(); k += 8) {
      std::uint64_t w;
      std::memcpy(&w, t.data() + k, 8);
      h = (h ^ w) * 0x9E3779B97F4A7C15u;
      h ^= h >> 29;
    }
    for (; k < t.size(); ++k) h = (h ^ static_cast<unsigned char>(t[k])) * 0x100000001B3u;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

bool is_record(std::string_view line) {
  const auto f = row_fields(line, ',');
  std::size_t n = 0;
  return f.size() >= record_fields && count(f[0], n, 100000000);
}

// The value after "Key:" in a header line, where the line holds it.
std::optional<std::string_view> after(std::string_view line, std::string_view key) {
  const auto at = lower(line).find(key);
  if (at == std::string::npos) return std::nullopt;
  const std::string_view rest = trim(line.substr(at + key.size()));
  return rest.substr(0, rest.find_first_of(" \t,"));
}

// A record's chargeability: the last of the numbers after its "IP:" field
// (which may hold the first itself: "IP: 4.1"), the total after the time
// slots'; none without the field.  A record whose IP field is followed by
// no number is refused.
expected<std::optional<double>> chargeability(std::string_view rest, std::size_t line) {
  // Most records' settings hold no IP: split only a rest that may.
  bool may = false;
  for (std::size_t k = 0; k + 2 < rest.size() && !may; ++k)
    may = rest[k + 2] == ':' && (rest[k] | 0x20) == 'i' && (rest[k + 1] | 0x20) == 'p';
  if (!may) return std::optional<double>{};
  const auto f = row_fields(rest, ',');
  for (std::size_t k = 0; k < f.size(); ++k) {
    if (f[k].size() < 3 || !same_word(f[k].substr(0, 3), "ip:")) continue;
    std::optional<double> last;
    double v = 0;
    const std::string_view own = trim(f[k].substr(3));
    if (!own.empty()) {
      if (!number(own, v)) return at_line(line, "the chargeability " + quoted(own) + " after 'IP:' is not a number");
      last = v;
    }
    for (std::size_t j = k + 1; j < f.size() && number(f[j], v); ++j) last = v;
    if (!last) return at_line(line, "the field 'IP:' is followed by no chargeability");
    return last;
  }
  return std::optional<double>{};
}

}  // namespace

expected<line_data> read_sting(const std::vector<text_line>& lines) {
  line_data d;
  d.meta.format = "sting";
  std::size_t at = 0;
  while (at < lines.size() && blank(lines[at].text)) ++at;
  if (at == lines.size()) return at_line(0, "an empty file");
  d.meta.title = utf8_text(trim(lines[at].text));
  // The header: the lines up to the unit's, or before the first record.
  std::optional<std::size_t> records;
  double to_metres = 1;
  for (; at < lines.size() && !is_record(lines[at].text); ++at) {
    const text_line& l = lines[at];
    if (const auto n = after(l.text, "records:")) {
      std::size_t v = 0;
      if (!count(*n, v, 100000000))
        return at_line(l.number, "the number of records " + quoted(*n) + " is not a whole number from 0 to 100000000");
      records = v;
    }
    if (lower(trim(l.text)).rfind("unit:", 0) == 0) {
      const std::string u = lower(trim(trim(l.text).substr(5)));
      if (u == "meter" || u == "metre" || u == "meters" || u == "metres" || u == "m") {
        to_metres = 1;
      } else if (u == "feet" || u == "foot" || u == "ft") {
        to_metres = 0.3048;
        d.meta.units = "ft";
      } else {
        return at_line(l.number, "the unit " + quoted(trim(trim(l.text).substr(5))) + " is neither meter nor feet");
      }
      ++at;
      break;  // the records follow the unit
    }
  }
  electrode_table table;
  std::unordered_map<std::string_view, std::size_t, text_hash> spelled;
  std::vector<std::string_view> f;
  bool any_ip = false;
  d.readings.reserve(lines.size() - at);
  for (; at < lines.size(); ++at) {
    const text_line& l = lines[at];
    if (blank(l.text)) continue;
    // The record's fields, then the rest (IP and settings) in one.
    row_fields(l.text, ',', f, record_fields + 1);
    if (f.size() < record_fields)
      return at_line(l.number, "a record holds at least " + std::to_string(record_fields) +
                                   " comma-separated fields (number, user, date, time, V/I, error, current, rho, "
                                   "command, x y z of A B M N), found " +
                                   std::to_string(f.size()));
    double v[record_fields] = {};
    for (const std::size_t k : {resistance_at, error_at, std::size_t{6}, rhoa_at})
      if (!number(f[k], v[k])) return at_line(l.number, "field " + std::to_string(k + 1) + " " + quoted(f[k]) + " is not a number");
    // An electrode's place by its text, x y z as the file spells them: a
    // line's few electrodes recur in every record, read once each.
    std::size_t e[4] = {};
    for (std::size_t j = 0; j < 4; ++j) {
      const std::size_t k = places_at + 3 * j;
      const std::string_view text(f[k].data(), static_cast<std::size_t>(f[k + 2].data() + f[k + 2].size() - f[k].data()));
      if (const auto seen = spelled.find(text); seen != spelled.end()) {
        e[j] = seen->second;
        continue;
      }
      for (std::size_t c = k; c < k + 3; ++c)
        if (!number(f[c], v[c])) return at_line(l.number, "the coordinate " + quoted(f[c]) + " is not a number");
      e[j] = table.at({v[k] * to_metres, v[k + 1] * to_metres, v[k + 2] * to_metres});
      spelled.emplace(text, e[j]);
    }
    line_reading r;
    r.a = e[0];
    r.b = e[1];
    r.m = e[2];
    r.n = e[3];
    r.resistance = v[resistance_at];
    // Ohm m, or ohm ft with lengths in feet.
    r.rhoa = v[rhoa_at] * to_metres;
    if (v[error_at] != 0) r.error = std::fabs(v[error_at]) / 1000;  // tenths of a percent; 0: none given
    auto ip = chargeability(f.size() > record_fields ? f[record_fields] : std::string_view(), l.number);
    if (!ip) return ip.failure();
    r.ip = *ip;
    any_ip = any_ip || (r.ip && *r.ip != 0);
    r.line = l.number;
    d.readings.push_back(r);
  }
  if (d.readings.empty() && !(records && *records == 0))
    return at_line(lines.back().number, "the file ends before its first record");
  if (records && d.readings.size() < *records)
    return at_line(lines.back().number, "the file ends before record " + std::to_string(d.readings.size() + 1) + " of " +
                                            std::to_string(*records));
  // Chargeabilities of zeros only: no IP was measured.
  if (any_ip) d.meta.ip = ip_unit::ms;
  else
    for (auto& r : d.readings) r.ip.reset();
  d.electrodes = table.points;
  void_unmeasured(d);
  table.put_in_order(d);
  return d;
}

}  // namespace vescurve::lines
