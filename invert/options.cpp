/*
 * Turns the words of a command line into a command_outcome, and writes the usage text from the
 * same option tables. parse_command walks the words once: an option found in a table is kept as
 * typed in a given_option, the others are read on the spot. When the walk has shown the mode (one
 * fit, --sample, or --profile and --area), the combinations are checked, and apply reads the kept
 * words by that mode's table into c.o, c.s or c.p. The first refusal ends the parse, its text in
 * the outcome's error, so the order of the checks decides which message the user sees.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <cmath>
#include <string_view>

#include "vescurve/chargeability.h"
#include "vescurve/formats.h"
#include "vescurve/joint.h"
#include "vescurve/line.h"
#include "vescurve/options.h"

namespace vescurve {

namespace {

// One line of the usage: the option and its value's word, then the help.
std::string usage_line(std::string_view indent, const std::string& left, std::string_view help, const std::string& tail) {
  std::string s = std::string(indent) + left;
  // Help starts at column 25, the indent counted: "  --json" is 8 characters and gets 17 blanks. A
  // left part of 25 or more gets one blank instead, so its help starts further right. An empty
  // left part gives a continuation line aligned with the help above it.
  const std::size_t column = 25;
  s += s.size() < column ? std::string(column - s.size(), ' ') : std::string(" ");
  // The tail follows the help directly, so a caller's tail brings its own leading blank.
  return s + std::string(help) + tail + "\n";
}

// The usage lines of a table's options the command line takes, less those
// already shown (the names in shown).
template <class Options>
std::string table_usage(std::span<const option_entry<Options>> table, std::string_view indent, std::vector<std::string>& shown_names) {
  std::string s;
  for (const auto& e : table) {
    const std::string spelling = option_spelling(e.info);
    // faces is a set of bits, one of them the command line's. An option shared by several tables
    // is printed with the first table that reaches it, because shown_names is carried from call to
    // call.
    if (!(e.info.faces & face_cli) || std::find(shown_names.begin(), shown_names.end(), spelling) != shown_names.end())
      continue;
    shown_names.push_back(spelling);
    std::string left = spelling;
    if (!e.info.metavar.empty()) {
      left += ' ';
      left += e.info.metavar;
    }
    const std::string d = option_default(e);
    // A plain flag has no default worth printing. An automatic flag can be on or off without being
    // given, so its default is shown like a value's.
    s += usage_line(indent, left, e.info.help, e.info.kind == option_kind::flag && !e.info.automatic ? "" : " (default " + d + ")");
  }
  return s;
}

}  // namespace

// The three tables are printed in the order fit, sampler, profile, all with one shown_names. The
// lines written by hand are for options outside the tables, which parse_command recognises by
// name; adding or renaming one means changing both places.
std::string invert_usage() {
  std::vector<std::string> shown_names;
  std::string s = "usage: vescurve-invert [options] DATA\n";
  s += table_usage(invert_option_table(), "  ", shown_names);
  s += usage_line("  ", "--error E", "relative error of readings the file gives none for", " (default " + shortest(default_error) + ")");
  s += usage_line("  ", "--fix NAME=VALUE", "NAME is rho1..rhoN, h1..h(N-1), a depth z1..z(N-1), or with chargeability m1..mN (mV/V); may repeat", "");
  s += usage_line("  ", "--bound NAME=LOW:HIGH", "may repeat", "");
  s += usage_line("  ", "--start rho1,..,rhoN/h1,..,h(N-1)", "a starting model (it sets the layers)", "");
  s += usage_line("  ", "--columns LIST", "the data file's columns, such as ab2,mn2,rhoa,err (a and n for the spacing and "
                  "the dipole arrays' n); else the header line names them", "");
  s += usage_line("  ", "--average-repeats", "repeated readings (one spacing, one MN/2) as one, their scatter the error", "");
  // The default is held as a fraction and multiplied into mV/V for display, the inverse of the
  // division parse_command does on a typed --ip-error.
  s += usage_line("  ", "--ip-error E", "absolute error in mV/V of chargeabilities (a column ma) the file gives none for",
                  " (default " + shortest(millivolts_per_volt * default_ip_error) + ")");
  s += usage_line("  ", "--ms-per-mv FACTOR", "integral chargeability's ms that make 1 mV/V, for a column ma (ms)", "");
  s += usage_line("  ", "--frequency F", "the readings' frequency in Hz: rhoa is |rhoa*| there, and a column phase (mrad)", "");
  s += usage_line("    ", "", "is fitted with it, each layer's Pelton m at the tau and c given:", "");
  s += usage_line("    ", "--tau T[,..,TN]", "each layer's time constant in s (one for all, or one a layer)", "");
  s += usage_line("    ", "--c C[,..,CN]", "each layer's exponent in (0, 1] (one for all, or one a layer)", "");
  s += usage_line("    ", "--phase-error E", "absolute error in mrad of phases the file gives no phase_err for",
                  " (default " + shortest(default_phase_error) + ")");
  s += usage_line("  ", "--json", "the result as JSON on standard output", "");
  s += usage_line("  ", "--curve FILE", "the fitted curve at the data's spacings and in between (at each reading with a "
                  "finite MN/2 or another array)", "");
  s += usage_line("  ", "--plot FILE.png|FILE.svg", "data, fit and model as a picture (needs gnuplot)", "");
  s += usage_line("  ", "--units m|ft", "the lengths' unit, for the plot's labels", " (default m; all lengths share one unit)");
  s += usage_line("  ", "--sample", "the posterior of layered earths, the layer count too, by reversible-jump MCMC:", "");
  s += table_usage(sample_option_table(), "    ", shown_names);
  s += usage_line("    ", "--ensemble FILE", "the kept samples as CSV", "");
  s += usage_line("  ", "--profile SURVEY", "the survey's stations inverted together (DATA is then the survey):", "");
  // These two names are taken off the list so that the profile table prints its own lines for
  // them; left on it, they would be skipped as already shown. Removing a name that is not there
  // does nothing.
  shown_names.erase(std::remove(shown_names.begin(), shown_names.end(), "--layers"), shown_names.end());
  shown_names.erase(std::remove(shown_names.begin(), shown_names.end(), "--smooth"), shown_names.end());
  s += table_usage(profile_option_table(), "    ", shown_names);
  s += usage_line("    ", "--fix STATION:NAME=VALUE", "a parameter held at a station (a borehole's depth z2, say); may repeat", "");
  s += usage_line("    ", "--bound STATION:NAME=LOW:HIGH", "may repeat", "");
  s += usage_line("    ", "--constraints FILE", "many: a header station,parameter,value,lo,hi, then value or lo and hi a row", "");
  s += usage_line("    ", "--format NAME", "read SURVEY as this line file's format, not recognised from", "");
  s += usage_line("    ", "", "the content: " + line_format_list(), "");
  s += usage_line("    ", "--section FILE", "the section as a picture, .png or .svg (needs gnuplot)", "");
  s += usage_line("    ", "--csv FILE", "a row a station and layer", "");
  s += usage_line("    ", "--geojson FILE", "the stations as GeoJSON points", "");
  s += usage_line("  ", "--area SURVEY", "as --profile, but over an area: each station (x and y) tied to its", "");
  s += usage_line("    ", "", "neighbours of the stations' Delaunay triangulation; no --section;", "");
  s += usage_line("    ", "", "--geojson adds the triangulation's edges;", "");
  s += usage_line("    ", "--map WHAT FILE", "a map, .png or .svg (needs gnuplot), of WHAT: rho@Z (the resistivity", "");
  s += usage_line("    ", "", "at depth Z), depth@K (to interface K) or conductance@K (of layer K),", "");
  s += usage_line("    ", "", "with its uncertainty, blank below the depth of investigation; may repeat", "");
  s += usage_line("  ", "--help", "this text", "");
  s += usage_line("  ", "--version", "the program's name and version", "");
  return s;
}

namespace {

// The whole word must be the number: "1e3" passes, while "12m", "+5", " 5" and an empty word do
// not. from_chars also reads "inf" and "nan", hence the isfinite test. v may have been written
// even when the result is false ("12m" leaves 12), so it is to be used only after true.
bool number(std::string_view t, double& v) {
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v);
}

bool positive(std::string_view t, double& v) { return number(t, v) && v > 0; }

// Empty pieces are kept and there is at least one piece: "a,,b" gives a, an empty piece and b, and
// an empty word gives one empty piece. A stray separator therefore surfaces later as a piece that
// is not a number. The pieces are views into t's characters, which must outlive them.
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
  // The first '=' divides name from value, and a word starting with '=' has no name. Apart from
  // asking whether it names a chargeability, the name is not checked here.
  if (eq == std::string::npos || eq == 0) return option + " " + shown(v) + ": expected NAME=" + (fix ? "VALUE" : "LOW:HIGH");
  named_constraint s{v.substr(0, eq), {}};
  const std::string_view rest = std::string_view(v).substr(eq + 1);
  // A chargeability (m2, mV/V) may be 0; the library checks its range.
  const bool chargeability = names_chargeability(s.name);
  // One test serves both options: m2=0 is read, rho1=0 is refused. A chargeability stays in the
  // mV/V it was typed in.
  const auto value_of = [chargeability](std::string_view t, double& x) {
    return chargeability ? number(t, x) && x >= 0 : positive(t, x);
  };
  if (fix) {
    double x;
    if (!value_of(rest, x))
      return "--fix " + shown(v) + (chargeability ? ": the value must be a number of at least 0" : ": the value must be a positive number");
    s.constraint.fixed = x;
  } else {
    const auto parts = split(rest, ':');
    double lo, hi;
    // Exactly one colon is allowed, so 1:2:3 fails on its three parts. The size is tested first
    // because parts[1] does not exist for a word without a colon.
    if (parts.size() != 2 || !value_of(parts[0], lo) || !value_of(parts[1], hi))
      return "--bound " + shown(v) + ": expected NAME=LOW:HIGH with " + (chargeability ? "numbers of at least 0" : "positive numbers");
    // Equal limits are refused too: rho1=50:50 is not a way to hold a parameter, --fix is.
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
  // The count of resistivities sets the layer count, and the thicknesses must agree with it:
  // 10,100,50/2,8 has three and two. n is written even when the model is then refused.
  n = rhos.size();
  std::vector<std::string_view> hs;
  if (halves.size() == 2) hs = split(halves[1], ',');
  if (halves.size() > 2 || (n > 1 && hs.size() != n - 1) || (n == 1 && halves.size() == 2 && !halves[1].empty()))
    return "--start " + shown(v) + ": expected N resistivities, a slash, and N - 1 thicknesses";
  // The library's own limit on layers is asked before any number is read, so a list of too many
  // layers is refused for its length and not for a bad entry.
  if (auto e = check_layers(static_cast<double>(n)); !e)
    return "--start " + shown(v) + ": " + std::to_string(n) + " layers; " + e.failure().what;
  // One index runs over the resistivities and then the thicknesses. For 10,100/5, n is 2: k = 0
  // and 1 give rho1 and rho2, and k = 2 gives h1, as 2 - 2 + 1 = 1.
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

namespace {

// An option of the tables as the command line gave it, before the mode
// (a fit, --sample or --profile) says which table reads it.
struct given_option {
  // As typed, dashes included; spelled looks it up again in the table of whichever mode turns out
  // to apply.
  std::string spelling;
  std::optional<std::string> text;  // none: a flag, or a switch given alone
};

// Whether a table offers the spelling on the command line, and its entry.
template <class Options>
const option_entry<Options>* spelled(std::span<const option_entry<Options>> table, std::string_view spelling) {
  // An entry the table holds for another face but not for the command line counts as absent, so
  // its spelling ends up as an unknown option unless another table offers it.
  for (const auto& e : table)
    if ((e.info.faces & face_cli) && option_spelling(e.info) == spelling) return &e;
  return nullptr;
}
// An option spelled so in any table; of several, an automatic flag's (the
// sampler's --segment-shift takes on or off after it).
const option_info* any_spelled(std::string_view a) {
  // The entry found here only decides how many words the option takes from the command line. The
  // value itself is read later through the mode's own entry, which may differ from this one.
  const option_info* found = nullptr;
  const auto take = [&found](const auto* e) {
    if (e && (!found || e->info.automatic)) found = &e->info;
  };
  take(spelled(invert_option_table(), a));
  take(spelled(sample_option_table(), a));
  take(spelled(profile_option_table(), a));
  return found;
}

// The command line's word for an option's value, read as its kind.
option_value value_of(const option_info& info, const std::optional<std::string>& text) {
  option_value v;
  if (!text) {
    v.flag = true;  // a flag; a switch alone is 0, its default amount
    return v;
  }
  const std::string& t = *text;
  // Unlike number, this accepts whatever from_chars can read in full, infinities included when x
  // is a double; the range is left to check_option.
  const auto whole = [&t](auto& x) {
    const auto r = std::from_chars(t.data(), t.data() + t.size(), x);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
  };
  switch (info.kind) {
    case option_kind::count: {
      std::uint64_t n = 0;
      // The table's word for zero and a typed 0 give the same count. A minus sign, a fraction or
      // an overflow fails to read as unsigned, and v.count then keeps its initial state.
      if (!info.zero_word.empty() && t == info.zero_word) {
        v.count = 0;
      } else if (whole(n)) {
        v.count = n;
      }
      break;
    }
    case option_kind::number:
      // NaN marks a word that could not be read, so that check_option gets a value no ordinary
      // number can be confused with.
      if (!whole(v.number)) v.number = std::numeric_limits<double>::quiet_NaN();
      break;
    case option_kind::range: {
      const auto parts = split(t, ':');
      // The pair starts as NaN and 0 and is replaced only when both ends are positive numbers, so
      // one bad end spoils the whole range. The order of the two ends is not looked at here.
      v.pair = {std::numeric_limits<double>::quiet_NaN(), 0};
      double lo = 0, hi = 0;
      if (parts.size() == 2 && positive(parts[0], lo) && positive(parts[1], hi)) v.pair = {lo, hi};
      break;
    }
    case option_kind::flag: v.flag = t == "on"; break;  // an automatic flag's word: on or off
    case option_kind::array:
      if (const auto a = array_named(t)) v.array = *a;
      break;
  }
  return v;
}

// The given options into the mode's record, each checked by its table;
// the first refusal, or empty.
template <class Options>
std::string apply(std::span<const option_entry<Options>> table, const std::vector<given_option>& given, Options& o) {
  // Options are set in the order given, so a repeated one ends at its last value. Each value is
  // checked before set writes it into the record.
  for (const auto& g : given) {
    const auto* e = spelled(table, g.spelling);
    // Options of other tables are passed over without a word, so the caller must have refused
    // those that do not belong to the mode beforehand.
    if (!e) continue;
    const option_value v = value_of(e->info, g.text);
    // value_of cannot report an unknown array, so the name is tested here. Dereferencing the text
    // relies on parse_command having demanded a word; an array option whose word was optional
    // would have none.
    if (e->info.kind == option_kind::array && !array_named(*g.text)) return g.spelling + ": " + option_wording(e->info);
    if (auto c = check_option(e->info, v, g.spelling); !c) return c.failure().what;
    e->set(o, v);
  }
  // Rules between options need the finished record, so they are checked after the loop; inside it,
  // the result would depend on the order of the words.
  if (auto c = check_options(table, o, [](const option_info& x) { return option_spelling(x); }); !c) return c.failure().what;
  return {};
}

}  // namespace

command_outcome parse_command(const std::vector<std::string>& args) {
  command_outcome r;
  auto& c = r.c;
  // Returns a copy of the outcome with the error filled in. Whatever was parsed up to then is
  // still in it, so a caller has to look at error before using c.
  const auto fail = [&r](std::string e) {
    r.error = std::move(e);
    return r;
  };
  std::vector<given_option> given;
  std::vector<std::pair<std::string, std::string>> constraint_texts;  // --fix and --bound, read once the mode is known
  std::string start_text;  // --start's model, if it was given
  std::size_t start_layers = 0;
  // The record's fallback_error does not show whether it was typed, and the check that
  // --phase-error comes with --frequency has to know.
  bool phase_error_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next word whatever it looks like, even one starting with a dash, and moves i on so
    // that the loop does not read it again. At the end of the line it returns false and leaves i
    // alone.
    const auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    // The tables are asked before the names below, so a spelling found in a table never reaches
    // the branches that follow.
    if (const option_info* info = any_spelled(a)) {
      given_option g{a, std::nullopt};
      if (info->switch_too) {
        // An optional amount: the next word, when it is a positive number.
        double d = 0;
        // The number is only tested here and is read again by value_of. A data file whose name is
        // itself a positive number would be taken as the amount if it came right after such an
        // option.
        if (i + 1 < args.size() && positive(args[i + 1], d)) g.text = args[++i];
      } else if (info->automatic) {
        // An automatic flag: on alone, or the next word when it is on or off.
        if (i + 1 < args.size() && (args[i + 1] == "on" || args[i + 1] == "off")) g.text = args[++i];
      } else if (info->kind != option_kind::flag) {
        if (!value(v)) return fail(a + ": " + option_wording(*info));
        g.text = v;
      }
      given.push_back(std::move(g));
    } else if (a == "--help" || a == "-h") {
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
    } else if (a == "--error") {
      if (!value(v) || !positive(v, c.default_error)) return fail("--error needs a positive number");
    } else if (a == "--ip-error") {
      if (!value(v) || !positive(v, c.ip.fallback_error)) return fail("--ip-error needs a positive number (mV/V)");
      c.ip.fallback_error /= millivolts_per_volt;
    } else if (a == "--ms-per-mv") {
      if (!value(v) || !positive(v, c.ip.ms_per_mv)) return fail("--ms-per-mv needs a positive number (ms per mV/V)");
    } else if (a == "--frequency") {
      if (!value(v) || !positive(v, c.phase.frequency)) return fail("--frequency needs a positive number (Hz)");
      c.frequency = true;
    } else if (a == "--tau" || a == "--c") {
      // A repeated --tau or --c replaces the earlier list instead of extending it. The length of
      // the list is not compared with the layer count here.
      std::vector<double>& into = a == "--tau" ? c.phase.tau : c.phase.c;
      into.clear();
      if (!value(v)) return fail(a + " needs one positive number, or one a layer separated by commas");
      for (const auto part : split(v, ',')) {
        double x;
        if (!positive(part, x)) return fail(a + " " + shown(v) + ": '" + shown(part) + "' is not a positive number");
        into.push_back(x);
      }
    } else if (a == "--phase-error") {
      if (!value(v) || !positive(v, c.phase.fallback_error)) return fail("--phase-error needs a positive number (mrad)");
      phase_error_given = true;
    } else if (a == "--fix" || a == "--bound") {
      if (!value(v)) return fail(a + " needs NAME=" + (a == "--fix" ? "VALUE" : "LOW:HIGH"));
      constraint_texts.emplace_back(a, v);
    } else if (a == "--constraints") {
      if (!value(c.constraints) || c.constraints.empty()) return fail("--constraints needs a file name");
    } else if (a == "--start") {
      if (!value(v)) return fail("--start needs rho1,..,rhoN/h1,..,h(N-1)");
      if (auto e = start_of(v, c.o.constraints, start_layers); !e.empty()) return fail(e);
      start_text = v;
    } else if (a == "--columns") {
      if (!value(v)) return fail("--columns needs a list such as ab2,mn2,rhoa,err");
      c.columns.clear();
      for (const auto part : split(v, ',')) c.columns.emplace_back(part);
    } else if (a == "--curve") {
      if (!value(c.curve) || c.curve.empty()) return fail("--curve needs a file name");
    } else if (a == "--plot") {
      if (!value(c.plot)) return fail("--plot needs a file name ending in .png or .svg");
      // The ending runs from the last dot and is compared exactly: fit.v2.png passes, while
      // fit.PNG and a name without a dot are refused. --section and --map follow the same rule.
      const auto dot = c.plot.rfind('.');
      const std::string ext = dot == std::string::npos ? "" : c.plot.substr(dot);
      if (ext != ".png" && ext != ".svg") return fail("--plot " + shown(c.plot) + ": the name must end in .png or .svg");
    } else if (a == "--sample") {
      c.sample = true;
    } else if (a == "--profile" || a == "--area") {
      if (!value(v) || v.empty()) return fail(a + " needs a survey file");
      // The survey takes the place of the data file, so a second file is refused whichever comes
      // first. --area sets profile as well, and the later checks treat it as a profile except
      // where they ask for area.
      if (c.profile) return fail("--profile or --area, not both");
      if (!c.data.empty()) return fail("one data file only: " + shown(c.data) + " and " + shown(v));
      c.profile = true;
      c.area = a == "--area";
      c.data = v;
    } else if (a == "--format") {
      if (!value(c.format) || c.format.empty()) return fail("--format needs a name: " + line_format_list());
      const auto& names = line_format_names();
      if (std::find(names.begin(), names.end(), c.format) == names.end())
        return fail("--format: unknown format " + shown(c.format) + " (one of " + line_format_list() + ")");
    } else if (a == "--section") {
      if (!value(c.section)) return fail("--section needs a file name ending in .png or .svg");
      const auto dot = c.section.rfind('.');
      const std::string ext = dot == std::string::npos ? "" : c.section.substr(dot);
      if (ext != ".png" && ext != ".svg") return fail("--section " + shown(c.section) + ": the name must end in .png or .svg");
    } else if (a == "--map") {
      std::string what, file;
      // Two words are taken, the quantity and then the file. Each --map adds an entry, so several
      // maps can come from one run.
      if (!value(what) || !value(file)) return fail("--map needs rho@Z, depth@K or conductance@K and a file name ending in .png or .svg");
      const auto q = parse_map_quantity(what);
      if (!q) return fail("--map " + q.failure().what);
      const auto dot = file.rfind('.');
      const std::string ext = dot == std::string::npos ? "" : file.substr(dot);
      if (ext != ".png" && ext != ".svg") return fail("--map " + shown(what) + " " + shown(file) + ": the name must end in .png or .svg");
      c.maps.push_back({*q, file});
    } else if (a == "--csv" || a == "--geojson") {
      if (!value(v) || v.empty()) return fail(a + " needs a file name");
      (a == "--csv" ? c.csv : c.geojson) = v;
    } else if (a == "--ensemble") {
      if (!value(c.ensemble) || c.ensemble.empty()) return fail("--ensemble needs a file name");
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" is too short to count as an option and is taken as the data file's name.
      return fail("unknown option " + shown(a));
    } else {
      if (!c.data.empty()) return fail("one data file only: " + shown(c.data) + " and " + shown(a));
      c.data = a;
    }
  }
  // A sounding's constraints name a parameter, a profile's its station too.
  for (const auto& [option, text] : constraint_texts) {
    // Each mode fills its own record: a sounding's constraints join any that --start has put in
    // c.o, a profile's go to c.p. The checks below rely on this split.
    if (!c.profile) {
      if (auto e = constraint_of(option, text, c.o.constraints); !e.empty()) return fail(e);
      continue;
    }
    auto k = parse_station_constraint(text, option == "--bound");
    if (!k) return fail(option + " " + k.failure().what);
    c.p.constraints.push_back(std::move(*k));
  }
  if (!c.constraints.empty() && !c.profile) return fail("--constraints goes with --profile SURVEY; a sounding takes --fix and --bound");
  // --help and --version do without a data file, but the checks that follow still apply to them.
  if (!c.help && !c.version && c.data.empty()) return fail("no data file given");
  // The phase's options go together, with one fit of one sounding.
  if (!c.frequency && (!c.phase.tau.empty() || !c.phase.c.empty() || phase_error_given))
    return fail(std::string(!c.phase.tau.empty() ? "--tau" : !c.phase.c.empty() ? "--c" : "--phase-error") +
                " goes with --frequency F, the phase's frequency");
  if (c.frequency) {
    if (c.phase.tau.empty() || c.phase.c.empty())
      return fail("--frequency fits each layer's Pelton m at the tau and c given: give --tau and --c");
    if (c.sample || c.profile)
      return fail(std::string(c.sample ? "--sample" : c.area ? "--area" : "--profile") +
                  " takes resistivity alone; --frequency goes with a fit of one sounding");
    if (c.average_repeats) return fail("--average-repeats takes resistivity alone; leave it out with --frequency");
    if (!c.plot.empty()) return fail("--plot draws the DC curve, not the fit of |rhoa*| at --frequency; leave it out");
  }
  // Tells an option that was typed from one left at its default, which the filled record alone
  // cannot show. It covers only options from the tables.
  const auto has = [&given](std::string_view spelling) {
    return std::any_of(given.begin(), given.end(), [&](const given_option& g) { return g.spelling == spelling; });
  };
  // One rule for every option: it belongs to the mode's table, or is refused
  // naming the mode it goes with.
  for (const auto& g : given) {
    const bool fit = spelled(invert_option_table(), g.spelling), sampler = spelled(sample_option_table(), g.spelling),
               profile = spelled(profile_option_table(), g.spelling);
    if (c.sample && !sampler)
      return fail("--sample samples the layer count and every parameter; leave out " + g.spelling);
    // Leaving the loop is enough: the same option makes foreign true below, where the refusal can
    // list everything a profile takes.
    if (c.profile && !profile) break;  // said below, with what --profile takes
    if (!c.sample && !c.profile && !fit)
      return fail(g.spelling + (sampler ? " goes with --sample" : " goes with --profile SURVEY"));
  }
  // --start also fills c.o.constraints, so it is asked about first; the next check would otherwise
  // blame --fix and --bound for it.
  if (c.sample && !start_text.empty()) return fail("--sample samples the layer count and every parameter; leave out --start");
  if (c.sample && !c.o.constraints.empty())
    return fail("--sample samples the layer count and every parameter; leave out --fix and --bound");
  if (!c.sample && !c.ensemble.empty()) return fail("--ensemble goes with --sample");
  if (!c.profile && (!c.section.empty() || !c.csv.empty() || !c.geojson.empty()))
    return fail(std::string(!c.section.empty() ? "--section" : !c.csv.empty() ? "--csv" : "--geojson") +
                " goes with --profile SURVEY");
  if (!c.area && !c.maps.empty()) return fail("--map goes with --area SURVEY");
  if (!c.profile && !c.format.empty()) return fail("--format goes with --profile SURVEY or --area SURVEY");
  if (c.profile) {
    const bool foreign = std::any_of(given.begin(), given.end(), [](const given_option& g) {
      return !spelled(profile_option_table(), g.spelling);
    });
    // In this mode --fix and --bound have gone to c.p, so anything in c.o.constraints came from
    // --start.
    if (c.sample || foreign || !c.o.constraints.empty() || !c.curve.empty() || !c.plot.empty() || c.average_repeats ||
        !c.columns.empty()) {
      std::string takes;
      for (const auto& e : profile_option_table()) takes += option_spelling(e.info) + ", ";
      return fail(std::string(c.area ? "--area" : "--profile") + " takes " + takes + "--fix, --bound, --constraints, --error, --format, --units, --json, --section, --csv, "
                  "--geojson and (--area) --map; the survey's header names its columns");
    }
    // apply must run before the next line, since c.p.smooth has its typed value only afterwards.
    if (auto e = apply(profile_option_table(), given, c.p); !e.empty()) return fail(e);
    if (c.p.smooth && has("--layers")) return fail("--smooth chooses its own layers; leave out --layers");
    if (c.area && !c.section.empty()) return fail("--section goes with --profile SURVEY; an area has no section");
    // The array is copied into c.o in this mode and in the sampler's, so c.o.array holds the
    // choice whichever table read it.
    c.o.array = c.p.array;
    c.array_given = has("--array");
    return r;
  }
  c.array_given = has("--array");
  if (c.sample) {
    if (!c.curve.empty()) return fail("--sample writes no --curve; --json and --ensemble hold the posterior");
    if (auto e = apply(sample_option_table(), given, c.s); !e.empty()) return fail(e);
    c.o.array = c.s.array;
    return r;
  }
  // The layer checks below compare values, so --layers and --smooth have to be in c.o first.
  if (auto e = apply(invert_option_table(), given, c.o); !e.empty()) return fail(e);
  if (!start_text.empty()) {
    // --layers may repeat what --start implies, but not differ from it: with --start 10,100/5,
    // --layers 2 passes and --layers 3 is refused. A count of 0, worded as auto, is refused too,
    // since a start has at least one layer.
    if (has("--layers") && c.o.layers != static_cast<int>(start_layers))
      return fail("--start gives " + counted(start_layers, "layer") + ", --layers " +
                  (c.o.layers ? std::to_string(c.o.layers) : std::string("auto")));
    c.o.layers = static_cast<int>(start_layers);
  }
  // --layers with a count of 0 is accepted beside --smooth here, as it asks for no particular
  // number; the profile's check refuses --layers whatever its value. A start has already set the
  // count to at least 1, so it is refused.
  if (c.o.smooth && (has("--layers") || !start_text.empty()) && c.o.layers != 0)
    return fail("--smooth chooses its own layers; leave out --layers");
  return r;
}

}  // namespace vescurve
