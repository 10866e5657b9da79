// The libraries as the page calls them: a few C functions over numbers in the
// module's memory and text in and out.  The page draws and lays out; every
// value it shows comes from here, rendered here, and every refusal is the
// libraries' own wording.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vescurve/area.h"
#include "vescurve/arrays.h"
#include "vescurve/chargeability.h"
#include "vescurve/earth.h"
#include "vescurve/formats.h"
#include "vescurve/inversion.h"
#include "vescurve/joint.h"
#include "vescurve/line.h"
#include "vescurve/misfit.h"
#include "vescurve/model.h"
#include "vescurve/options.h"
#include "vescurve/profile.h"
#include "vescurve/sampler.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
// Progress of an inversion, handed to the worker's listener for the request
// it runs (web/page/worker.js); on the page's thread, and while the worker
// warms up, there is none.
EM_JS(void, vc_post_progress, (double f), {
  if (typeof self !== 'undefined' && typeof self.vescurveOnProgress === 'function') self.vescurveOnProgress(f);
});
#define VC_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
inline void vc_post_progress(double) {}
#define VC_EXPORT extern "C"
#endif

namespace {

using namespace vescurve;

std::string out;  // the text the last call returned

const char* failed(const std::string& what) {
  out = "{\"error\": ";
  append_json_string(out, what);
  out += '}';
  return out.c_str();
}

// A count of values from the page, which may be anything.
bool count_ok(int n, int most) { return n >= 0 && n <= most; }

// [[s1, s2, rhoa, err], ...], each in its shortest round-trip form.
void append_readings(std::string& s, const std::vector<reading>& readings) {
  s += '[';
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const auto& r = readings[i];
    s += i ? ", [" : "[";
    for (const double v : {r.spacing, r.second, r.rhoa, r.error}) {
      append_shortest(s, v);
      s += ", ";
    }
    s.resize(s.size() - 2);
    s += ']';
  }
  s += ']';
}

// The named array and count placements (s1, s2; s2 may be null: none)
// from the page, each checked, or the fault in words.
struct placed {
  array_kind array{};
  std::vector<placement> at;
  std::string fault;
};
placed placements(const char* array, int count, const double* s1, const double* s2) {
  const auto a = array_named(array);
  if (!a) return {{}, {}, "unknown array '" + std::string(array) + "': expected " + array_name_list()};
  placed taken{*a, {}, {}};
  for (int i = 0; i < count; ++i) {
    const placement p{s1[i], s2 ? s2[i] : 0};
    if (auto e = validate(*a, p); !e) return {*a, {}, "reading " + std::to_string(i + 1) + ": " + e.failure().what};
    taken.at.push_back(p);
  }
  return taken;
}

}  // namespace

// The libraries' defaults, limits and array words: {"error": 0.03,
// "max_layers": 100, "max_auto_layers": 6, "chains": the posterior's 4, "arrays": [{"name", "spacing", "second"}, ...],
// "options": the option tables (option_tables_json), for the page's controls}.
VC_EXPORT const char* vc_defaults() {
  out = "{\"error\": ";
  append_json_number(out, default_error);
  out += ", \"max_layers\": " + std::to_string(max_layers) + ", \"max_auto_layers\": " + std::to_string(max_auto_layers);
  out += ", \"chains\": " + std::to_string(default_chains);
  out += ", \"arrays\": [";
  for (const auto a : array_kinds) {
    if (a != array_kinds[0]) out += ", ";
    out += "{\"name\": ";
    append_json_string(out, array_name(a));
    out += ", \"spacing\": ";
    append_json_string(out, spacing_name(a));
    out += ", \"second\": ";
    if (second_name(a)) {
      append_json_string(out, second_name(a));
    } else {
      out += "null";
    }
    out += '}';
  }
  out += "], \"options\": " + option_tables_json() + "}";
  return out.c_str();
}

