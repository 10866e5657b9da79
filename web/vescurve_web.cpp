// The libraries as the page calls them: a few C functions over numbers in the
// module's memory and text in and out.  The page draws and lays out; every
// value it shows comes from here, rendered here.
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "render.h"
#include "report.h"
#include "vescurve/arrays.h"
#include "vescurve/inversion.h"
#include "vescurve/model.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
// Progress of an inversion, posted to the page when it runs in a worker.
EM_JS(void, vc_post_progress, (double f), {
  if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) postMessage({progress : f});
});
#define VC_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
inline void vc_post_progress(double) {}
#define VC_EXPORT extern "C"
#endif

namespace {

using namespace vescurve;

std::string out;  // the text the last call returned

template <class T>
void shortest(std::string& s, T v) {
  char buf[32];
  s.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void json_text(std::string& s, std::string_view t) {
  s += '"';
  for (char c : t) {
    if (c == '"' || c == '\\') {
      s += '\\';
      s += c;
    } else if (c == '\n') {
      s += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      s += ' ';
    } else {
      s += c;
    }
  }
  s += '"';
}

// Readings of the array kind from the spacing parameters.
std::vector<reading> readings_of(int count, const double* s1, const double* s2) {
  std::vector<reading> r;
  for (int i = 0; i < count; ++i) r.push_back({s1[i], 0, 0, s2 ? s2[i] : 0});
  return r;
}

}  // namespace

// The curve of a model at count readings of the array (0 schlumberger,
// 1 wenner, 2 dipole-dipole, 3 pole-dipole, 4 pole-pole) into values, and as
// text: one value a line in its shortest round-trip form.  The ideal
// Schlumberger array (every s2 zero) is the sounding program's 70-point curve
// in single precision; any other the general model in double precision.
// Returns the text, or an empty one when the model or a reading is unusable.
VC_EXPORT const char* vc_curve(int nl, const double* rho, const double* thk, int kind, int count, const double* s1,
                               const double* s2, double* values) {
  out.clear();
  const auto a = static_cast<array_kind>(kind);
  const auto data = readings_of(count, s1, s2);
  bool ideal = a == array_kind::schlumberger;
  for (const auto& r : data) {
    if (!geometry_problem(a, r).empty()) return out.c_str();
    ideal = ideal && r.mn2 == 0;
  }
  if (ideal) {
    const std::vector<float> rf(rho, rho + nl), tf(thk, thk + nl - 1);
    std::vector<float> ab, v(data.size());
    for (const auto& r : data) ab.push_back(static_cast<float>(r.ab2));
    appres(ym10_filter, rf, tf, ab, v, -1);
    for (std::size_t i = 0; i < v.size(); ++i) {
      values[i] = v[i];
      shortest(out, v[i]);
      out += '\n';
    }
    return out.c_str();
  }
  std::vector<electrodes> e;
  for (const auto& r : data) e.push_back(geometry(a, r));
  const std::vector<double> rd(rho, rho + nl), td(thk, thk + nl - 1);
  apparent_resistivity_fast(rd, td, e, {values, data.size()});
  for (std::size_t i = 0; i < data.size(); ++i) {
    shortest(out, values[i]);
    out += '\n';
  }
  return out.c_str();
}

// The sounding program's 32 spacings.
VC_EXPORT int vc_spacings(double* ab) {
  for (std::size_t i = 0; i < spacings.size(); ++i) ab[i] = spacings[i];
  return static_cast<int>(spacings.size());
}

// The same as text, a spacing a line in its shortest single-precision form.
VC_EXPORT const char* vc_spacings_text() {
  out.clear();
  for (const float a : spacings) {
    shortest(out, a);
    out += '\n';
  }
  return out.c_str();
}

// The sounding program's result file for the model: 800 bytes.
VC_EXPORT const char* vc_result_file(int nl, const double* rho, const double* thk) {
  const std::vector<float> rf(rho, rho + nl), tf(thk, thk + nl - 1);
  std::vector<float> v(spacings.size());
  appres(ym10_filter, rf, tf, spacings, v, -1);
  out.assign(spacings.size() * line_length, ' ');
  render_result(spacings, v, out.data());
  return out.c_str();
}

// A data file as vescurve-invert reads it: {"readings": [[ab2, mn2, rhoa,
// err], ...]}, or {"line": N, "error": "..."} (line 0: the columns given).
VC_EXPORT const char* vc_parse_data(const char* text, const char* columns, double default_error) {
  std::vector<std::string> names;
  for (std::string_view c = columns; !c.empty();) {
    const auto comma = c.find(',');
    names.emplace_back(c.substr(0, comma));
    c = comma == std::string_view::npos ? std::string_view{} : c.substr(comma + 1);
  }
  const data_file d = parse_data(text, default_error, names);
  out = "{";
  if (!d.error.empty()) {
    out += "\"line\": " + std::to_string(d.error_line) + ", \"error\": ";
    json_text(out, d.error);
    out += '}';
    return out.c_str();
  }
  out += "\"readings\": [";
  for (std::size_t i = 0; i < d.readings.size(); ++i) {
    const auto& r = d.readings[i];
    out += i ? ", [" : "[";
    for (const double v : {r.ab2, r.mn2, r.rhoa, r.error}) {
      shortest(out, v);
      out += ", ";
    }
    out.resize(out.size() - 2);
    out += ']';
  }
  out += "]}";
  return out.c_str();
}

// An inversion as vescurve-invert runs it: args are its options, one a line
// (the data file's name last is not needed).  Returns {"json": the text of
// vescurve-invert --json, "report": its report, "fitted": [rhoa at each
// reading]}, or {"error": "..."}.
VC_EXPORT const char* vc_invert(const char* text, const char* args) {
  std::vector<std::string> a;
  for (std::string_view s = args; !s.empty();) {
    const auto lf = s.find('\n');
    if (lf != 0) a.emplace_back(s.substr(0, lf));
    s = lf == std::string_view::npos ? std::string_view{} : s.substr(lf + 1);
  }
  a.emplace_back("data");
  const auto fail = [](std::string e) {
    out = "{\"error\": ";
    json_text(out, e);
    out += '}';
    return out.c_str();
  };
  command_outcome c = parse_command(a);
  if (!c.error.empty()) return fail(c.error);
  const data_file d = parse_data(text, c.c.default_error, c.c.columns);
  if (!d.error.empty()) return fail(d.error_line ? "line " + std::to_string(d.error_line) + ": " + d.error : d.error);
  c.c.o.progress = vc_post_progress;
  const inversion_result r = invert(d.readings, c.c.o);
  if (!r.ok) return fail(r.error);
  std::string json = to_json(r), report = human_report(r);
  const auto fitted = fitted_values(r, d.readings);
  out = "{\"json\": ";
  json_text(out, json);
  out += ", \"report\": ";
  json_text(out, report);
  out += ", \"fitted\": [";
  for (std::size_t i = 0; i < fitted.size(); ++i) {
    if (i) out += ", ";
    shortest(out, fitted[i]);
  }
  out += "]}";
  return out.c_str();
}
