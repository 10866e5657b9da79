#include "options.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "vescurve/formats.h"

namespace vescurve {

std::string invert_usage() {
  return
    "usage: vescurve-invert [options] DATA\n"
    "  --layers N|auto        layers counting the basement (default auto: 1 to " + std::to_string(max_auto_layers) + " by BIC)\n"
    "  --smooth               Occam's smooth model of " + std::to_string(default_smooth_layers) + " layers instead\n"
    "  --error E              relative error of readings the file gives none for (default " + shortest(default_error) + ")\n"
    "  --fix NAME=VALUE       NAME is rho1..rhoN, h1..h(N-1) or a depth z1..z(N-1); may repeat\n"
    "  --bound NAME=LOW:HIGH  may repeat\n"
    "  --start rho1,..,rhoN/h1,..,h(N-1)\n"
    "  --array NAME           schlumberger (default), wenner, dipole-dipole, pole-dipole or pole-pole\n"
    "  --columns LIST         the data file's columns, such as ab2,mn2,rhoa,err (a and n for the\n"
    "                         spacing and the dipole arrays' n); else the header line names them\n"
    "  --segment-shift        one static shift for each MN/2 segment of 3 or more readings but the reference\n"
    "  --segment-reference MN2  the reference segment's MN/2 (default: the shortest)\n"
    "  --average-repeats      repeated readings (one spacing, one MN/2) as one, their scatter the error\n"
    "  --json                 the result as JSON on standard output\n"
    "  --curve FILE           the fitted curve (AB/2 and rhoa) at the data's spacings and in between;\n"
    "                         with a finite MN/2 or another array, at each reading (its spacings, rhoa)\n"
    "  --plot FILE.png|FILE.svg\n"
    "  --units m|ft           the lengths' unit, for the plot's labels (default m; all lengths share one unit)\n"
    "  --equivalence [DCHI2]  each parameter's range over the fits within DCHI2 of the best\n"
    "                         (default " + shortest(default_equivalence) + " times the readings), by its profile misfit\n"
    "  --sampled-starts STEPS the best models of a short run of the sampler (STEPS a chain) join the\n"
    "                         starting models: slower, and more often the global fit\n"
    "  --sample               the posterior of layered earths, the layer count too, by reversible-jump MCMC:\n"
    "    --chains K           chains run in parallel (default " + std::to_string(default_chains) + ")\n"
    "    --samples M          steps a chain after as many of burn-in (default " + std::to_string(default_samples) + ")\n"
    "    --seed S             the same seed, data and options give the same samples (default 1)\n"
    "    --max-layers L       the most layers a model may have (default " + std::to_string(default_max_sample_layers) + ")\n"
    "    --noise-scale        also sample a factor on every error\n"
    "    --rho-range LOW:HIGH   the prior's resistivities (default 1/30 of the least to 30 times the greatest rhoa)\n"
    "    --depth-range LOW:HIGH the prior's interface depths (default 1/5 of the shortest to the longest spacing)\n"
    "    --temperatures T     tempered replicas a chain (default " + std::to_string(default_temperatures) + "), the hottest at\n"
    "    --max-temperature H  (default " + shortest(default_max_temperature) + "): more and hotter ones cross between far models\n"
    "    --ensemble FILE      the kept samples as CSV\n"
    "  --profile SURVEY       the survey's stations inverted together (DATA is then the survey):\n"
    "    --layers N           every station's layer count (default " + std::to_string(default_profile_layers) + ")\n"
    "    --smooth             a smooth model of " + std::to_string(default_smooth_layers) + " layers a station instead, rough vertically and laterally\n"
    "    --lateral R          how strongly neighbours agree: a change of 1/R in rho or thickness between\n"
    "                         neighbours at the mean spacing weighs as much as one reading off by its error\n"
    "                         (default " + shortest(default_lateral) + ", a 20% change; 0: each station alone)\n"
    "    --section FILE       the section as a picture, .png or .svg (needs gnuplot)\n"
    "    --csv FILE           a row a station and layer;  --geojson FILE  the stations as GeoJSON points\n";
}

namespace {

bool positive(std::string_view t, double& v) {
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v) && v > 0;
}

std::vector<std::string_view> split(std::string_view t, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto at = t.find(sep);
    out.push_back(t.substr(0, at));
    if (at == std::string_view::npos) return out;
    t = t.substr(at + 1);
  }
}