// The curve of a model at count readings of the named array into values,
// and as {"text": [each value in its shortest round-trip form]}, or
// {"error": "..."}.  An ideal Schlumberger reading (s2 zero) is the sounding
// program's 70-point curve in single precision; any other the general model
// in double precision.
VC_EXPORT const char* vc_curve(int nl, const double* rho, const double* thk, const char* array, int count,
                               const double* s1, const double* s2, double* values) {
  if (!count_ok(nl, max_layers + 1) || !count_ok(count, 1 << 20) || !array) return failed("bad arguments");
  const std::vector<double> rd(rho, rho + nl), td(thk, thk + (nl > 0 ? nl - 1 : 0));
  if (auto e = validate_earth(rd, td); !e) return failed(e.failure().what);
  const auto [a, at, fault] = placements(array, count, s1, s2);
  if (!fault.empty()) return failed(fault);
  const auto n = static_cast<std::size_t>(count);
  apparent_resistivity_curve(a, at, rd, td, {values, n});
  out = "{\"text\": [";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ", ";
    // An ideal reading's value is the 70-point filter's float: its shortest form as one.
    append_json_string(out, is_ideal(a, at[i]) ? shortest(static_cast<float>(values[i])) : shortest(values[i]));
  }
  out += "]}";
  return out.c_str();
}

// The sounding program's 32 spacings, a spacing a line in its shortest
// single-precision form.
VC_EXPORT const char* vc_spacings_text() {
  out.clear();
  for (const float a : spacings) {
    append_shortest(out, a);
    out += '\n';
  }
  return out.c_str();
}

// The sounding program's result file for the model: 800 bytes, or
// {"error": "..."}.
VC_EXPORT const char* vc_result_file(int nl, const double* rho, const double* thk) {
  if (!count_ok(nl, max_layers + 1)) return failed("bad arguments");
  const std::vector<double> rd(rho, rho + nl), td(thk, thk + (nl > 0 ? nl - 1 : 0));
  if (auto e = validate_earth(rd, td); !e) return failed(e.failure().what);
  const std::vector<float> rf(rd.begin(), rd.end()), tf(td.begin(), td.end());
  std::vector<float> v(spacings.size());
  appres(ym10_filter, rf, tf, spacings, v);
  out = result_text(spacings, v);
  return out.c_str();
}

// The misfit of a model (nl layers) to count readings of the named array
// (s1, s2, rhoa, err each), the segments of MN/2 (or n) shift_second[k]
// times shift_factor[k] (nshift of them): {"chi2", "n", "chi2_per_n",
// "rms_percent", "response": [the model at each reading], "residuals": [(ln
// response - ln rhoa) / err at each]}, or {"error": "..."}.  At a fitted
// model these are the inversion's figures (misfit_of).
VC_EXPORT const char* vc_misfit(const char* array, int count, const double* s1, const double* s2, const double* rhoa,
                                const double* err, int nl, const double* rho, const double* thk, int nshift,
                                const double* shift_second, const double* shift_factor) {
  if (!count_ok(nl, max_layers + 1) || !count_ok(count, 1 << 20) || !count_ok(nshift, 1 << 20) || !array)
    return failed("bad arguments");
  const auto a = array_named(array);
  if (!a) return failed("unknown array '" + std::string(array) + "': expected " + array_name_list());
  std::vector<reading> data;
  for (int i = 0; i < count; ++i) data.push_back(reading{s1[i], rhoa[i], err[i], s2[i]});
  std::vector<segment_shift_estimate> shifts;
  for (int k = 0; k < nshift; ++k) shifts.push_back(segment_shift_estimate{shift_second[k], shift_factor[k], {}, 0});
  const auto m = misfit_of(*a, data, std::vector<double>(rho, rho + nl),
                           std::vector<double>(thk, thk + (nl > 0 ? nl - 1 : 0)), shifts);
  if (!m) return failed(m.failure().line ? "reading " + std::to_string(m.failure().line) + ": " + m.failure().what
                                         : m.failure().what);
  out = "{\"chi2\": ";
  append_json_number(out, m->chi2);
  out += ", \"n\": " + std::to_string(m->n) + ", \"chi2_per_n\": ";
  append_json_number(out, m->chi2_per_n);
  out += ", \"rms_percent\": ";
  append_json_number(out, m->rms_percent);
  out += ", \"response\": ";
  append_json_numbers(out, m->response);
  out += ", \"residuals\": ";
  append_json_numbers(out, m->residuals);
  out += '}';
  return out.c_str();
}

namespace {

// A model's chargeabilities from the page, in mV/V, as the libraries take them (fractions).
std::vector<double> fractions(const double* mv, int nl) {
  std::vector<double> m;
  for (int k = 0; k < nl; ++k) m.push_back(mv[k] / millivolts_per_volt);
  return m;
}

}  // namespace

