// A line as JSON: the electrodes and the readings, in the file's order.
#include "vescurve/formats.h"
#include "vescurve/line.h"

namespace vescurve {

std::string line_json(const line_data& d) {
  std::string s = "{\"format\": ";
  append_json_string(s, d.meta.format);
  s += ", \"electrodes\": [";
  for (std::size_t k = 0; k < d.electrodes.size(); ++k) {
    if (k) s += ", ";
    const point& e = d.electrodes[k];
    const double xyz[] = {e.x, e.y, e.z};
    append_json_numbers(s, xyz);
  }
  s += "], \"readings\": [";
  // Indexes count from 0 in the electrodes array above. a and m convert to an optional that is
  // always set, so only b and n can come out as null.
  const auto index = [&](std::optional<std::size_t> e) { s += e ? std::to_string(*e) : "null"; };
  const auto value = [&](std::optional<double> v) {
    if (v) append_json_number(s, *v);
    else s += "null";
  };
  for (std::size_t k = 0; k < d.readings.size(); ++k) {
    const line_reading& r = d.readings[k];
    // The comma goes before every reading but the first, which leaves none trailing, as JSON
    // demands.
    s += k ? ",\n  {\"a\": " : "\n  {\"a\": ";
    index(r.a);
    s += ", \"b\": ";
    index(r.b);
    s += ", \"m\": ";
    index(r.m);
    s += ", \"n\": ";
    index(r.n);
    s += ", \"resistance\": ";
    value(r.resistance);
    s += ", \"rhoa\": ";
    append_json_number(s, r.rhoa);
    s += ", \"ip\": ";
    value(r.ip);
    s += ", \"ip_unit\": ";
    // The unit is written only beside a value, so a null ip has a null unit even where the line
    // has one.
    if (r.ip && d.meta.ip != ip_unit::none) append_json_string(s, ip_unit_name(d.meta.ip));
    else s += "null";
    s += ", \"error\": ";
    value(r.error);
    s += '}';
  }
  // Without readings the array closes on the same line, as "[]".
  s += d.readings.empty() ? "]}\n" : "\n]}\n";
  return s;
}

}  // namespace vescurve