// --fix NAME=VALUE or --bound NAME=LOW:HIGH into a constraint, or what is wrong.
std::string constraint_of(const std::string& option, const std::string& v, std::vector<named_constraint>& out) {
  const bool fix = option == "--fix";
  const auto eq = v.find('=');
  if (eq == std::string::npos || eq == 0) return option + " " + shown(v) + ": expected NAME=" + (fix ? "VALUE" : "LOW:HIGH");
  named_constraint s{v.substr(0, eq), {}};
  const std::string_view rest = std::string_view(v).substr(eq + 1);
  if (fix) {
    double x;
    if (!positive(rest, x)) return "--fix " + shown(v) + ": the value must be a positive number";
    s.constraint.fixed = x;
  } else {
    const auto parts = split(rest, ':');
    double lo, hi;
    if (parts.size() != 2 || !positive(parts[0], lo) || !positive(parts[1], hi))
      return "--bound " + shown(v) + ": expected NAME=LOW:HIGH with positive numbers";
    if (lo >= hi) return "--bound " + shown(v) + ": LOW must be below HIGH";
    s.constraint.low = lo;
    s.constraint.high = hi;
  }
  out.push_back(s);
  return {};
}

// --start rho1,..,rhoN/h1,..,h(N-1) into a start for each parameter, and its
// layer count n, or what is wrong.
std::string start_of(const std::string& v, std::vector<named_constraint>& out, std::size_t& n) {
  const auto halves = split(v, '/');
  const auto rhos = split(halves[0], ',');
  n = rhos.size();
  std::vector<std::string_view> hs;
  if (halves.size() == 2) hs = split(halves[1], ',');
  if (halves.size() > 2 || (n > 1 && hs.size() != n - 1) || (n == 1 && halves.size() == 2 && !halves[1].empty()))
    return "--start " + shown(v) + ": expected N resistivities, a slash, and N - 1 thicknesses";
  if (auto e = check_layers(static_cast<double>(n)); !e)
    return "--start " + shown(v) + ": " + std::to_string(n) + " layers; " + e.failure().what;
  for (std::size_t k = 0; k < n + hs.size(); ++k) {
    double x;
    const std::string_view t = k < n ? rhos[k] : hs[k - n];
    if (!positive(t, x)) return "--start " + shown(v) + ": '" + shown(t) + "' is not a positive number";
    named_constraint s{k < n ? "rho" : "h", {}};
    s.name += std::to_string(k < n ? k + 1 : k - n + 1);
    s.constraint.start = x;
    out.push_back(s);
  }
  return {};
}

}  // namespace