// The apparent chargeability of a model (nl layers, m in mV/V) at count
// readings of the named array into values (mV/V), and as {"text": [each
// in its shortest round-trip form]}, or {"error": "..."}: the readings
// taken as vc_curve takes them.
VC_EXPORT const char* vc_chargeability_curve(int nl, const double* rho, const double* thk, const double* m, const char* array,
                                             int count, const double* s1, const double* s2, double* values) {
  if (!count_ok(nl, max_layers + 1) || !count_ok(count, 1 << 20) || !array) return failed("bad arguments");
  const std::vector<double> rd(rho, rho + nl), td(thk, thk + (nl > 0 ? nl - 1 : 0)), md = fractions(m, nl);
  if (auto e = validate_earth(rd, td); !e) return failed(e.failure().what);
  if (auto e = validate_chargeability(rd, md); !e)
    return failed(e.failure().line ? "m" + std::to_string(e.failure().line) + " " + e.failure().what : e.failure().what);
  const auto [a, at, fault] = placements(array, count, s1, s2);
  if (!fault.empty()) return failed(fault);
  const auto n = static_cast<std::size_t>(count);
  apparent_chargeability_curve(a, at, rd, td, md, {values, n});
  for (std::size_t i = 0; i < n; ++i) values[i] *= millivolts_per_volt;
  out = "{\"text\": [";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ", ";
    append_json_string(out, shortest(values[i]));
  }
  out += "]}";
  return out.c_str();
}

// The joint misfit (joint_misfit_of) of a model (nl layers, m in mV/V) to
// count readings of the named array that carry chargeability (s1, s2, rhoa,
// err, ma and ma_err each, the last two in mV/V): {"chi2": both parts,
// "n": 2 count as the joint fit counts its rows, "chi2_per_n",
// "rms_percent", "chi2_rhoa", "chi2_ip", "response", "residuals",
// "ma_response" (mV/V), "ma_residuals"}, or {"error": "..."}.
VC_EXPORT const char* vc_misfit_ip(const char* array, int count, const double* s1, const double* s2, const double* rhoa,
                                   const double* err, const double* ma, const double* ma_err, int nl, const double* rho,
                                   const double* thk, const double* m) {
  if (!count_ok(nl, max_layers + 1) || !count_ok(count, 1 << 20) || !array) return failed("bad arguments");
  const auto a = array_named(array);
  if (!a) return failed("unknown array '" + std::string(array) + "': expected " + array_name_list());
  std::vector<reading> data;
  for (int i = 0; i < count; ++i) {
    reading r{s1[i], rhoa[i], err[i], s2[i]};
    r.ma = ma[i] / millivolts_per_volt;
    r.ma_error = ma_err[i] / millivolts_per_volt;
    data.push_back(r);
  }
  const auto j = joint_misfit_of(*a, data, std::vector<double>(rho, rho + nl),
                                 std::vector<double>(thk, thk + (nl > 0 ? nl - 1 : 0)), fractions(m, nl));
  if (!j) {
    const auto& e = j.failure();
    return failed(e.field == "m" && e.line ? "m" + std::to_string(e.line) + " " + e.what
                  : e.line ? "reading " + std::to_string(e.line) + ": " + e.what : e.what);
  }
  std::vector<double> ma_mv;
  for (const double v : j->ma_response) ma_mv.push_back(millivolts_per_volt * v);
  const double chi2 = j->rhoa.chi2 + j->chi2_ip;
  out = "{\"chi2\": ";
  append_json_number(out, chi2);
  out += ", \"n\": " + std::to_string(2 * j->rhoa.n) + ", \"chi2_per_n\": ";
  append_json_number(out, chi2 / static_cast<double>(2 * j->rhoa.n));
  out += ", \"rms_percent\": ";
  append_json_number(out, j->rhoa.rms_percent);
  out += ", \"chi2_rhoa\": ";
  append_json_number(out, j->rhoa.chi2);
  out += ", \"chi2_ip\": ";
  append_json_number(out, j->chi2_ip);
  out += ", \"response\": ";
  append_json_numbers(out, j->rhoa.response);
  out += ", \"residuals\": ";
  append_json_numbers(out, j->rhoa.residuals);
  out += ", \"ma_response\": ";
  append_json_numbers(out, ma_mv);
  out += ", \"ma_residuals\": ";
  append_json_numbers(out, j->ma_residuals);
  out += '}';
  return out.c_str();
}

