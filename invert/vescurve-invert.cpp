// vescurve-invert: the layered earth behind a measured sounding.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "plot.h"
#include "vescurve/formats.h"
#include "vescurve/inversion.h"
#include "vescurve/joint.h"
#include "vescurve/phase_fit.h"
#include "vescurve/area.h"
#include "vescurve/profile.h"
#include "vescurve/sampler.h"

extern char** environ;

namespace {

using namespace vescurve;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "vescurve-invert: %s\n", what.c_str());
  std::exit(2);
}


// How this program names a library failure's field.
std::string where(const error& e) {
  switch (e.kind) {
    case fault_kind::fix:
    case fault_kind::bound:
    case fault_kind::start: return std::string("--") + words(e.kind) + " ";
    case fault_kind::reading: return "reading " + std::to_string(e.line) + ": ";
    default: break;
  }
  return {};
}

// An output of the command, by its option: written whole or not at all, the
// old file left as it was on failure.
void write_output(const std::string& option, const std::string& name, std::string_view text) {
  if (const auto w = write_file(name, text); !w) fail(option + " " + shown(name) + ": " + w.failure().what);
}

// The files the command writes, each with its option.
std::vector<std::pair<std::string, std::string>> outputs_of(const invert_command& c) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [option, name] : {std::pair<const char*, const std::string*>{"--curve", &c.curve}, {"--plot", &c.plot},
                                     {"--ensemble", &c.ensemble}, {"--section", &c.section}, {"--csv", &c.csv},
                                     {"--geojson", &c.geojson}})
    if (!name->empty()) out.emplace_back(option, *name);
  for (const auto& m : c.maps) out.emplace_back("--map", m.file);
  return out;
}

// Before anything is written: no output may be one of the inputs (the same
// file, by device and inode, whatever the names and links), nor two outputs
// one file.
void refuse_overwriting(const std::vector<std::string>& inputs, const invert_command& c) {
  const auto out = outputs_of(c);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto& [option, name] = out[i];
    for (const auto& in : inputs)
      if (same_file(name, in))
        fail(option + " " + shown(name) + ": the same file as the input " + shown(in) + "; name another file");
    for (std::size_t j = 0; j < i; ++j)
      if (out[j].second == name || same_file(out[j].second, name))
        fail(out[j].first + " " + shown(out[j].second) + " and " + option + " " + shown(name) + " name one file");
  }
}

constexpr std::size_t max_picture_bytes = 1u << 30;

bool svg_named(const std::string& name) { return name.size() > 4 && name.compare(name.size() - 4, 4, ".svg") == 0; }

// The last line gnuplot wrote, as one line of ours.
std::string last_line(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  const auto lf = text.rfind('\n');
  return lf == std::string::npos ? text : text.substr(lf + 1);
}

// Whether gnuplot's picture ends as a whole one does: a PNG with its IEND
// chunk, an SVG with its closing tag.  A full disk or a file size limit cuts
// it off, and gnuplot does not always say so.
bool whole_picture(std::string_view p, bool svg) {
  if (!svg) return p.size() >= 8 && p.substr(p.size() - 8) == std::string_view("IEND\xAE\x42\x60\x82", 8);
  while (!p.empty() && (p.back() == '\n' || p.back() == ' ')) p.remove_suffix(1);
  return p.size() >= 6 && p.substr(p.size() - 6) == "</svg>";
}

