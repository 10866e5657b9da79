// vescurve-convert: a multi-electrode line file as JSON, Res2DInv's general
// array or the unified data format.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "vescurve/formats.h"
#include "vescurve/line.h"

namespace {

using namespace vescurve;

// Reads a line file into memory, then either reports on its quality or rewrites it in another
// format. parse fills a convert_command and returns an error text, empty when the command line is
// good. main then settles the electrode spacing, drops the readings asked for and builds the whole
// output as one string before it opens any output file, so a reading the format cannot hold leaves
// no partial file behind. Failures end in fail, which gives exit status 2.
constexpr std::size_t max_line_bytes = std::size_t{1} << 30;

// An empty string stands for an option not given; parse refuses empty values for these options, so
// the two cannot be confused.
struct convert_command {
  std::string file, format, to, output, drop;
  bool qc = false;
  std::size_t min_readings = 1;  // --min-readings, for --to survey
  std::optional<double> spacing;  // --spacing, for files that number their electrodes only
  bool help = false, version = false;
};

std::string usage() {
  return "usage: vescurve-convert FILE [--format NAME] [--spacing M] [--drop REASON,..] --to json|survey|res2dinv|bert\n"
         "                        [-o OUT]\n"
         "       vescurve-convert FILE [--format NAME] --qc\n"
         "  FILE           a multi-electrode line file; its format is recognised from its first lines\n"
         "  --format NAME  read it as this format: " +
         line_format_list() +
         "\n"
         "  --to KIND      json (the record), survey (the stations, for vescurve-invert --profile),\n"
         "                 res2dinv (the general array) or bert (the unified data format)\n"
         "  -o OUT         write to OUT, whole or not at all (default: standard output)\n"
         "  --drop REASONS leave out the readings of these faults: void, negative, zero, all\n"
         "  --min-readings N  with --to survey: leave out stations of fewer readings (default 1)\n"
         "  --spacing M    the electrodes' spacing in m, for files that number them without places\n"
         "                 (ohmpi, prime; default 1 m, with a warning)\n"
         "  --qc           print the readings' counts by fault, the reciprocal pairs and their error model\n"
         "  --help         this text\n"
         "  --version      the program's name and version\n";
}

// The command line, or what is wrong with it.
std::string parse(const std::vector<std::string>& args, convert_command& c) {
  // A repeated option overwrites its earlier value, but a second file name is an error.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not read
    // it again as an option. Returns false when the option is the last argument.
    const auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      c.help = true;
    } else if (a == "--version") {
      c.version = true;
    } else if (a == "--format") {
      if (!value(c.format) || c.format.empty()) return "--format needs a name: " + line_format_list();
      bool known = false;
      // Checked here so that a misspelt name is reported before the file is read.
      for (const auto n : line_format_names()) known = known || n == c.format;
      if (!known) return "--format: unknown format '" + shown(c.format, 40) + "' (one of " + line_format_list() + ")";
    } else if (a == "--to") {
      if (!value(c.to) || (c.to != "json" && c.to != "res2dinv" && c.to != "bert" && c.to != "survey"))
        return "--to needs json, survey, res2dinv or bert";
    } else if (a == "--min-readings") {
      std::string v;
      char* end = nullptr;
      // end stays null when the value is missing, empty or starts with a minus sign, which
      // strtoull would accept and wrap to a huge number. For 12x it stops at the x, and an
      // overflow yields the largest value, above the limit; the next line refuses them all.
      const unsigned long long n = value(v) && !v.empty() && v[0] != '-' ? std::strtoull(v.c_str(), &end, 10) : 0;
      if (!end || *end != '\0' || n < 1 || n > 100000) return "--min-readings needs a whole number from 1 to 100000";
      c.min_readings = static_cast<std::size_t>(n);
    } else if (a == "--spacing") {
      // Read without the locale.
      std::string v;
      double m = 0;
      // value must come first, as it fills v. The pointer test refuses trailing text, such as the
      // m of 2.5m. An empty v would pass it, hence the separate test below; an out-of-range number
      // leaves m at 0, and a NaN fails both comparisons.
      const bool read = value(v) && std::from_chars(v.data(), v.data() + v.size(), m).ptr == v.data() + v.size();
      if (!read || v.empty() || !(m > 0 && m < 1e6)) return "--spacing needs a length in m above 0 and below 1e6";
      c.spacing = m;
    } else if (a == "--qc") {
      c.qc = true;
    } else if (a == "--drop") {
      if (!value(c.drop) || c.drop.empty()) return "--drop needs reasons: void, negative, zero or all";
    } else if (a == "-o" || a == "--output") {
      if (!value(c.output) || c.output.empty()) return a + " needs a file name";
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone - does not come here: it is one character long and is taken as the file name.
      return "unknown option " + shown(a);
    } else {
      if (!c.file.empty()) return "one line file only: " + shown(c.file) + " and " + shown(a);
      c.file = a;
    }
  }
  // Help and version need no file or --to, so they return before the checks on what is missing. A
  // bad option met earlier in the loop is still an error.
  if (c.help || c.version) return {};
  if (c.file.empty()) return "no line file given";
  if (c.qc && !c.to.empty()) return "--qc prints a report: give --to in another run";
  // Compares with the default, so an explicit --min-readings 1 is accepted with any --to.
  if (c.min_readings != 1 && c.to != "survey") return "--min-readings goes with --to survey";
  if (c.to.empty() && !c.qc) return "--to is needed: json, survey, res2dinv or bert";
  return {};
}