namespace {

// A data file refused: {"line": N, "error": "..."} (line 0: the columns given).
const char* data_refused(std::size_t line, const std::string& what) {
  out = "{\"line\": " + std::to_string(line) + ", \"error\": ";
  append_json_string(out, what);
  out += '}';
  return out.c_str();
}

}  // namespace

// A data file as vescurve-invert reads it for the named array: {"readings":
// [[s1, s2, rhoa, err], ...], "ma": [[m_a, its error], ...] in mV/V and
// "lines": [each reading's line, from 1] where the file carries
// chargeability, "warnings": [what a careful interpreter is
// told, a sentence each]}, or its refusal (data_refused), a reading the
// inversion would refuse included, by its line of the file.
VC_EXPORT const char* vc_parse_data(const char* text, const char* columns, double fallback_error, const char* array) {
  std::vector<std::string> names;
  for (std::string_view c = columns ? columns : ""; !c.empty();) {
    const auto comma = c.find(',');
    names.emplace_back(c.substr(0, comma));
    c = comma == std::string_view::npos ? std::string_view{} : c.substr(comma + 1);
  }
  const auto a = array_named(array ? array : "");
  if (!a) return failed("unknown array '" + std::string(array ? array : "") + "': expected " + array_name_list());
  const auto d = parse_data(text ? text : "", fallback_error, names, *a);
  if (!d) return data_refused(d.failure().line, d.failure().what);
  if (const auto usable = validate(*a, d->readings); !usable)
    return data_refused(file_line(usable.failure(), d->lines).value_or(0), usable.failure().what);
  out = "{\"readings\": ";
  append_readings(out, d->readings);
  if (d->chargeability) {
    // Each reading's apparent chargeability and its error, in mV/V.
    out += ", \"ma\": [";
    for (std::size_t i = 0; i < d->readings.size(); ++i) {
      out += i ? ", [" : "[";
      append_shortest(out, millivolts_per_volt * d->readings[i].ma);
      out += ", ";
      append_shortest(out, millivolts_per_volt * d->readings[i].ma_error);
      out += ']';
    }
    // And each reading's line of the file, so that readings left out are
    // left out of the text itself, whose chargeability keeps its digits.
    out += "], \"lines\": [";
    for (std::size_t i = 0; i < d->lines.size(); ++i) out += (i ? ", " : "") + std::to_string(d->lines[i]);
    out += ']';
  }
  out += ", \"warnings\": [";
  const auto warnings = data_warnings(*d, *a);
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    if (i) out += ", ";
    append_json_string(out, warnings[i]);
  }
  out += "]}";
  return out.c_str();
}

namespace {

// A data file's fault, named by its line, or the columns'.
const char* data_failed(const error& e) {
  return failed(e.line ? "line " + std::to_string(e.line) + ": " + e.what : "columns: " + e.what);
}

// A fault of the work: a reading at fault is named by its line of the text, as
// the data file's faults are.
const char* run_failed(const error& e, const data_file& d) {
  if (const auto line = file_line(e, d.lines)) return failed("line " + std::to_string(*line) + ": " + e.what);
  const std::string name = e.field.empty() ? words(e.kind) : e.field;
  return failed(name.empty() ? e.what : name + " " + e.what);
}

}  // namespace

// An inversion of a data file's text, with options as JSON (see
// request_from_json).  Returns {"json": the text of vescurve-invert --json,
// "report": its report, "fitted": [rhoa at each reading, its segment's static
// shift applied]}, or {"error": "..."}.  Data that carry chargeability are
// fitted jointly, as vescurve-invert fits them: the JSON and the report are
// the joint fit's, and "fitted_ma" gives its m_a at each reading (mV/V).
VC_EXPORT const char* vc_invert(const char* text, const char* options) {
  const auto q = request_from_json(options ? options : "");
  if (!q) return failed(q.failure().what);
  const auto d = parse_data(text ? text : "", q->default_error, q->columns, q->options.array);
  if (!d) return data_failed(d.failure());
  invert_options o = q->options;
  o.progress = vc_post_progress;
  if (d->chargeability) {
    const auto j = invert_with_chargeability(d->readings, o);
    if (!j) return run_failed(j.failure(), *d);
    std::vector<double> ma;
    for (const double v : j->ma_response) ma.push_back(millivolts_per_volt * v);
    out = "{\"json\": ";
    append_json_string(out, to_json(*j));
    out += ", \"report\": ";
    append_json_string(out, human_report(*j));
    out += ", \"fitted\": ";
    append_json_numbers(out, j->fit.response);
    out += ", \"fitted_ma\": ";
    append_json_numbers(out, ma);
    out += '}';
    return out.c_str();
  }
  const auto r = invert(d->readings, o);
  if (!r) return run_failed(r.failure(), *d);
  // At each reading as measured: with its segment's static shift, where one was fitted.
  const auto& fitted = r->response;
  out = "{\"json\": ";
  append_json_string(out, to_json(*r));
  out += ", \"report\": ";
  append_json_string(out, human_report(*r));
  out += ", \"fitted\": ";
  append_json_numbers(out, fitted);
  out += '}';
  return out.c_str();
}

