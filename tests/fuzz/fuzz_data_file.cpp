// Fuzz target for the data file reader: any bytes as a data file, read in
// the plain order and with named columns, and as a survey.  A refusal is one
// printable line naming a line of the input; readings are usable or refused
// by validate, and a survey's stations come in order of x.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "vescurve/inversion.h"
#include "vescurve/profile.h"

using fuzz::one_line;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& columns : {std::vector<std::string>{}, std::vector<std::string>{"rhoa", "ab2", "mn2"}}) {
    const auto d = vescurve::parse_data(text, 0.03, columns);
    if (!d) {
      one_line(d.failure());
      continue;
    }
    require(!d->readings.empty() && d->readings.size() <= vescurve::max_readings);
    for (const auto& r : d->readings) require(r.spacing > 0 && r.rhoa > 0 && r.error > 0 && r.second >= 0);
    for (const auto a : vescurve::array_kinds) {
      const auto v = vescurve::validate(a, d->readings);
      if (!v) one_line(v.failure());
      for (const auto& w : vescurve::data_warnings(*d, a)) require(w.find('\n') == std::string::npos);
    }
  }
  const auto s = vescurve::parse_survey(text, 0.03);
  if (!s) {
    one_line(s.failure());
  } else {
    require(!s->stations.empty() && s->stations.size() <= vescurve::max_stations);
    for (std::size_t i = 0; i < s->stations.size(); ++i) {
      const auto& st = s->stations[i];
      require(i == 0 || s->stations[i - 1].x <= st.x);
      require(std::isfinite(st.x) && std::isfinite(st.y) && std::isfinite(st.elevation));
      require(s->table ? st.readings.empty() : st.readings.size() == st.lines.size() && !st.readings.empty());
      for (const auto& r : st.readings) require(r.spacing > 0 && r.rhoa > 0 && r.error > 0);
    }
  }
  return 0;
}