// Returns the exit status, so that main can report and leave in one statement.
int fail(const std::string& what) {
  std::fprintf(stderr, "vescurve-convert: %s\n", what.c_str());
  return 2;
}

std::string qc_report(const line_data& d, const std::string& file) {
  const line_quality q = quality(d);
  std::string s = shown(file) + ": " + counted(q.readings, "reading") + " (" + d.meta.format + ")\n";
  for (const line_fault f : line_faults) {
    // The counts in q.faults are indexed by the value of the fault itself, so the order of
    // line_faults only sets the order of the lines.
    s += line_fault_name(f);
    s += ": " + std::to_string(q.faults[static_cast<std::size_t>(f)]) + "\n";
  }
  s += "reciprocal pairs: " + std::to_string(q.reciprocal_pairs) + "\n";
  // The model needs both terms: the constant part in ohm and the part proportional to |R|.
  if (q.model_a && q.model_b) {
    s += "error model: |dR| = ";
    append_shortest(s, *q.model_a);
    s += " ohm + ";
    append_shortest(s, *q.model_b);
    s += " |R|\n";
  } else {
    s += "error model: none (fewer than two reciprocal pairs of different |R|)\n";
  }
  return s;
}

// A library failure about the file, as "FILE:LINE: what".
std::string in_file(const std::string& file, const error& e) {
  // A line of 0 means that the failure belongs to no single line, and the number is left out.
  return shown(file) + (e.line ? ":" + std::to_string(e.line) : std::string()) + ": " + e.what;
}

}  // namespace

int main(int argc, char** argv) {
  convert_command c;
  if (const std::string e = parse({argv + 1, argv + argc}, c); !e.empty())
    return fail(e + " (vescurve-convert --help for the options)");
  if (c.help || c.version) {
    std::fputs(c.help ? usage().c_str() : "vescurve-convert " VESCURVE_VERSION "\n", stdout);
    // stdout is buffered, so a full disk or a closed descriptor may show only at the flush.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : (std::perror("vescurve-convert: standard output"), 2);
  }
  // A size limit fails the write, reported, rather than killing the program half-way.
  std::signal(SIGXFSZ, SIG_IGN);
  // Tested before anything is read or written, so that the input is not replaced by its own
  // conversion. An output of - is standard output and has no file to compare.
  if (!c.output.empty() && c.output != "-" && same_file(c.output, c.file))
    return fail("-o " + shown(c.output) + ": the same file as the input " + shown(c.file) + "; name another file");
  const auto bytes = read_file(c.file, max_line_bytes);
  if (!bytes) return fail(in_file(c.file, bytes.failure()));
  auto d = read_line(*bytes, c.format);
  if (!d) return fail(in_file(c.file, d.failure()));
  // Without --spacing, a file that only numbers its electrodes still converts, and the warning
  // goes to stderr so that it cannot mix with output on stdout.
  if (c.spacing) {
    if (const auto s = space_numbered_electrodes(*d, *c.spacing); !s) return fail("--spacing: " + s.failure().what);
  } else if (d->meta.spacing_assumed) {
    std::fprintf(stderr,
                 "vescurve-convert: warning: %s numbers its electrodes without places: they are taken 1 m apart "
                 "in the order of their numbers (--spacing M gives the survey's)\n",
                 shown(c.file).c_str());
  }
  // Comes before --drop is applied, so the report counts the faulty readings as well.
  if (c.qc) {
    std::fputs(qc_report(*d, c.file).c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail("standard output: cannot write");
    return 0;
  }
  if (!c.drop.empty())
    if (const auto dropped = drop_readings(*d, c.drop); !dropped) return fail("--drop: " + dropped.failure().what);
  // Holds either the text or the error of the chosen writer, so one test below serves all four
  // formats.
  expected<std::string> text = std::string();
  if (c.to == "json") text = line_json(*d);
  else if (c.to == "res2dinv") text = write_res2dinv(*d);
  else if (c.to == "survey") {
    auto survey = write_survey(*d, c.min_readings);
    if (survey) text = std::move(survey->text);
    else text = survey.failure();
  }
  else text = write_bert(*d);
  // A reading the output cannot hold is named by its line in the input.
  if (!text) return fail(in_file(c.file, text.failure()) + " (--to " + c.to + ")");
  if (c.output.empty() || c.output == "-") {
    // The count fwrite returns is not needed: a short write sets the stream's error flag, which
    // ferror sees after the flush.
    std::fwrite(text->data(), 1, text->size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail("standard output: cannot write");
    return 0;
  }
  if (const auto w = write_file(c.output, *text); !w) return fail(shown(c.output) + ": " + w.failure().what);
  return 0;
}
