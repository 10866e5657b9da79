// Fuzz target for the line readers: any bytes as a line file, the format
// recognised and named by each reader.  A refusal is one printable line
// naming a line the input has; a line read has its readings' electrodes in
// its table, is written back by the writers to the same number of readings,
// is valid JSON, and every reading stands at one station.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_checks.h"
#include "vescurve/formats.h"
#include "vescurve/line.h"

using fuzz::one_line;
using fuzz::require;

namespace {

void check_line(const vescurve::line_data& d, std::size_t lines) {
  const std::size_t e = d.electrodes.size();
  for (const auto& r : d.readings) {
    require(r.a < e && r.m < e && (!r.b || *r.b < e) && (!r.n || *r.n < e));
    require(r.line >= 1 && r.line <= lines);
    require(!std::isinf(r.rhoa));
  }
  for (const auto& p : d.electrodes) require(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  require(vescurve::parse_json(vescurve::line_json(d)).ok());
  for (const auto& written : {vescurve::write_res2dinv(d), vescurve::write_bert(d)}) {
    if (!written) {
      one_line(written.failure());
      continue;
    }
    const auto back = vescurve::read_line(*written);
    require(back.ok() && back->readings.size() == d.readings.size());
  }
  std::size_t placed = 0;
  for (const auto& s : vescurve::line_stations(d)) placed += s.readings.size();
  require(placed == d.readings.size());
  const auto survey = vescurve::write_survey(d);
  if (!survey) one_line(survey.failure());
  const auto q = vescurve::quality(d);
  require(q.readings == d.readings.size() && 2 * q.reciprocal_pairs <= q.readings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n' || c == '\r';
  std::vector<std::string_view> names{""};
  for (const auto n : vescurve::line_format_names()) names.push_back(n);
  for (const auto name : names) {
    const auto d = vescurve::read_line(text, name);
    if (!d) {
      one_line(d.failure());
      require(d.failure().line <= lines);
      continue;
    }
    check_line(*d, lines);
  }
  return 0;
}
