// The posterior as JSON, words and CSV.
#include <algorithm>
#include <cmath>
#include <charconv>
#include <string>
#include <vector>

#include "vescurve/earth.h"
#include "vescurve/formats.h"
#include "vescurve/sampler.h"

namespace vescurve {

namespace {

// Members come out in the order of the vector, and an empty vector gives {}.
void named_numbers(std::string& s, const std::vector<std::pair<std::string, double>>& v) {
  s += '{';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) s += ", ";
    append_json_string(s, v[i].first);
    s += ": ";
    append_json_number(s, v[i].second);
  }
  s += '}';
}

// A tracked quantity in words: "log_rho_at_10.058772" is the resistivity at
// 10.06 m.
std::string in_words(const std::string& name) {
  const std::string at = "log_rho_at_";
  if (name == "chi2") return "the misfit (chi2)";
  if (name == "layers") return "the layer count";
  if (name == "noise") return "the noise factor";
  // rfind from position 0 can match only at the very start, so this is a prefix test that does not
  // search the rest of the name.
  if (name.rfind(at, 0) == 0) {
    double d = 0;  // std::from_chars takes no locale
    std::from_chars(name.data() + at.size(), name.data() + name.size(), d);
    // The step grows with the depth: hundredths below 10 m, tenths from 10 m and whole metres from
    // 100 m. So 3.14159 becomes 3.14, 10.058772 becomes 10.1 and 123.4 becomes 123.
    const double unit = d >= 100 ? 1 : d >= 10 ? 0.1 : 0.01;
    return "the resistivity at " + shortest(static_cast<float>(std::round(d / unit) * unit)) + " m";
  }
  // A name with no wording here passes through unchanged, so a newly tracked quantity still shows
  // up in the text.
  return name;
}

// The first lines of the summary: whether the chains converged, and if not,
// what did not, by how much, and what to do.
std::string convergence_words(const posterior& p) {
  const auto g = [](double v) { return shortest(static_cast<float>(v)); };
  // R-hat to three decimals, an ESS whole: the figures an interpreter weighs.
  const auto r3 = [&](double v) { return std::isfinite(v) ? g(std::round(v * 1000) / 1000) : g(v); };
  // Rounded down, so that a count just short of its target does not read as having reached it:
  // 399.7 is shown as 399.
  const auto whole = [&](double v) { return std::isfinite(v) ? g(std::floor(v)) : g(v); };
  const std::string wanted = "split R-hat at most " + g(target_rhat) + " and at least " + g(target_ess) +
                             " effective samples";
  // The rest of the function can assume a run that did not converge, and the advice at its end is
  // meant for that case alone.
  if (p.converged) return "converged: every quantity has " + wanted + "\n";
  std::string s = "NOT CONVERGED: the chains do not yet agree, and the ranges below are not to be trusted.\n";
  // rhat and ess are read by the same index and the name is taken from rhat, so both must list the
  // same quantities in the same order.
  for (std::size_t i = 0; i < p.rhat.size(); ++i) {
    const double r = p.rhat[i].second, e = p.ess[i].second;
    // The comparisons are negated so that a NaN misses both targets and is reported. Written as r
    // > target_rhat, a NaN would pass as good.
    const bool rhat_out = !(r <= target_rhat), ess_out = !(e >= target_ess);
    if (!rhat_out && !ess_out) continue;
    s += "  " + in_words(p.rhat[i].first) + ": ";
    if (rhat_out) s += "split R-hat " + r3(r) + " (at most " + g(target_rhat) + " wanted)";
    if (rhat_out && ess_out) s += ", ";
    if (ess_out) s += whole(e) + " effective samples (" + g(target_ess) + " wanted)";
    s += "\n";
  }
  // The advice depends on what ended the run: the time budget first, then a fixed number of
  // samples, then the limit on steps. Each branch stops in mid-sentence, and the shared line after
  // them completes it.
  if (p.cut_short)
    s += "The time budget of " + shortest(time_budget(p.options)) + " s ran out first: give more time (--max-time),";
  else if (p.options.samples > 0)
    s += "The fixed run's " + std::to_string(p.options.samples) +
         " steps a chain were too few: leave the samples out to run until converged, or give more,";
  else
    s += "The most steps a run may take were not enough:";
  s += "\nor make the posterior easier to sample (fewer --max-layers, --noise-scale where the errors are unsure).\n\n";
  return s;
}

}  // namespace

// A budget given by the user wins. Without one, a run with a fixed number of samples has no
// budget, returned as 0, and a run until convergence gets the default. So max_time 0 with samples
// 5000 gives 0.
double time_budget(const sample_options& o) {
  return o.max_time > 0 ? o.max_time : o.samples > 0 ? 0.0 : default_sample_seconds;
}