namespace {

// A posterior's request from the page, its data file and options as
// vc_sample takes them (one thread, the progress to the worker's listener),
// or fault: the answer of what is wrong.
struct sample_input {
  data_file d;
  sample_options o;
  const char* fault = nullptr;
};
sample_input sample_input_of(const char* text, const char* options) {
  const auto q = sample_request_from_json(options ? options : "");
  if (!q) return {{}, {}, failed(q.failure().what)};
  auto d = parse_data(text ? text : "", q->default_error, q->columns, q->options.array);
  if (!d) return {{}, {}, data_failed(d.failure())};
  sample_input in{std::move(*d), q->options, nullptr};
  in.o.errors_given = in.d.errors;
  in.o.threads = 1;
  in.o.progress = vc_post_progress;
  return in;
}

// A posterior as the page takes it, or its fault.
const char* sampled(const expected<posterior>& p, const data_file& d) {
  if (!p) return run_failed(p.failure(), d);
  out = "{\"json\": ";
  append_json_string(out, to_json(*p));
  out += ", \"report\": ";
  append_json_string(out, human_report(*p));
  out += ", \"ensemble\": ";
  append_json_string(out, ensemble_csv(*p));
  out += "}";
  return out.c_str();
}

}  // namespace

// The posterior of a data file's text, with options as JSON (see
// sample_request_from_json).  Returns {"json": the text of vescurve-invert
// --sample --json, "report": its report, "ensemble": the kept samples as
// --ensemble writes them}, or {"error": "..."}.  One thread:
// the page's worker is one.
VC_EXPORT const char* vc_sample(const char* text, const char* options) {
  auto [d, o, fault] = sample_input_of(text, options);
  if (fault) return fault;
  return sampled(sample(d.readings, o), d);
}

namespace {

std::vector<double> chain_buffer;  // the last chain sampled, as numbers (chain_values)

}  // namespace

// One chain of a fixed run of the posterior (sample_chain), number of the
// run's chains, with the options of vc_sample: {"count": how many numbers
// vc_chain_buffer() now holds (chain_values)}, or {"error": "..."}.  A
// worker each, the chains of a run combine (vc_combine_chains) to its
// posterior, bit for bit.
VC_EXPORT const char* vc_sample_chain(const char* text, const char* options, int number) {
  chain_buffer.clear();
  auto [d, o, fault] = sample_input_of(text, options);
  if (fault) return fault;
  const auto c = sample_chain(d.readings, o, number);
  if (!c) return run_failed(c.failure(), d);
  chain_buffer = chain_values(*c);
  out = "{\"count\": " + std::to_string(chain_buffer.size()) + "}";
  return out.c_str();
}

VC_EXPORT const double* vc_chain_buffer() { return chain_buffer.data(); }

// The posterior of a fixed run's chains (combine_chains), each chain's
// numbers from vc_sample_chain one after another in values, counts[k] of
// chain k's: what vc_sample answers for the same text and options.
VC_EXPORT const char* vc_combine_chains(const char* text, const char* options, int nchains, const int* counts,
                                        const double* values) {
  if (!count_ok(nchains, max_chains) || !counts || !values) return failed("bad arguments");
  auto [d, o, fault] = sample_input_of(text, options);
  if (fault) return fault;
  std::vector<sampled_chain> chains;
  for (int k = 0; k < nchains; ++k) {
    if (!count_ok(counts[k], 1 << 28)) return failed("bad arguments");
    const auto n = static_cast<std::size_t>(counts[k]);
    auto c = chain_of_values(std::vector<double>(values, values + n));
    if (!c) return failed(c.failure().what);
    chains.push_back(std::move(*c));
    values += n;
  }
  return sampled(combine_chains(d.readings, o, std::move(chains)), d);
}

