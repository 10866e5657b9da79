// vescurve-invert: the layered earth behind a measured Schlumberger sounding.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "options.h"
#include "report.h"
#include "vescurve/inversion.h"

extern char** environ;

namespace {

using namespace vescurve;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "vescurve-invert: %s\n", what.c_str());
  std::exit(2);
}

bool write_file(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

void draw(const std::vector<reading>& data, const inversion_result& r, const invert_command& c) {
  char dir[] = "/tmp/vescurve-invert-XXXXXX";
  if (!mkdtemp(dir)) fail("cannot make a temporary folder for the plot: " + std::string(std::strerror(errno)));
  const std::string d = dir;
  const plot_files f = plot_inputs(data, r, c.data, c.plot, d);
  const bool written = write_file(d + "/data", f.data) && write_file(d + "/curve", f.curve) &&
                       write_file(d + "/model", f.model) && write_file(d + "/boxes", f.boxes) &&
                       write_file(d + "/script", f.script);
  int status = -1;
  if (written) {
    std::string script = d + "/script";
    char gp[] = "gnuplot";
    char* argv[] = {gp, script.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "gnuplot", nullptr, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
  }
  for (const char* n : {"data", "curve", "model", "boxes", "script"}) std::remove((d + "/" + n).c_str());
  rmdir(dir);
  if (!written) fail("cannot write the plot's data in " + d);
  if (status == -1) fail("--plot: gnuplot is not installed (Debian: gnuplot-nox)");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("--plot " + c.plot + ": gnuplot failed");
}

}  // namespace

int main(int argc, char** argv) {
  const command_outcome parsed = parse_command({argv + 1, argv + argc});
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "vescurve-invert: %s (vescurve-invert --help for the options)\n", parsed.error.c_str());
    return 2;
  }
  const invert_command& c = parsed.c;
  if (c.help) {
    std::fputs(invert_usage, stdout);
    return 0;
  }
  std::ifstream in(c.data, std::ios::binary);
  if (!in) fail(c.data + ": cannot read the file: " + std::strerror(errno));
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) fail(c.data + ": cannot read the file");
  const data_file d = parse_data(text, c.default_error, c.columns);
  if (!d.error.empty()) fail(d.error_line ? c.data + ":" + std::to_string(d.error_line) + ": " + d.error : "--columns: " + d.error);

  const inversion_result r = invert(d.readings, c.o);
  if (!r.ok) fail(c.data + ": " + r.error);

  std::fputs(c.json ? to_json(r).c_str() : human_report(r).c_str(), stdout);
  if (!c.curve.empty()) {
    std::string fitted;
    if (r.general) {
      fitted = readings_text(d.readings, r);
    } else {
      const auto ab = curve_spacings(d.readings);
      fitted = curve_text(ab, fitted_curve(r, ab));
    }
    if (!write_file(c.curve, fitted)) fail("--curve " + c.curve + ": " + std::strerror(errno));
  }
  if (!c.plot.empty()) draw(d.readings, r, c);
  return std::fflush(stdout) == 0 ? 0 : 2;
}
