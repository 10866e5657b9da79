// vescurve-forward: apparent resistivities of a layered earth for any
// collinear array, one line per reading, for scripts.
#include <cerrno>
#include <complex>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "vescurve/arrays.h"
#include "vescurve/complex_resistivity.h"
#include "vescurve/chargeability.h"
#include "vescurve/formats.h"

namespace {

using namespace vescurve;

constexpr std::size_t max_file_bytes = 64u << 20;  // a file of electrodes

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "vescurve-forward: %s\n", what.c_str());
  std::exit(2);
}

// Each reading's |rho_a*| and phase in mrad, after its line's other
// columns: nothing where no polarisation was asked for.
void append_complex(std::string& out, const std::vector<std::complex<double>>& v, std::size_t i) {
  if (v.empty()) return;
  out += ' ';
  append_shortest(out, magnitude(v[i]));
  out += ' ';
  append_shortest(out, phase_mrad(v[i]));
}

// The apparent chargeability's column, in mV/V, where it was asked for.
void append_chargeability(std::string& out, const std::vector<double>& ma, std::size_t i) {
  if (ma.empty()) return;
  out += ' ';
  append_shortest(out, millivolts_per_volt * ma[i]);
}

std::string lines(const forward_command& c) {
  const bool ip = !c.pelton.m.empty();
  const pelton_layers layers{c.pelton.m, c.pelton.tau, c.pelton.c};
  std::vector<std::complex<double>> complex;
  const bool charged = !c.chargeability.empty();
  std::string out;
  if (!c.electrodes_file.empty()) {
    const std::string name = shown(c.electrodes_file);
    const auto file = read_file(c.electrodes_file, max_file_bytes);
    if (!file) fail(name + ": " + file.failure().what);
    const auto at = parse_electrodes(*file);
    if (!at) {
      std::string where = name;
      if (at.failure().line) where += ':', where += std::to_string(at.failure().line);
      fail(where + ": " + at.failure().what);
    }
    if (ip) {
      complex.resize(at->size());
      complex_resistivity_at(*at, c.rho, c.thk, layers, c.pelton.frequency, complex);
    }
    std::vector<double> ma(charged ? at->size() : 0);
    if (charged) apparent_chargeability(c.rho, c.thk, c.chargeability, *at, ma);
    for (std::size_t i = 0; i < at->size(); ++i) {
      const electrodes& e = (*at)[i];
      for (const double f : {e.a, e.b, e.m, e.n}) append_shortest(out, f), out += ' ';
      append_shortest(out, apparent_resistivity_filter(c.rho, c.thk, e));
      append_chargeability(out, ma, i);
      append_complex(out, complex, i);
      out += '\n';
    }
    return out;
  }
  std::vector<double> values(c.at.size());
  apparent_resistivity_curve(*c.array, c.at, c.rho, c.thk, values);
  if (ip) {
    complex.resize(c.at.size());
    complex_resistivity_curve(*c.array, c.at, c.rho, c.thk, layers, c.pelton.frequency, complex);
  }
  std::vector<double> ma(charged ? c.at.size() : 0);
  if (charged) apparent_chargeability_curve(*c.array, c.at, c.rho, c.thk, c.chargeability, ma);
  for (std::size_t i = 0; i < c.at.size(); ++i) {
    const bool ideal = is_ideal(*c.array, c.at[i]);
    // The ideal array's spacings and values are the float path's own.
    append_shortest(out, ideal ? static_cast<double>(static_cast<float>(c.at[i].spacing)) : c.at[i].spacing);
    if (c.second_column) out += ' ', append_shortest(out, c.at[i].second);
    out += ' ';
    append_shortest(out, values[i]);
    append_chargeability(out, ma, i);
    append_complex(out, complex, i);
    out += '\n';
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit on standard output fails the write, which is then
  // reported, rather than killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  const auto c = parse_forward_command({argv + 1, argv + argc});
  if (!c) fail(c.failure().what);
  const std::string out = c->help      ? std::string(forward_usage)
                          : c->version ? std::string("vescurve-forward " VESCURVE_VERSION "\n")
                                       : lines(*c);
  if (std::fputs(out.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
    fail(std::string("standard output: ") + std::strerror(errno));
  return 0;
}