command_outcome parse_command(const std::vector<std::string>& args) {
  command_outcome r;
  auto& c = r.c;
  const auto fail = [&r](std::string e) {
    r.error = std::move(e);
    return r;
  };
  bool layers_given = false;
  int start_layers = 0;  // the count --start gave, if it was given
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      c.help = true;
    } else if (a == "--version") {
      c.version = true;
    } else if (a == "--json") {
      c.json = true;
    } else if (a == "--units") {
      if (!value(v) || (v != "m" && v != "ft")) return fail("--units needs m or ft (every length in the file shares it)");
      c.units = v;
    } else if (a == "--average-repeats") {
      c.average_repeats = true;
    } else if (a == "--smooth") {
      c.o.smooth = true;
    } else if (a == "--layers") {
      if (!value(v)) return fail("--layers needs N or auto");
      layers_given = true;
      if (v == "auto") {
        c.o.layers = 0;
      } else {
        int n = 0;
        const auto res = std::from_chars(v.data(), v.data() + v.size(), n);
        const bool read = res.ec == std::errc() && res.ptr == v.data() + v.size();
        if (auto e = check_layers(read ? n : -1); !e) return fail("--layers " + shown(v) + ": " + e.failure().what);
        c.o.layers = n;
      }
    } else if (a == "--error") {
      if (!value(v) || !positive(v, c.default_error)) return fail("--error needs a positive number");
    } else if (a == "--fix" || a == "--bound") {
      if (!value(v)) return fail(a + " needs NAME=" + (a == "--fix" ? "VALUE" : "LOW:HIGH"));
      if (auto e = constraint_of(a, v, c.o.constraints); !e.empty()) return fail(e);
    } else if (a == "--start") {
      if (!value(v)) return fail("--start needs rho1,..,rhoN/h1,..,h(N-1)");
      std::size_t n = 0;
      if (auto e = start_of(v, c.o.constraints, n); !e.empty()) return fail(e);
      if (layers_given && c.o.layers != 0 && c.o.layers != static_cast<int>(n))
        return fail("--start " + shown(v) + ": gives " + counted(n, "layer") + ", --layers " + std::to_string(c.o.layers));
      c.o.layers = static_cast<int>(n);
      start_layers = c.o.layers;
      layers_given = true;
    } else if (a == "--array") {
      if (!value(v)) return fail("--array needs a name");
      const auto k = array_named(v);
      if (!k) return fail("--array " + shown(v) + ": expected " + array_name_list());
      c.o.array = *k;
    } else if (a == "--columns") {
      if (!value(v)) return fail("--columns needs a list such as ab2,mn2,rhoa,err");
      c.columns.clear();
      for (const auto part : split(v, ',')) c.columns.emplace_back(part);
    } else if (a == "--segment-reference") {
      double x = 0;
      if (!value(v) || !positive(v, x)) return fail("--segment-reference needs the reference segment's MN/2");
      c.o.reference_mn2 = x;
    } else if (a == "--segment-shift") {
      c.o.segment_shift = true;
    } else if (a == "--curve") {
      if (!value(c.curve) || c.curve.empty()) return fail("--curve needs a file name");
    } else if (a == "--plot") {
      if (!value(c.plot)) return fail("--plot needs a file name ending in .png or .svg");
      const auto dot = c.plot.rfind('.');
      const std::string ext = dot == std::string::npos ? "" : c.plot.substr(dot);
      if (ext != ".png" && ext != ".svg") return fail("--plot " + shown(c.plot) + ": the name must end in .png or .svg");
    } else if (a == "--equivalence") {
      // An optional delta chi2: the next word, when it is a positive number.
      double d = 0;
      if (i + 1 < args.size() && positive(args[i + 1], d)) ++i;
      c.o.equivalence = d;
    } else if (a == "--sampled-starts") {
      unsigned long long n = 0;
      const auto res = value(v) ? std::from_chars(v.data(), v.data() + v.size(), n) : std::from_chars_result{v.data(), std::errc::invalid_argument};
      if (res.ec != std::errc() || res.ptr != v.data() + v.size() || n < 100 || n > 1000000)
        return fail("--sampled-starts needs a count of steps from 100 to 1000000");
      c.o.sampled_starts = static_cast<int>(n);
    } else if (a == "--sample") {
      c.sample = true;
    } else if (a == "--noise-scale") {
      c.s.noise_scale = true;
    } else if (a == "--rho-range" || a == "--depth-range") {
      const auto colon = value(v) ? v.find(':') : std::string::npos;
      double lo = 0, hi = 0;
      if (colon == std::string::npos || !positive(std::string_view(v).substr(0, colon), lo) ||
          !positive(std::string_view(v).substr(colon + 1), hi))
        return fail(a + " needs LOW:HIGH with positive numbers");
      (a == "--rho-range" ? c.s.rho_range : c.s.depth_range) = interval{lo, hi};
    } else if (a == "--max-temperature") {
      if (!value(v) || !positive(v, c.s.max_temperature)) return fail("--max-temperature needs a number, 1 or more");
    } else if (a == "--chains" || a == "--samples" || a == "--max-layers" || a == "--seed" || a == "--temperatures") {
      if (!value(v)) return fail(a + " needs a count");
      unsigned long long n = 0;
      const auto res = std::from_chars(v.data(), v.data() + v.size(), n);
      if (res.ec != std::errc() || res.ptr != v.data() + v.size() || (a != "--seed" && n > 1u << 30))
        return fail(a + " " + shown(v) + ": expected a whole number");
      if (a == "--chains") c.s.chains = static_cast<int>(n);
      if (a == "--samples") c.s.samples = static_cast<int>(n);
      if (a == "--max-layers") c.s.max_layers = static_cast<int>(n);
      if (a == "--seed") c.s.seed = n;
      if (a == "--temperatures") c.s.temperatures = static_cast<int>(n);
    } else if (a == "--profile") {
      if (!value(v) || v.empty()) return fail("--profile needs a survey file");
      if (!c.data.empty()) return fail("one data file only: " + shown(c.data) + " and " + shown(v));
      c.profile = true;
      c.data = v;
    } else if (a == "--lateral") {
      double x = -1;
      if (value(v)) {
        const auto res = std::from_chars(v.data(), v.data() + v.size(), x);
        if (res.ec != std::errc() || res.ptr != v.data() + v.size()) x = -1;
      }
      if (!(x >= 0)) return fail("--lateral needs a strength, 0 (each station alone) or more");
      if (auto e = check_lateral(x); !e) return fail("--lateral " + shown(v) + ": " + e.failure().what);
      c.lateral = x;
    } else if (a == "--section") {
      if (!value(c.section)) return fail("--section needs a file name ending in .png or .svg");
      const auto dot = c.section.rfind('.');
      const std::string ext = dot == std::string::npos ? "" : c.section.substr(dot);
      if (ext != ".png" && ext != ".svg") return fail("--section " + shown(c.section) + ": the name must end in .png or .svg");
    } else if (a == "--csv" || a == "--geojson") {
      if (!value(v) || v.empty()) return fail(a + " needs a file name");
      (a == "--csv" ? c.csv : c.geojson) = v;
    } else if (a == "--ensemble") {
      if (!value(c.ensemble) || c.ensemble.empty()) return fail("--ensemble needs a file name");
    } else if (a.size() > 1 && a[0] == '-') {
      return fail("unknown option " + shown(a));
    } else {
      if (!c.data.empty()) return fail("one data file only: " + shown(c.data) + " and " + shown(a));
      c.data = a;
    }
  }
  if (!c.help && !c.version && c.data.empty()) return fail("no data file given");
  // --layers after --start must agree with it, as before it.
  if (start_layers && c.o.layers != start_layers)
    return fail("--start gives " + counted(start_layers, "layer") + ", --layers " +
                (c.o.layers ? std::to_string(c.o.layers) : std::string("auto")));
  if (c.o.smooth && layers_given && c.o.layers != 0) return fail("--smooth chooses its own layers; leave out --layers");
  const bool profile_options_given = c.lateral != default_lateral || !c.section.empty() || !c.csv.empty() || !c.geojson.empty();
  if (c.profile) {
    if (c.sample || !c.o.constraints.empty() || c.o.equivalence || c.o.sampled_starts || !c.curve.empty() ||
        !c.plot.empty() || c.average_repeats || !c.columns.empty())
      return fail("--profile takes --layers or --smooth, --lateral, --array, --error, --segment-shift, --units, --json, "
                  "--section, --csv and --geojson; the survey's header names its columns");
    if (!c.o.smooth && layers_given && c.o.layers == 0) return fail("--profile needs a layer count for every station: --layers N");
    if (!layers_given) c.o.layers = default_profile_layers;
  } else if (profile_options_given) {
    return fail("--lateral, --section, --csv and --geojson go with --profile SURVEY");
  }
  if (c.sample) {
    if (c.o.smooth || layers_given || !c.o.constraints.empty() || c.o.equivalence || c.o.sampled_starts)
      return fail("--sample samples the layer count and every parameter; leave out --smooth, --layers, --fix, --bound, --start, --equivalence and --sampled-starts");
    if (!c.curve.empty()) return fail("--sample writes no --curve; --json and --ensemble hold the posterior");
    c.s.array = c.o.array;
    c.s.segment_shift = c.o.segment_shift;
    c.s.reference_mn2 = c.o.reference_mn2;
  } else if (!c.ensemble.empty() || c.s.noise_scale) {
    return fail("--ensemble and --noise-scale go with --sample");
  }
  return r;
}

}  // namespace vescurve