namespace {

// A survey's bytes as vescurve-invert --profile and --area read them: a
// line file's (as format, or recognised) or a survey file's.
expected<survey> survey_of_bytes(std::string_view bytes, const profile_request& q, std::string_view format) {
  if (!format.empty() || recognise_line_format(bytes))
    return survey_from_line(bytes, q.default_error, format, station_min_readings(q.options));
  return parse_survey(bytes, q.default_error, q.options.array);
}

// A profile's or an area's failure: a reading's by its line of the survey;
// a constraint's fault names its own line ("constraints:3: ...") where it has one.
const char* inversion_failed(const error& e) {
  const bool constraint = e.kind == fault_kind::fix || e.kind == fault_kind::bound;
  return failed(e.line && !constraint ? "line " + std::to_string(e.line) + ": " + e.what : e.what);
}

const char* const table_refused = "a station table names files, which the page cannot open: give the readings in the survey";

// A survey's bytes inverted as a profile, with options as JSON (see
// profile_request_from_json): a survey file, or a multi-electrode line file
// that vescurve/line.h recognises, read as vescurve-invert --profile reads
// it (its array then the line's).  Returns {"json": the text of
// vescurve-invert --profile --json, "report": its report, "array": the
// array inverted, "summary": what a line file gave (line_summary; empty
// for a survey file), "stations": [{"readings": [[s1, s2, rhoa, err], ...],
// "fitted": [rhoa at each]}, ...] in the result's order}, or {"error":
// "..."} naming the survey's line where one is at fault.  A format (one of
// line_format_names) reads the bytes as that line file's, as
// vescurve-invert --profile FILE --format NAME does, whatever they hold.
const char* invert_survey_bytes(std::string_view bytes, const char* options, std::string_view format = {}) {
  const auto q = profile_request_from_json(options ? options : "");
  if (!q) return failed(q.failure().what);
  const auto sv = survey_of_bytes(bytes, *q, format);
  if (!sv) return data_failed(sv.failure());
  if (sv->table) return failed(table_refused);
  // The page's array is its setting, not a choice made for this file: a line's own array is taken.
  auto taken = options_for_survey(*sv, q->options, false);
  if (!taken) return failed(taken.failure().what);
  profile_options o = std::move(*taken);
  o.progress = vc_post_progress;
  const auto r = invert_profile(*sv, o);
  if (!r) return inversion_failed(r.failure());
  out = "{\"json\": ";
  append_json_string(out, to_json(*r));
  out += ", \"report\": ";
  append_json_string(out, profile_report(*r));
  out += ", \"array\": ";
  append_json_string(out, array_name(o.array));
  out += ", \"summary\": ";
  append_json_string(out, line_summary(*sv));
  out += ", \"stations\": [";
  for (std::size_t s = 0; s < r->stations.size(); ++s) {
    // The result's stations are the survey's, both in order of x.
    out += s ? ", {\"readings\": " : "{\"readings\": ";
    append_readings(out, sv->stations[s].readings);
    out += ", \"fitted\": ";
    append_json_numbers(out, r->stations[s].fit.response);
    out += '}';
  }
  out += "], \"options\": " + option_tables_json() + "}";
  return out.c_str();
}

}  // namespace

// A survey's text as invert_survey_bytes takes it, up to its first NUL.
VC_EXPORT const char* vc_invert_profile(const char* text, const char* options) {
  return invert_survey_bytes(text ? text : "", options);
}

// A file's n bytes as they are (a line file may hold Latin-1 or NUL bytes).
VC_EXPORT const char* vc_invert_profile_bytes(const char* bytes, int n, const char* options) {
  if (!bytes || !count_ok(n, 1 << 30)) return failed("the file's bytes are missing");
  return invert_survey_bytes(std::string_view(bytes, static_cast<std::size_t>(n)), options);
}

// A file's n bytes read as the line file's format named by format (one of
// line_format_names; empty or null recognises it from the content), then
// inverted as vc_invert_profile_bytes does.
VC_EXPORT const char* vc_invert_line_bytes(const char* bytes, int n, const char* format, const char* options) {
  if (!bytes || !count_ok(n, 1 << 30)) return failed("the file's bytes are missing");
  return invert_survey_bytes(std::string_view(bytes, static_cast<std::size_t>(n)), options, format ? format : "");
}

