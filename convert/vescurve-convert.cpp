// vescurve-convert: a multi-electrode line file as JSON, Res2DInv's general
// array or the unified data format.
#include <cstdio>
#include <string>
#include <vector>

#include "vescurve/formats.h"
#include "vescurve/line.h"
#include "whole_file.h"

namespace {

using namespace vescurve;

constexpr std::size_t max_line_bytes = std::size_t{1} << 30;

struct convert_command {
  std::string file, format, to, output;
  bool help = false, version = false;
};

std::string usage() {
  return "usage: vescurve-convert FILE [--format NAME] --to json|res2dinv|bert [-o OUT]\n"
         "  FILE           a multi-electrode line file; its format is recognised from its first lines\n"
         "  --format NAME  read it as this format: " +
         line_format_list() +
         "\n"
         "  --to KIND      json (the record), res2dinv (the general array) or bert (the unified data format)\n"
         "  -o OUT         write to OUT, whole or not at all (default: standard output)\n"
         "  --help         this text\n"
         "  --version      the program's name and version\n";
}

// The command line, or what is wrong with it.
std::string parse(const std::vector<std::string>& args, convert_command& c) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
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
      for (const auto n : line_format_names()) known = known || n == c.format;
      if (!known) return "--format: unknown format '" + shown(c.format, 40) + "' (one of " + line_format_list() + ")";
    } else if (a == "--to") {
      if (!value(c.to) || (c.to != "json" && c.to != "res2dinv" && c.to != "bert"))
        return "--to needs json, res2dinv or bert";
    } else if (a == "-o" || a == "--output") {
      if (!value(c.output) || c.output.empty()) return a + " needs a file name";
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option " + shown(a);
    } else {
      if (!c.file.empty()) return "one line file only: " + shown(c.file) + " and " + shown(a);
      c.file = a;
    }
  }
  if (c.help || c.version) return {};
  if (c.file.empty()) return "no line file given";
  if (c.to.empty()) return "--to is needed: json, res2dinv or bert";
  return {};
}

int fail(const std::string& what) {
  std::fprintf(stderr, "vescurve-convert: %s\n", what.c_str());
  return 2;
}

// A library failure about the file, as "FILE:LINE: what".
std::string in_file(const std::string& file, const error& e) {
  return shown(file) + (e.line ? ":" + std::to_string(e.line) : std::string()) + ": " + e.what;
}

}  // namespace

int main(int argc, char** argv) {
  convert_command c;
  if (const std::string e = parse({argv + 1, argv + argc}, c); !e.empty())
    return fail(e + " (vescurve-convert --help for the options)");
  if (c.help || c.version) {
    std::fputs(c.help ? usage().c_str() : "vescurve-convert " VESCURVE_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : (std::perror("vescurve-convert: standard output"), 2);
  }
  const auto bytes = read_file(c.file, max_line_bytes);
  if (!bytes) return fail(in_file(c.file, bytes.failure()));
  const auto d = read_line(*bytes, c.format);
  if (!d) return fail(in_file(c.file, d.failure()));
  expected<std::string> text = std::string();
  if (c.to == "json") text = line_json(*d);
  else if (c.to == "res2dinv") text = write_res2dinv(*d);
  else text = write_bert(*d);
  // A reading the output cannot hold is named by its line in the input.
  if (!text) return fail(in_file(c.file, text.failure()) + " (--to " + c.to + ")");
  if (c.output.empty() || c.output == "-") {
    std::fwrite(text->data(), 1, text->size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail("standard output: cannot write");
    return 0;
  }
  if (const std::string e = write_whole(c.output, *text); !e.empty()) return fail(shown(c.output) + ": " + e);
  return 0;
}
