// Fuzz target for the page's C interface: the input split at the first NUL
// into the options (JSON) and a data file.  Every answer is valid JSON (a
// line file's format a reader's name, or none); a small enough inversion
// runs to the end, with its evaluations and its sampler's steps capped, and
// so does a short run of the sampler with the options the JSON asks for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "vescurve/formats.h"
#include "vescurve/inversion.h"
#include "vescurve/line.h"
#include "vescurve/sampler.h"

extern "C" const char* vc_parse_data(const char* text, const char* columns, double fallback_error, const char* array);
extern "C" const char* vc_line_format(const char* bytes, int n);

using fuzz::one_line;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const auto nul = all.find('\0');
  const std::string options = all.substr(0, nul), text = nul == std::string::npos ? "" : all.substr(nul + 1);
  // The options' text also serves as the columns and as an array's name.
  require(vescurve::parse_json(vc_parse_data(text.c_str(), "", 0.03, "schlumberger")).ok());
  require(vescurve::parse_json(vc_parse_data(text.c_str(), options.c_str(), 0.03, "dipole-dipole")).ok());
  require(vescurve::parse_json(vc_parse_data(text.c_str(), "", 0.03, options.c_str())).ok());
  // The file's bytes, NULs and all: no format, or one of the line readers' names.
  const std::string format = vc_line_format(text.data(), static_cast<int>(text.size()));
  const auto& names = vescurve::line_format_names();
  require(format.empty() || std::find(names.begin(), names.end(), format) != names.end());
  if (const auto sq = vescurve::sample_request_from_json(options); sq) {
    const auto d = vescurve::parse_data(text, sq->default_error, sq->columns, sq->options.array);
    if (d && d->readings.size() <= 12) {
      vescurve::sample_options o = sq->options;
      // Short: two chains of 100 steps, few replicas and layers, one thread.
      o.chains = 2;
      o.samples = 100;
      o.temperatures = std::min(o.temperatures, 2);
      o.max_layers = std::min(o.max_layers, 4);
      o.threads = 1;
      const auto p = vescurve::sample(d->readings, o);
      if (p) require(vescurve::parse_json(vescurve::to_json(*p)).ok());
      else one_line(p.failure());
    }
  }
  const auto q = vescurve::request_from_json(options);
  if (!q) return 0;
  const auto d = vescurve::parse_data(text, q->default_error, q->columns);
  if (!d || d->readings.size() > 12) return 0;
  vescurve::invert_options o = q->options;
  if (o.layers > 4 || o.smooth) return 0;
  // Equivalence ranges refit each parameter held at a dozen or more values.
  o.max_evaluations = std::min(o.max_evaluations, o.equivalence ? 4 : 20);
  // The sampler's parts short too: the ranges' cross-check and the sampled starts.
  o.equivalence_samples = std::min(o.equivalence_samples, 10);
  if (o.sampled_starts > 0) o.sampled_starts = 100;
  const auto r = vescurve::invert(d->readings, o);
  if (r) require(vescurve::parse_json(vescurve::to_json(*r)).ok());
  return 0;
}