std::string to_json(const posterior& p) {
  const auto& o = p.options;
  std::string s = std::string("{\"converged\": ") + (p.converged ? "true" : "false") + ", \"array\": ";
  append_json_string(s, array_name(o.array));
  // "samples" is the number of steps recorded, p.steps, and not the number asked for. The request
  // shows only in "until_converged", which is true when no fixed number was given.
  s += ", \"readings\": " + std::to_string(p.n) + ", \"chains\": " + std::to_string(o.chains) +
       ", \"samples\": " + std::to_string(p.steps) + ", \"until_converged\": " + (o.samples > 0 ? "false" : "true") +
       ", \"seed\": " + std::to_string(o.seed) +
       ", \"max_layers\": " + std::to_string(o.max_layers) + ", \"noise_scale\": " + (samples_noise(o) ? "true" : "false") +
       ", \"prior_only\": " + (o.prior_only ? "true" : "false") +
       ", \"temperatures\": " + std::to_string(o.temperatures) + ", \"max_temperature\": ";
  append_json_number(s, o.max_temperature);
  s += ", \"thin\": " + std::to_string(p.thin) + ", \"kept\": " + std::to_string(p.kept);
  // Only where the time budget cut the chains short: a run without one reads as before.
  if (p.cut_short) {
    s += ", \"max_time\": ";
    append_json_number(s, time_budget(o));
    s += ", \"cut_short\": true";
  }
  if (!p.warnings.empty()) {
    s += ", \"warnings\": [";
    for (const auto& w : p.warnings) {
      // This compares addresses and not texts, so a warning that repeats the first one word for
      // word still gets its comma.
      if (&w != &p.warnings.front()) s += ", ";
      append_json_string(s, w);
    }
    s += ']';
  }
  s += ", \"rho_range\": ";
  append_json_numbers(s, std::vector<double>{p.rho_range.low, p.rho_range.high});
  s += ", \"depth_range\": ";
  append_json_numbers(s, std::vector<double>{p.depth_range.low, p.depth_range.high});
  s += ",\n \"posterior\": {\"layer_count\": [";
  // Index 0 stands for one layer, hence k + 1. Layer counts with probability 0 are written here,
  // whereas human_report leaves them out.
  for (std::size_t k = 0; k < p.layer_probability.size(); ++k) {
    if (k) s += ", ";
    s += "{\"layers\": " + std::to_string(k + 1) + ", \"probability\": ";
    append_json_number(s, p.layer_probability[k]);
    s += '}';
  }
  s += "],\n  \"depth\": ";
  append_json_numbers(s, p.depth);
  s += ",\n  \"rho_quantiles\": {";
  // Pointers spare a copy of each vector and let the loop below recognise the first entry by its
  // address. If another entry is put first, that test must change with it.
  const std::pair<const char*, const std::vector<double>*> quantiles[] = {
      {"5", &p.q05}, {"16", &p.q16}, {"50", &p.q50}, {"84", &p.q84}, {"95", &p.q95}};
  for (const auto& [name, values] : quantiles) {
    if (values != &p.q05) s += ", ";
    append_json_string(s, name);
    s += ": ";
    append_json_numbers(s, *values);
  }
  s += "},\n  \"interface_probability\": ";
  append_json_numbers(s, p.interface_probability);
  // Each key brings its own comma and line break, so the loop adds no separator.
  const std::pair<const char*, const std::vector<std::pair<std::string, double>>*> tables[] = {
      {",\n  \"rhat\": ", &p.rhat}, {", \"ess\": ", &p.ess}, {", \"acceptance\": ", &p.acceptance}};
  for (const auto& [key, table] : tables) {
    s += key;
    named_numbers(s, *table);
  }
  // noise_68 is read without a test of its own, so it must be set whenever noise_median is. The
  // same holds in human_report.
  if (p.noise_median) {
    s += ", \"noise\": {\"median\": ";
    append_json_number(s, *p.noise_median);
    s += ", \"interval\": ";
    append_json_numbers(s, std::vector<double>{p.noise_68->low, p.noise_68->high});
    s += '}';
  }
  s += ",\n  \"best\": {\"layers\": [";
  // The best sample holds resistivities and interface depths. The conversion supplies the
  // thicknesses, which the layer objects show as well.
  const earth best = earth::from_depths(p.best.rho, p.best.depth);
  for (std::size_t k = 0; k < best.layers(); ++k) {
    if (k) s += ", ";
    s += "{\"resistivity\": ";
    append_json_number(s, best.rho[k]);
    if (k < best.thk.size()) {
      s += ", \"thickness\": ";
      append_json_number(s, best.thk[k]);
    }
    s += ", \"depth\": ";
    // A layer's depth is that of its top: 0 for the first, then the interface above it. Interfaces
    // at 5 and 12 give three layers the depths 0, 5 and 12.
    append_json_number(s, k ? p.best.depth[k - 1] : 0.0);
    s += '}';
  }
  s += "], \"chi2\": ";
  append_json_number(s, p.best.chi2);
  if (!p.best.shifts.empty()) {
    s += ", \"segment_shifts\": ";
    append_json_numbers(s, p.best.shifts);
  }
  // Closes "best", "posterior" and the whole object, in that order.
  s += "}}}\n";
  return s;
}

