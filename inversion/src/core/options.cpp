// The options' tables and their one wording.  They stand on the floor of the
// inversion because the libraries' own entries (invert, sample,
// invert_profile) check their records against them too.
#include "vescurve/options.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "vescurve/formats.h"

namespace vescurve {

namespace {

// Marks a number option with no upper bound. check_option still refuses an infinite value,
// option_wording leaves out the "up to" part, and the JSON tables write null for it.
constexpr double unbounded = std::numeric_limits<double>::infinity();

// Words built from the libraries' constants, kept for the tables' views.
std::string_view kept(std::string s) {
  // The tables hold only views, so the strings behind them must live as long as the tables do.
  // Each string has its own heap allocation because a short string keeps its characters inside the
  // string object: in a plain vector of strings, growth would move them and leave earlier views
  // dangling. Nothing is ever removed from the list.
  static std::vector<std::unique_ptr<std::string>> words;
  words.push_back(std::make_unique<std::string>(std::move(s)));
  return *words.back();
}

// Fills the count alone. The count is an optional, and check_option fails a count option whose
// value has it empty.
option_value count_value(std::uint64_t n) {
  option_value v;
  v.count = n;
  return v;
}
option_value number_value(double x) {
  option_value v;
  v.number = x;
  return v;
}
option_value flag_value(bool b) {
  option_value v;
  v.flag = b;
  return v;
}
// An option left out of its record, which option_shown prints as "none" whatever the kind.
// check_option does not read given, so its caller decides whether an unset value gets checked at
// all.
option_value unset() {
  option_value v;
  v.given = false;
  return v;
}
// A getter for options that may be left out: an empty optional becomes unset rather than 0, so
// that absent and zero stay apart.
template <class T>
option_value optional_number(const std::optional<T>& x) {
  return x ? number_value(*x) : unset();
}
// Like optional_number, for a range: the interval is copied whole, and its ends are not compared
// here. check_option does that.
option_value optional_range(const std::optional<interval>& r) {
  if (!r) return unset();
  option_value v;
  v.pair = *r;
  return v;
}
// A checked count into an int member (the table's ranges fit one).
int as_int(const option_value& v) { return static_cast<int>(*v.count); }

// The entries every record shares: the array, segment shifts and their reference.
template <class O>
option_entry<O> array_entry() {
  // An entry has three parts: the description, a getter from the record into an option_value, and
  // a setter back. The help text is built at run time, so it has to go through kept; a view of the
  // temporary string would dangle.
  return {{.name = "array", .kind = option_kind::array, .help = kept("the array: " + array_name_list()), .metavar = "NAME"},
          [](const O& o) {
            option_value v;
            v.array = o.array;
            return v;
          },
          [](O& o, const option_value& v) { o.array = v.array; }};
}
template <class O>
option_entry<O> segment_shift_entry() {
  // For records whose segment_shift is a plain bool. The sampler's table writes its own entry
  // instead, because there the member is an optional that may be left for the data to decide.
  return {{.name = "segment_shift", .kind = option_kind::flag,
           .help = kept("one static shift for each MN/2 segment of " + std::to_string(min_segment_readings) +
                        " or more readings but the reference")},
          [](const O& o) { return flag_value(o.segment_shift); }, [](O& o, const option_value& v) { o.segment_shift = v.flag; }};
}
template <class O>
option_entry<O> reference_entry() {
  // The open lower end at 0 refuses an MN/2 of exactly 0. The cli field overrides the spelling
  // that option_spelling would derive from the name, which would be --reference-mn2. An empty
  // optional reads as unset, and observations then takes the shortest MN/2 as the reference.
  return {{.name = "reference_mn2", .kind = option_kind::number, .help = "the reference segment's MN/2",
           .metavar = "MN2", .low = 0, .high = max_value, .low_open = true, .cli = "--segment-reference",
           .defaults = "the shortest", .needs = "segment_shift"},
          [](const O& o) { return optional_number(o.reference_mn2); },
          [](O& o, const option_value& v) { o.reference_mn2 = v.number; }};
}

// These words go into the JSON tables as the value of "kind", so changing one changes what readers
// of that JSON see.
std::string_view kind_name(option_kind k) {
  switch (k) {
    case option_kind::count: return "count";
    case option_kind::number: return "number";
    case option_kind::flag: return "flag";
    case option_kind::array: return "array";
    case option_kind::range: return "range";
  }
  // Reached only by a value that none of the cases names.
  return "";
}

// Writes a table as a JSON array with one object for each option, in table order. The bounds
// depend on the kind: least and most for a count, low, high and low_open for a number or a range,
// none for a flag or an array. The other keys are written for every option, with an empty string
// or false where the field is not set.
template <class O>
void append_table(std::string& s, std::span<const option_entry<O>> table) {
  s += '[';
  for (const auto& e : table) {
    const option_info& o = e.info;
    // The first entry is known by its address, so the loop has to take its entries by reference; a
    // copy would never match and the array would begin with a comma.
    if (&e != table.data()) s += ", ";
    s += "{\"name\": ";
    append_json_string(s, o.name);
    s += ", \"kind\": ";
    append_json_string(s, kind_name(o.kind));
    s += ", \"help\": ";
    append_json_string(s, o.help);
    s += ", \"default\": ";
    append_json_string(s, option_default(e));
    s += ", \"wording\": ";
    append_json_string(s, option_wording(o));
    s += ", \"cli\": ";
    append_json_string(s, option_spelling(o));
    // Counts are written as whole integers. The seed's upper bound is 18446744073709551615, which
    // a JSON reader that keeps numbers as doubles would round.
    if (o.kind == option_kind::count) s += ", \"least\": " + std::to_string(o.least) + ", \"most\": " + std::to_string(o.most);
    if (o.kind == option_kind::number || o.kind == option_kind::range) {
      s += ", \"low\": ";
      append_json_number(s, o.low);
      s += ", \"high\": ";
      // JSON has no infinity, so an unbounded upper end becomes null.
      if (std::isfinite(o.high)) {
        append_json_number(s, o.high);
      } else {
        s += "null";
      }
      s += o.low_open ? ", \"low_open\": true" : ", \"low_open\": false";
    }
    s += o.zero ? ", \"zero\": true" : ", \"zero\": false";
    s += o.switch_too ? ", \"switch\": true" : ", \"switch\": false";
    s += o.automatic ? ", \"automatic\": true" : ", \"automatic\": false";
    s += ", \"zero_word\": ";
    append_json_string(s, o.zero_word);
    s += ", \"needs\": ";
    append_json_string(s, o.needs);
    s += ", \"faces\": [";
    bool first = true;
    // faces is a set of bits, and the words come out in this fixed order whichever bits are set.
    // The first flag places the commas, since the leading faces may be skipped: prior_only, with
    // face_python alone, gives ["python"].
    for (const auto& [bit, word] : {std::pair{face_cli, "cli"}, std::pair{face_json, "json"}, std::pair{face_python, "python"}})
      if (o.faces & bit) {
        s += first ? "\"" : ", \"";
        s += word;
        s += '"';
        first = false;
      }
    s += "]}";
  }
  s += ']';
}

}  // namespace

// The options of invert. The setters do not check what they are given: as_int dereferences the
// count and narrows it to int, so a value has to pass check_option first. A layers count of 0 is
// allowed beside the range 1 to max_layers and stands for auto.
std::span<const option_entry<invert_options>> invert_option_table() {
  using O = invert_options;
  // Built at the first call and kept until the program ends, so the returned span and references
  // to its entries stay valid. The same holds for the other two tables.
  static const std::vector<option_entry<O>> table = {
      {{.name = "layers", .kind = option_kind::count, .help = "layers counting the basement", .metavar = "N|auto",
        .least = 1, .most = max_layers, .zero = true, .zero_word = "auto",
        .defaults = kept("auto: 1 to " + std::to_string(max_auto_layers) + " by BIC")},
       [](const O& o) { return count_value(static_cast<std::uint64_t>(o.layers)); },
       [](O& o, const option_value& v) { o.layers = as_int(v); }},
      {{.name = "smooth", .kind = option_kind::flag,
        .help = kept("Occam's smooth model of " + std::to_string(default_smooth_layers) + " layers instead")},
       [](const O& o) { return flag_value(o.smooth); }, [](O& o, const option_value& v) { o.smooth = v.flag; }},
      array_entry<O>(),
      segment_shift_entry<O>(),
      reference_entry<O>(),
      {{.name = "max_evaluations", .kind = option_kind::count, .help = "passes of the forward model per start",
        .metavar = "N", .least = 1, .most = 1000000},
       [](const O& o) { return count_value(static_cast<std::uint64_t>(o.max_evaluations)); },
       [](O& o, const option_value& v) { o.max_evaluations = as_int(v); }},
      {{.name = "equivalence", .kind = option_kind::number,
        .help = "each parameter's range over the fits within DCHI2 of the best, by its profile misfit",
        .metavar = "[DCHI2]", .low = 0, .high = unbounded, .low_open = true, .noun = "delta chi2",
        .defaults = kept("off; given alone, the chi2 within which the true model lies at " +
                         shortest(100 * default_equivalence_level) +
                         "% for the fit's free parameters, times the noise scale squared"),
        .switch_too = true},
       [](const O& o) { return optional_number(o.equivalence); },
       [](O& o, const option_value& v) { o.equivalence = v.number; }},
      {{.name = "sampled_starts", .kind = option_kind::count,
        .help = "the best models of a short run of the sampler (STEPS a chain) join the starting models",
        .metavar = "STEPS", .least = 100, .most = 1000000, .zero = true, .noun = "steps", .defaults = "0: none"},
       [](const O& o) { return count_value(static_cast<std::uint64_t>(o.sampled_starts)); },
       [](O& o, const option_value& v) { o.sampled_starts = as_int(v); }},
  };
  return table;
}

// The options of sample. noise_scale and segment_shift are optionals here, so their getters return
// unset when the choice is left to the data. The seed spans all 64 bits, and its setter therefore
// copies the count without as_int, which would cut it down. max_time has an open lower end at 0
// and yet takes 0, through its zero flag, to mean the default budget.
std::span<const option_entry<sample_options>> sample_option_table() {
  using O = sample_options;
  static const std::vector<option_entry<O>> table = {
      {{.name = "chains", .kind = option_kind::count, .help = "chains run in parallel", .metavar = "K", .least = 2,
        .most = max_chains, .why = "R-hat needs two"},
       [](const O& o) { return count_value(static_cast<std::uint64_t>(o.chains)); },
       [](O& o, const option_value& v) { o.chains = as_int(v); }},
      {{.name = "samples", .kind = option_kind::count,
        .help = "a fixed run of M steps a chain after as many of burn-in, converged or not", .metavar = "M|auto",
        .least = 100, .most = max_samples, .zero = true, .zero_word = "auto",
        .defaults = kept("auto: until every split R-hat is at most " + shortest(target_rhat) + " and every ESS at least " +
                         shortest(target_ess) + ", or the time budget")},
       [](const O& o) { return count_value(static_cast<std::uint64_t>(o.samples)); },
       [](O& o, const option_value& v) { o.samples = as_int(v); }},
      {{.name = "seed", .kind = option_kind::count, .help = "the same seed, data and options give the same samples",
        .metavar = "S", .least = 0, .most = std::numeric_limits<std::uint64_t>::max()},
       [](const O& o) { return count_value(o.seed); }, [](O& o, const option_value& v) { o.seed = *v.count; }},
      {{.name = "max_layers", .kind = option_kind::count, .help = "the most layers a model may have", .metavar = "L",
        .least = 1, .most = max_layers},
       [](const O& o) { return count_value(static_cast<std::uint64_t>(o.max_layers)); },
       [](O& o, const option_value& v) { o.max_layers = as_int(v); }},
      {{.name = "noise_scale", .kind = option_kind::flag, .help = "also sample a factor on every error",
        .metavar = "[on|off]", .defaults = "auto: on where the data give no errors of their own", .automatic = true},
       [](const O& o) { return o.noise_scale ? flag_value(*o.noise_scale) : unset(); },
       [](O& o, const option_value& v) { o.noise_scale = v.flag; }},
      {{.name = "prior_only", .kind = option_kind::flag, .help = "the readings left out: the prior itself",
        .faces = face_python},
       [](const O& o) { return flag_value(o.prior_only); }, [](O& o, const option_value& v) { o.prior_only = v.flag; }},
      {{.name = "temperatures", .kind = option_kind::count, .help = "tempered replicas a chain, the hottest at max_temperature",
        .metavar = "T", .least = 1, .most = max_temperatures},
       [](const O& o) { return count_value(static_cast<std::uint64_t>(o.temperatures)); },
       [](O& o, const option_value& v) { o.temperatures = as_int(v); }},
      {{.name = "max_temperature", .kind = option_kind::number,
        .help = "the hottest replica's temperature: more and hotter ones cross between far models", .metavar = "H",
        .low = 1, .high = hottest_temperature},
       [](const O& o) { return number_value(o.max_temperature); },
       [](O& o, const option_value& v) { o.max_temperature = v.number; }},
      {{.name = "rho_range", .kind = option_kind::range, .help = "the prior's resistivities", .metavar = "LOW:HIGH",
        .low = min_value, .high = max_value, .defaults = "1/30 of the least to 30 times the greatest rhoa"},
       [](const O& o) { return optional_range(o.rho_range); }, [](O& o, const option_value& v) { o.rho_range = v.pair; }},
      {{.name = "depth_range", .kind = option_kind::range, .help = "the prior's interface depths", .metavar = "LOW:HIGH",
        .low = min_value, .high = max_value, .defaults = "1/5 of the shortest to the longest spacing"},
       [](const O& o) { return optional_range(o.depth_range); },
       [](O& o, const option_value& v) { o.depth_range = v.pair; }},
      {{.name = "max_time", .kind = option_kind::number,
        .help = "the chains stop at this budget, and the posterior says it was cut short", .metavar = "SECONDS",
        .low = 0, .high = max_sample_seconds, .low_open = true, .zero = true, .noun = "number of seconds",
        .defaults = kept("0: " + shortest(default_sample_seconds) + " s until converged, no limit for a fixed run")},
       [](const O& o) { return number_value(o.max_time); }, [](O& o, const option_value& v) { o.max_time = v.number; }},
      array_entry<O>(),
      {{.name = "segment_shift", .kind = option_kind::flag,
        .help = kept("one static shift for each MN/2 segment of " + std::to_string(min_segment_readings) +
                     " or more readings but the reference"),
        .metavar = "[on|off]", .defaults = "auto: on where the readings' MN/2 changes", .automatic = true},
       [](const O& o) { return o.segment_shift ? flag_value(*o.segment_shift) : unset(); },
       [](O& o, const option_value& v) { o.segment_shift = v.flag; }},
      reference_entry<O>(),
  };
  return table;
}

// The options of invert_profile. Unlike invert's, layers has no zero flag, so 0 is refused and a
// count must be given within the range. lateral takes 0 as the closed lower end of its range, with
// no need of the zero flag. The shared entries for the array and the segment shifts are used, but
// not the one for the reference.
std::span<const option_entry<profile_options>> profile_option_table() {
  using O = profile_options;
  static const std::vector<option_entry<O>> table = {
      {{.name = "layers", .kind = option_kind::count, .help = "every station's layer count", .metavar = "N", .least = 1,
        .most = max_layers},
       [](const O& o) { return count_value(static_cast<std::uint64_t>(o.layers)); },
       [](O& o, const option_value& v) { o.layers = as_int(v); }},
      {{.name = "lateral", .kind = option_kind::number,
        .help = "how strongly neighbours agree: a change of 1/R between neighbours weighs as one reading off by its error",
        .metavar = "R", .low = 0, .high = max_lateral, .why = "0: each station alone"},
       [](const O& o) { return number_value(o.lateral); }, [](O& o, const option_value& v) { o.lateral = v.number; }},
      {{.name = "smooth", .kind = option_kind::flag,
        .help = kept("a smooth model of " + std::to_string(default_smooth_layers) +
                     " layers a station instead, rough vertically and laterally")},
       [](const O& o) { return flag_value(o.smooth); }, [](O& o, const option_value& v) { o.smooth = v.flag; }},
      array_entry<O>(),
      segment_shift_entry<O>(),
  };
  return table;
}

// The command-line form of an option: its own cli text if it has one, else the name with dashes
// for underscores, so that max_evaluations becomes --max-evaluations.
std::string option_spelling(const option_info& o) {
  if (!o.cli.empty()) return std::string(o.cli);
  std::string s = "--";
  for (const char c : o.name) s += c == '_' ? '-' : c;
  return s;
}

// Builds the sentence that check_option puts in its failures and the JSON tables carry, from the
// same fields the check reads, so a changed bound changes both. For sampled_starts it gives
// "expected 0, or a count of steps from 100 to 1000000".
std::string option_wording(const option_info& o) {
  std::string s = "expected ";
  const std::string why = o.why.empty() ? "" : " (" + std::string(o.why) + ")";
  switch (o.kind) {
    case option_kind::count:
      // An allowed zero is named once: in front as "0, or" when it has no word of its own, or at
      // the end as that word, as in ", or auto" for the layers.
      if (o.zero && o.zero_word.empty()) s += "0, or ";
      s += "a count";
      if (!o.noun.empty()) s += " of " + std::string(o.noun);
      s += " from " + std::to_string(o.least) + " to " + std::to_string(o.most);
      if (o.zero && !o.zero_word.empty()) s += ", or " + std::string(o.zero_word);
      return s + why;
    case option_kind::number: {
      if (o.zero) s += "0, or ";
      const std::string noun = o.noun.empty() ? "number" : std::string(o.noun);
      // "Positive" is right only for an open lower end at 0; other ranges are worded with both
      // ends. The equivalence, open at 0 and unbounded above, reads "expected a positive delta
      // chi2", while max_temperature reads "a number from 1 to" its upper bound.
      if (o.low_open && o.low == 0) {
        s += "a positive " + noun;
        if (std::isfinite(o.high)) s += " up to " + shortest(o.high);
      } else {
        s += "a " + noun + " from " + shortest(o.low) + " to " + shortest(o.high);
      }
      return s + why;
    }
    case option_kind::flag: return s + (o.automatic ? "true or false, or left out for the data to decide" : "true or false");
    case option_kind::array: return s + array_name_list();
    case option_kind::range: return s + "LOW < HIGH, both from " + shortest(o.low) + " to " + shortest(o.high) + why;
  }
  return s;
}

// Checks one value against its table entry. The spelling is what the caller's user typed or would
// know the option by, and it opens the message, as in "--chains: expected a count from 2 to ...";
// the fault also carries the table's own name for the option, whatever the spelling.
status check_option(const option_info& o, const option_value& v, std::string_view spelling) {
  bool ok = true;
  switch (o.kind) {
    case option_kind::count:
      // A missing count fails. Zero passes on its own flag even below least: sampled_starts takes
      // 0, refuses 50 and takes 100.
      ok = v.count && ((o.zero && *v.count == 0) || (*v.count >= o.least && *v.count <= o.most));
      break;
    case option_kind::number: {
      const double x = v.number;
      // The finite test has to stay although the bounds follow it, because an infinite value would
      // satisfy x <= high where high is unbounded. Zero passes by the zero flag, as for max_time,
      // or by switch_too, as for equivalence, though both have an open lower end at 0.
      ok = std::isfinite(x) && (((o.zero || o.switch_too) && x == 0) || ((o.low_open ? x > o.low : x >= o.low) && x <= o.high));
      break;
    }
    case option_kind::range:
      // The two ends may touch the table's bounds but not each other: LOW equal to HIGH is
      // refused, as the wording says.
      ok = std::isfinite(v.pair.low) && std::isfinite(v.pair.high) && v.pair.low >= o.low && v.pair.low < v.pair.high && v.pair.high <= o.high;
      break;
    // Nothing to check: both values of a bool are allowed, and the array is already an array_kind
    // by the time it gets here.
    case option_kind::flag:
    case option_kind::array: break;
  }
  if (ok) return success();
  return fault_in(fault_kind::option, std::string(o.name), std::string(spelling) + ": " + option_wording(o));
}

// Takes a double so that a fractional count such as 2.5 can be refused instead of cut to 2. The
// condition is written as a negation so that NaN, which fails every comparison, is refused as
// well. Zero fails here, though check_option takes it for auto.
status check_layers(double layers) {
  // The lookup is dereferenced without a test, so invert's table must keep an entry named
  // "layers".
  const auto& info = option_named(invert_option_table(), "layers")->info;
  if (!(layers >= 1 && layers <= static_cast<double>(info.most) && layers == std::floor(layers)))
    return fault(option_wording(info));
  return success();
}

// The value as text for a reader. given is looked at first, since an unset value still has fields
// that would otherwise print as if chosen.
std::string option_shown(const option_info& o, const option_value& v) {
  if (!v.given) return "none";
  switch (o.kind) {
    case option_kind::count:
      // Zero shows as its word where the option has one, so layers 0 prints "auto"; sampled_starts
      // has none and prints "0".
      if (v.count && *v.count == 0 && !o.zero_word.empty()) return std::string(o.zero_word);
      return v.count ? std::to_string(*v.count) : "none";
    case option_kind::number: return shortest(v.number);
    case option_kind::flag: return v.flag ? "on" : "off";
    case option_kind::array: return array_name(v.array);
    // The same LOW:HIGH form that the range options give as their metavar.
    case option_kind::range: return shortest(v.pair.low) + ":" + shortest(v.pair.high);
  }
  return {};
}

// One JSON object with the three tables under the keys invert, sample and profile. Calling it
// builds any table not yet built.
std::string option_tables_json() {
  std::string s = "{\"invert\": ";
  append_table(s, invert_option_table());
  s += ", \"sample\": ";
  append_table(s, sample_option_table());
  s += ", \"profile\": ";
  append_table(s, profile_option_table());
  s += '}';
  return s;
}

}  // namespace vescurve
