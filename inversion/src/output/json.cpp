// The inversion result as JSON, numbers in their shortest round-trip form.
#include <cmath>
#include <string>

#include "vescurve/formats.h"
#include "vescurve/inversion.h"

namespace vescurve {

namespace {

void num(std::string& s, double v) { append_json_number(s, v); }

void member(std::string& s, const char* name) {
  s += '"';
  s += name;
  s += "\": ";
}

void pair(std::string& s, const char* name, interval i) {
  member(s, name);
  s += '[';
  num(s, i.low);
  s += ", ";
  num(s, i.high);
  s += ']';
}

// "name": value, "name_interval": [low, high]
void measured(std::string& s, const char* name, double value, interval i) {
  member(s, name);
  num(s, value);
  s += ", ";
  pair(s, (std::string(name) + "_interval").c_str(), i);
}

void text(std::string& s, const std::string& t) { append_json_string(s, t); }

}  // namespace

bool resolved(interval i) {
  return i.low > 0 && std::isfinite(i.high) && i.high / i.low <= resolved_ratio;
}

std::string to_json(const inversion_result& r) {
  std::string s = "{\"layers\": [";
  for (std::size_t k = 0; k < r.layers.size(); ++k) {
    const auto& l = r.layers[k];
    if (k) s += ",\n            ";
    s += '{';
    measured(s, "resistivity", l.rho, l.rho_i);
    if (k + 1 < r.layers.size()) {
      s += ", ";
      measured(s, "thickness", l.thk, l.thk_i);
      s += ", ";
      measured(s, "conductance", l.s, l.s_i);
      s += ", ";
      measured(s, "transverse_resistance", l.t, l.t_i);
    }
    s += ", ";
    measured(s, "depth", l.depth, l.depth_i);
    const auto flag = [&s](const char* name, bool v, bool more) {
      member(s, name);
      s += v ? "true" : "false";
      if (more) s += ", ";
    };
    s += ", \"resolved\": {";
    const bool base = k + 1 == r.layers.size();
    flag("resistivity", l.fixed_rho || resolved(l.rho_i), !base);
    if (!base) {
      flag("thickness", l.fixed_thk || resolved(l.thk_i), true);
      flag("conductance", resolved(l.s_i), true);
      flag("transverse_resistance", resolved(l.t_i), false);
    }
    s += "}}";
  }
  s += "],\n \"chi2\": ";
  num(s, r.chi2);
  s += ", \"n\": " + std::to_string(r.n) + ", \"chi2_per_n\": ";
  num(s, r.n ? r.chi2 / static_cast<double>(r.n) : 0.0);
  s += ", \"rms_percent\": ";
  num(s, r.rms_percent);
  s += ", \"iterations\": " + std::to_string(r.iterations);
  s += ", \"converged\": ";
  s += r.converged ? "true" : "false";
  s += ", \"reason\": ";
  text(s, r.reason);
  s += ", \"starts\": " + std::to_string(r.starts);
  if (r.general) {
    s += ", \"array\": ";
    text(s, array_name(r.array));
  }
  if (!r.shifts.empty()) {
    s += ",\n \"segment_shifts\": [";
    for (std::size_t i = 0; i < r.shifts.size(); ++i) {
      const auto& x = r.shifts[i];
      if (i) s += ", ";
      s += "{\"mn2\": ";
      num(s, x.mn2);
      s += ", \"readings\": " + std::to_string(x.readings) + ", ";
      measured(s, "factor", x.factor, x.factor_i);
      s += '}';
    }
    s += ']';
  }
  if (r.lambda > 0) {
    s += ", \"roughness_weight\": ";
    num(s, r.lambda);
  }
  s += ", \"at_limit\": [";
  for (std::size_t i = 0; i < r.at_limit.size(); ++i) {
    if (i) s += ", ";
    text(s, r.at_limit[i]);
  }
  s += ']';
  if (r.noise_scale > 1) {
    s += ", \"noise_scale\": ";
    num(s, r.noise_scale);
  }
  if (r.equivalence_dchi2 > 0) {
    s += ",\n \"equivalence\": {\"dchi2\": ";
    num(s, r.equivalence_dchi2);
    s += ", \"ranges\": {";
    for (std::size_t i = 0; i < r.equivalence.size(); ++i) {
      const auto& e = r.equivalence[i];
      if (i) s += ", ";
      text(s, e.name);
      s += ": {\"value\": ";
      num(s, e.value);
      s += ", ";
      pair(s, "range", e.range);
      s += std::string(", \"open\": [") + (e.open_low ? "true" : "false") + ", " + (e.open_high ? "true" : "false") + "]";
      if (e.sampled) {
        s += ", ";
        pair(s, "sampled", *e.sampled);
      }
      s += '}';
    }
    s += "},\n  \"sampled\": {";
    const auto& c = r.equivalence_sampled;
    if (c.run) {
      s += "\"models\": " + std::to_string(c.models) + ", \"best_chi2\": ";
      num(s, c.best_chi2);
      s += std::string(", \"deeper\": ") + (c.deeper ? "true" : "false");
    } else {
      s += "\"not_run\": ";
      text(s, c.reason);
    }
    s += "}}";
  }
  if (!r.candidates.empty()) {
    s += ",\n \"candidates\": [";
    for (std::size_t i = 0; i < r.candidates.size(); ++i) {
      const auto& c = r.candidates[i];
      if (i) s += ", ";
      s += "{\"layers\": " + std::to_string(c.layers) + ", \"fitted\": " + (c.fitted ? "true" : "false");
      if (c.fitted) {
        s += ", \"chi2\": ";
        num(s, c.chi2);
        s += ", \"bic\": ";
        num(s, c.bic);
      }
      s += '}';
    }
    s += ']';
  }
  s += "}\n";
  return s;
}

}  // namespace vescurve