// The words on convergence come first, so a reader meets the warning before any of the numbers it
// applies to.
std::string human_report(const posterior& p) {
  const auto g = [](double v) { return shortest(static_cast<float>(v)); };
  std::string s = convergence_words(p);
  s += "posterior of " + std::to_string(p.options.chains) + " chains x " + std::to_string(p.steps) +
       " steps (as many again of burn-in" + (p.options.samples > 0 ? "" : ", run until converged") + "), " +
       std::to_string(p.kept) + " samples kept (every " + std::to_string(p.thin) + "), seed " +
       std::to_string(p.options.seed) + "\n";
  if (p.cut_short)
    s += "cut short by the time budget of " + shortest(time_budget(p.options)) + " s: every chain ended at " +
         std::to_string(p.steps) + " recorded steps" +
         (p.converged ? " (the samples met the targets all the same; another machine may stop at another step)" : "") +
         "\n";
  s += "\nlayers  probability\n";
  for (std::size_t k = 0; k < p.layer_probability.size(); ++k)
    if (p.layer_probability[k] > 0) s += std::to_string(k + 1) + "       " + g(p.layer_probability[k]) + "\n";
  s += "\ndepth        rho: median   (16 .. 84%)            (5 .. 95%)             P(interface)\n";
  // Columns at least a blank apart, however long a number.
  const auto pad = [](std::string& line, std::size_t width) { line.resize(std::max(width, line.size() + 1), ' '); };
  // Prints one depth in four to keep the table short, while to_json writes them all. The quantiles
  // and the interface probabilities share the index i, so they must be as long as depth.
  for (std::size_t i = 0; i < p.depth.size(); i += 4) {
    std::string line = g(p.depth[i]);
    pad(line, 13);
    line += g(p.q50[i]);
    pad(line, 28);
    // It appends to the current line through a reference, so it is made anew for each row, after
    // line exists.
    const auto range = [&](double lo, double hi) {
      line += '(';
      line += g(lo);
      line += " .. ";
      line += g(hi);
      line += ')';
    };
    range(p.q16[i], p.q84[i]);
    pad(line, 51);
    range(p.q05[i], p.q95[i]);
    pad(line, 74);
    s += line + g(p.interface_probability[i]) + "\n";
  }
  s += "\nbest sample: chi2 " + g(p.best.chi2) + ", " + counted(p.best.rho.size(), "layer") + ":";
  for (std::size_t k = 0; k < p.best.rho.size(); ++k) {
    s += ' ';
    s += g(p.best.rho[k]);
    // There is one interface fewer than there are layers, so the last resistivity stands without a
    // depth. Values 10 and 100 with an interface at 5 read "10 to 5, 100".
    if (k < p.best.depth.size()) {
      s += " to ";
      s += g(p.best.depth[k]);
      s += ',';
    }
  }
  s += "\nacceptance:";
  for (const auto& [name, v] : p.acceptance) s += " " + name + " " + g(v);
  if (p.noise_median)
    s += "\nnoise factor on the errors: " + g(*p.noise_median) + " (" + g(p.noise_68->low) + " .. " +
         g(p.noise_68->high) + ")";
  s += "\nconvergence (split R-hat, effective samples):";
  for (std::size_t i = 0; i < p.rhat.size(); ++i)
    s += " " + p.rhat[i].first + " " + g(p.rhat[i].second) + ", " + g(p.ess[i].second) + ";";
  s += "\n";
  return s;
}

std::string ensemble_csv(const posterior& p) {
  // The columns follow the largest allowed layer count and not the single sample, so all rows have
  // the same width: for 3 layers, 4 + 3 + 2 = 9 columns.
  const int k = p.options.max_layers;
  std::string s = "chain,layers,chi2,noise";
  for (int i = 1; i <= k; ++i) s += ",rho" + std::to_string(i);
  for (int i = 1; i < k; ++i) s += ",z" + std::to_string(i);
  s += '\n';
  for (const auto& x : p.ensemble) {
    s += std::to_string(x.chain) + "," + std::to_string(x.rho.size()) + ",";
    append_shortest(s, x.chi2);
    s += ',';
    append_shortest(s, x.noise);
    for (int i = 0; i < k; ++i) {
      s += ',';
      // The comma is already written, so a layer the sample does not have leaves an empty field.
      // With a maximum of 3, a sample of two layers has rho3 and z2 empty.
      if (static_cast<std::size_t>(i) < x.rho.size()) append_shortest(s, x.rho[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i + 1 < k; ++i) {
      s += ',';
      if (static_cast<std::size_t>(i) < x.depth.size()) append_shortest(s, x.depth[static_cast<std::size_t>(i)]);
    }
    s += '\n';
  }
  return s;
}

}  // namespace vescurve