// Runs gnuplot on files written in a folder of our own: "script" among them,
// which takes the title and the picture's name as ARG1 and ARG2.  gnuplot
// draws into that folder, under our own name, and the picture is then
// written whole to the option's file: no name of the user's is ever
// gnuplot's output, which it could read as a command ("|...").
void run_gnuplot(const std::string& d, const std::vector<std::pair<std::string, std::string>>& files,
                 const std::string& title_text, const std::string& option, const std::string& output) {
  std::string written;
  for (const auto& [name, text] : files)
    if (const auto w = write_file(d + "/" + name, text); !w && written.empty()) written = w.failure().what;
  int status = -1;
  const std::string log = d + "/log", picture = d + "/picture";
  if (written.empty()) {
    // The title reaches gnuplot as its ARG1, never as program text.
    std::string script = d + "/script", title = title_text, drawn = picture;
    char gp[] = "gnuplot", dash_c[] = "-c";
    char* argv[] = {gp, dash_c, script.data(), title.data(), drawn.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    if (posix_spawnp(&pid, "gnuplot", &actions, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  const std::string said = last_line(log);
  const auto drawn = status == 0 ? read_file(picture, max_picture_bytes) : expected<std::string>(fault("not drawn"));
  for (const auto& [name, text] : files) std::remove((d + "/" + name).c_str());
  std::remove(log.c_str());
  std::remove(picture.c_str());
  rmdir(d.c_str());
  const std::string named = option + " " + shown(output);
  if (!written.empty()) fail(named + ": cannot write the plot's data in " + d + ": " + written);
  if (status == -1) fail(option + ": gnuplot is not installed (Debian: gnuplot-nox)");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail(named + ": gnuplot failed" + (said.empty() ? std::string() : ": " + shown(said)));
  if (!drawn) fail(named + ": gnuplot's picture: " + drawn.failure().what);
  if (!whole_picture(*drawn, svg_named(output)))
    fail(named + ": gnuplot's picture is cut off (a full disk or a file size limit?)");
  write_output(option, output, *drawn);
}

// A folder of our own for the plot's files.
std::string plot_folder() {
  char dir[] = "/tmp/vescurve-invert-XXXXXX";
  if (!mkdtemp(dir)) fail("cannot make a temporary folder for the plot: " + std::string(std::strerror(errno)));
  return dir;
}

void draw(const std::vector<reading>& data, const inversion_result& r, const invert_command& c) {
  const std::string d = plot_folder();
  const plot_files f = plot_inputs(data, r, svg_named(c.plot), d, c.units);
  run_gnuplot(d, {{"data", f.data}, {"curve", f.curve}, {"model", f.model}, {"boxes", f.boxes}, {"script", f.script}},
              c.data, "--plot", c.plot);
}

void draw_joint(const std::vector<reading>& data, const joint_result& j, const invert_command& c) {
  const std::string d = plot_folder();
  const joint_plot_files f = joint_plot_inputs(data, j, svg_named(c.plot), d, c.units);
  run_gnuplot(d, {{"data", f.base.data}, {"curve", f.base.curve}, {"model", f.base.model}, {"boxes", f.base.boxes},
                  {"ma_data", f.ma_data}, {"ma_curve", f.ma_curve}, {"m_model", f.m_model}, {"m_boxes", f.m_boxes},
                  {"script", f.base.script}},
              c.data, "--plot", c.plot);
}

void draw_posterior(const std::vector<reading>& data, const posterior& p, const invert_command& c) {
  const std::string d = plot_folder();
  const posterior_plot_files f = posterior_plot_inputs(data, p, svg_named(c.plot), d, c.units);
  run_gnuplot(d, {{"data", f.data}, {"curves", f.curves}, {"density", f.density}, {"quantiles", f.quantiles},
                  {"best", f.best}, {"counts", f.counts}, {"script", f.script}},
              c.data, "--plot", c.plot);
}

// A failure of the library for this file, named by its line where a reading is at fault.
[[noreturn]] void fail_on(const error& e, const data_file& d, const invert_command& c) {
  if (const auto line = file_line(e, d.lines); line && !c.average_repeats)
    fail(shown(c.data) + ":" + std::to_string(*line) + ": " + e.what);
  fail(shown(c.data) + ": " + where(e) + e.what);
}

// Progress on standard error as "vescurve-invert: WHAT 42%", when it is a
// terminal; nothing otherwise.
std::function<void(double)> progress_line(const char* what) {
  if (!isatty(2)) return {};
  return [what, shown_percent = -1](double done) mutable {
    const int percent = static_cast<int>(done * 100);
    if (percent == shown_percent) return;
    shown_percent = percent;
    std::fprintf(stderr, "\rvescurve-invert: %s %d%%%s", what, percent, percent == 100 ? "\n" : "");
  };
}

// --sample: the posterior, with progress on standard error when it is a terminal.
int sampled(const std::vector<reading>& readings, const data_file& d, const invert_command& c) {
  sample_options o = c.s;
  o.errors_given = d.errors || c.average_repeats;  // repeats' scatter is the data's own error
  o.progress = progress_line(o.samples > 0 ? "sampling" : "sampling until converged, or the time budget:");
  const auto p = sample(readings, o);
  if (!p) fail_on(p.failure(), d, c);
  for (const auto& w : p->warnings) std::fprintf(stderr, "vescurve-invert: warning: %s: %s\n", shown(c.data).c_str(), w.c_str());
  std::fputs(c.json ? to_json(*p).c_str() : human_report(*p).c_str(), stdout);
  if (!c.plot.empty()) draw_posterior(readings, *p, c);
  if (!c.ensemble.empty()) write_output("--ensemble", c.ensemble, ensemble_csv(*p));
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail(std::string("standard output: ") + std::strerror(errno));
  return 0;
}

// --frequency: the magnitudes and the phases fitted together.
int phase_fitted(const std::vector<reading>& readings, const data_file& d, const invert_command& c) {
  phase_readings p = c.phase;
  p.phase = d.phase, p.phase_error = d.phase_error;
  const auto r = invert_with_phase(readings, p, c.o);
  if (!r) {
    const error& e = r.failure();
    if (e.kind == fault_kind::value && (e.field == "tau" || e.field == "c" || e.field == "frequency"))
      fail("--" + e.field + ": " + e.what);
    fail_on(e, d, c);
  }
  std::fputs(c.json ? to_json(*r).c_str() : human_report(*r).c_str(), stdout);
  if (!c.curve.empty()) {
    // At each reading: its spacings, the fit's |rhoa*| and its phase in mrad.
    const bool second = c.o.array != array_kind::wenner && c.o.array != array_kind::pole_pole;
    std::string s;
    for (std::size_t i = 0; i < readings.size(); ++i) {
      s += shortest(readings[i].spacing);
      if (second) s.append(" ").append(shortest(readings[i].second));
      s.append(" ").append(shortest(r->fit.response[i])).append(" ").append(shortest(r->phase_response[i])).append("\n");
    }
    write_output("--curve", c.curve, s);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail(std::string("standard output: ") + std::strerror(errno));
  return 0;
}

// A profile's or an area's failure: a constraint's named by its option, or
// its file and line; the rest by the survey and its line.
[[noreturn]] void fail_inverting(const invert_command& c, const error& e) {
  if (e.kind == fault_kind::fix || e.kind == fault_kind::bound) fail((e.line ? "--constraints " : where(e)) + e.what);
  fail(shown(c.data) + (e.line ? ":" + std::to_string(e.line) : std::string()) + ": " + e.what);
}

// --profile and --area: the survey's stations inverted together.
int profiled(const invert_command& c) {
  auto sv = read_survey(c.data, c.default_error, c.o.array, station_min_readings(c.p), c.ip, c.format);
  if (!sv) fail(sv.failure().what);
  bool chargeability = false;
  for (const auto& st : sv->stations)
    for (const auto& r : st.readings) chargeability |= r.ma_error > 0;
  if (chargeability && c.area) fail("--area takes resistivity alone; the survey carries chargeability");
  if (chargeability && !c.section.empty()) fail("--section draws resistivity alone; the survey carries chargeability");
  std::vector<std::string> inputs{c.data};
  for (const auto& st : sv->stations)
    if (!st.file.empty()) inputs.push_back(st.file);
  auto taken = options_for_survey(*sv, c.p, c.array_given);
  if (!taken) fail(shown(c.data) + ": " + taken.failure().what + "; leave out --array");
  profile_options o = std::move(*taken);
  if (!c.constraints.empty()) {
    inputs.push_back(c.constraints);
    auto k = read_constraints(c.constraints);
    if (!k) fail("--constraints " + k.failure().what);
    o.constraints.insert(o.constraints.end(), k->begin(), k->end());
  }
  refuse_overwriting(inputs, c);
  if (sv->line) std::fprintf(stderr, "vescurve-invert: %s: %s\n", shown(c.data).c_str(), line_summary(*sv).c_str());
  o.progress = progress_line(c.area ? "area" : "profile");
  if (c.area) {
    const auto a = invert_area(*sv, o);
    if (!a) fail_inverting(c, a.failure());
    std::fputs(c.json ? to_json(*a).c_str() : profile_report(a->fit).c_str(), stdout);
    if (!c.csv.empty()) write_output("--csv", c.csv, profile_csv(a->fit));
    if (!c.geojson.empty()) write_output("--geojson", c.geojson, area_geojson(*a));
    for (const auto& m : c.maps) {
      const auto drawn = map_of(*a, m.quantity);
      if (!drawn) fail("--map " + shown(m.file) + ": " + drawn.failure().what);
      const std::string d = plot_folder();
      const map_plot_files f = map_plot_inputs(*a, *drawn, svg_named(m.file), d, c.units);
      run_gnuplot(d, {{"grid", f.grid}, {"edges", f.edges}, {"outline", f.outline}, {"stations", f.stations}, {"script", f.script}},
                  c.data, "--map", m.file);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail(std::string("standard output: ") + std::strerror(errno));
    return 0;
  }
  if (chargeability) {
    // The joint profile of resistivity and chargeability.
    const auto j = invert_profile_with_chargeability(*sv, o);
    if (!j) fail_inverting(c, j.failure());
    std::fputs(c.json ? to_json(*j).c_str() : profile_report(*j).c_str(), stdout);
    if (!c.csv.empty()) write_output("--csv", c.csv, profile_csv(*j));
    if (!c.geojson.empty()) write_output("--geojson", c.geojson, profile_geojson(j->fit));
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail(std::string("standard output: ") + std::strerror(errno));
    return 0;
  }
  const auto r = invert_profile(*sv, o);
  if (!r) fail_inverting(c, r.failure());
  std::fputs(c.json ? to_json(*r).c_str() : profile_report(*r).c_str(), stdout);
  if (!c.csv.empty()) write_output("--csv", c.csv, profile_csv(*r));
  if (!c.geojson.empty()) write_output("--geojson", c.geojson, profile_geojson(*r));
  if (!c.section.empty()) {
    const std::string d = plot_folder();
    const section_plot_files f = section_plot_inputs(*r, *sv, o.array, svg_named(c.section), d, c.units);
    run_gnuplot(d, {{"cells", f.cells}, {"shade", f.shade}, {"surface", f.surface}, {"stations", f.stations},
                    {"pseudo", f.pseudo}, {"marked", f.marked}, {"script", f.script}},
                c.data, "--section", c.section);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail(std::string("standard output: ") + std::strerror(errno));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const command_outcome parsed = parse_command({argv + 1, argv + argc});
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "vescurve-invert: %s (vescurve-invert --help for the options)\n", parsed.error.c_str());
    return 2;
  }
  const invert_command& c = parsed.c;
  if (c.help || c.version) {
    std::fputs(c.help ? invert_usage().c_str() : "vescurve-invert " VESCURVE_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : (std::perror("vescurve-invert: standard output"), 2);
  }
  // A file size limit (ulimit -f) fails a write, which is then reported,
  // rather than killing the program half-way through it.
  std::signal(SIGXFSZ, SIG_IGN);
  if (c.profile) return profiled(c);
  refuse_overwriting({c.data}, c);
  const auto file = read_file(c.data, max_data_bytes);
  if (!file) fail(shown(c.data) + ": " + file.failure().what);
  const std::string& text = *file;
  const auto d = parse_data(text, c.default_error, c.columns, c.o.array, c.ip);
  if (!d) {
    const error& e = d.failure();
    fail(e.line ? shown(c.data) + ":" + std::to_string(e.line) + ": " + e.what : "--columns: " + e.what);
  }
  const bool phase = !d->phase.empty();
  if ((d->chargeability || phase) && c.sample)
    fail(std::string("--sample takes resistivity alone; the data carry ") + (phase ? "a phase" : "chargeability"));
  if (phase && !c.frequency)
    fail(shown(c.data) + ": the readings carry a phase: give --frequency F (with --tau and --c) to fit it, or pass "
         "the column over with --columns");
  if (!phase && c.frequency) fail(shown(c.data) + ": --frequency fits a column phase (mrad), which the readings lack");
  if (phase && d->chargeability) fail(shown(c.data) + ": the readings carry chargeability in time and a phase: give one");
  for (const auto& w : data_warnings(*d, c.o.array))
    if ((!c.average_repeats || w.find("--average-repeats") == std::string::npos) && (!phase || w.find("phase") == std::string::npos))
      std::fprintf(stderr, "vescurve-invert: warning: %s: %s\n", shown(c.data).c_str(), w.c_str());
  if (auto e = array_for_readings(d->readings, c.o.array, c.array_given); !e)
    fail(shown(c.data) + ": " + e.failure().what + "; leave out --array");
  const std::vector<reading> readings = c.average_repeats ? average_repeats(d->readings) : d->readings;
  if (c.sample) return sampled(readings, *d, c);
  if (phase) return phase_fitted(readings, *d, c);
  // Readings with chargeability: the joint fit, whose layered result the
  // curve and the plot take as the resistivity fit's.
  std::optional<joint_result> joint;
  if (d->chargeability) {
    auto j = invert_with_chargeability(readings, c.o);
    if (!j) fail_on(j.failure(), *d, c);
    joint = std::move(*j);
  }
  const auto r = joint ? expected<inversion_result>(joint->fit) : invert(readings, c.o);
  if (!r) fail_on(r.failure(), *d, c);  // a reading at fault is named by its line of the file

  std::fputs(joint ? (c.json ? to_json(*joint) : human_report(*joint)).c_str()
                   : c.json ? to_json(*r).c_str() : human_report(*r).c_str(),
             stdout);
  if (!c.curve.empty()) {
    std::string fitted;
    if (r->general) {
      fitted = readings_text(readings, *r);
    } else {
      const auto ab = curve_spacings(readings);
      fitted = curve_text(ab, fitted_curve(*r, ab));
    }
    write_output("--curve", c.curve, fitted);
  }
  if (!c.plot.empty()) joint ? draw_joint(readings, *joint, c) : draw(readings, *r, c);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail(std::string("standard output: ") + std::strerror(errno));
  return 0;
}