namespace {

// An area's map as the page draws it: {"title": map_title, "nx", "ny",
// "x0", "y0", "step", "value": [at node j nx + i, null where nothing is
// drawn], "stations": [{"seen", "x", "y", "value"}, ...] in the result's
// order, "outline": [[x, y], ...]}.
void append_map(std::string& s, const area_result& a, const area_map& m) {
  // ", "name": v", a number (null where not finite) after the record's first field.
  const auto put = [&s](const char* name, double v) {
    s += ", \"";
    s += name;
    s += "\": ";
    append_json_number(s, v);
  };
  s += "{\"title\": ";
  append_json_string(s, map_title(m.quantity, "m"));
  for (const auto& [name, v] : {std::pair{"nx", static_cast<double>(m.nx)}, {"ny", static_cast<double>(m.ny)}, {"x0", m.x0},
                                {"y0", m.y0}, {"step", m.step}})
    put(name, v);
  s += ", \"value\": ";
  append_json_numbers(s, m.value);
  s += ", \"stations\": [";
  for (std::size_t k = 0; k < m.stations.size(); ++k) {
    s += k ? ", {\"seen\": " : "{\"seen\": ";
    s += m.stations[k].seen ? "true" : "false";
    put("x", a.fit.stations[k].x);
    put("y", a.fit.stations[k].y);
    put("value", m.stations[k].value);
    s += '}';
  }
  s += "], \"outline\": [";
  for (std::size_t k = 0; k < m.outline.size(); ++k) {
    s += k ? ", " : "";
    append_json_numbers(s, m.outline[k]);
  }
  s += "]}";
}

}  // namespace

// An area survey's n bytes (stations with x and y; a survey file, or a line
// file as vc_invert_line_bytes reads it, format naming it or empty) inverted
// as vescurve-invert --area does, with options as vc_invert_profile's, and
// the map of quantity ("rho@Z", "depth@K", "conductance@K"; empty for none)
// over cells nodes along the longer side.  Returns {"json": the text of
// vescurve-invert --area --json, "map": append_map's record or null}, or
// {"error": "..."}.
VC_EXPORT const char* vc_invert_area(const char* bytes, int n, const char* format, const char* options,
                                     const char* quantity, int cells) {
  if (!bytes || !count_ok(n, 1 << 30)) return failed("the file's bytes are missing");
  if (!count_ok(cells, 2000) || cells < 2) return failed("a map takes 2 to 2000 cells along its longer side");
  const std::string_view text(bytes, static_cast<std::size_t>(n)), named(format ? format : "");
  const auto q = profile_request_from_json(options ? options : "");
  if (!q) return failed(q.failure().what);
  const auto sv = survey_of_bytes(text, *q, named);
  if (!sv) return data_failed(sv.failure());
  if (sv->table) return failed(table_refused);
  for (const auto& st : sv->stations)
    for (const auto& r : st.readings)
      if (r.ma_error > 0) return failed("--area takes resistivity alone; the survey carries chargeability");
  auto taken = options_for_survey(*sv, q->options, false);
  if (!taken) return failed(taken.failure().what);
  profile_options o = std::move(*taken);
  o.progress = vc_post_progress;
  const auto a = invert_area(*sv, o);
  if (!a) return inversion_failed(a.failure());
  std::string json = to_json(*a), map = "null";
  if (quantity && *quantity) {
    const auto mq = parse_map_quantity(quantity);
    if (!mq) return failed(mq.failure().what);
    const auto m = map_of(*a, *mq, static_cast<std::size_t>(cells));
    if (!m) return failed(m.failure().what);
    map.clear();
    append_map(map, *a, *m);
  }
  out = "{\"json\": ";
  append_json_string(out, json);
  out += ", \"map\": " + map + "}";
  return out.c_str();
}

// Every line file format's name, in the order --format lists them, as a JSON list.
VC_EXPORT const char* vc_line_format_names() {
  out = "[";
  for (const auto name : line_format_names()) {
    if (out.size() > 1) out += ", ";
    append_json_string(out, name);
  }
  out += ']';
  return out.c_str();
}

// The format's name (line_format_names) of a multi-electrode line file's n
// bytes that vescurve/line.h recognises, or "" for another file.
VC_EXPORT const char* vc_line_format(const char* bytes, int n) {
  out.clear();
  if (!bytes || !count_ok(n, 1 << 30)) return out.c_str();
  if (const auto f = recognise_line_format(std::string_view(bytes, static_cast<std::size_t>(n)))) out = *f;
  return out.c_str();
}
