// vescurve-forward: apparent resistivities of a layered earth for any
// collinear array, one line per reading, for scripts.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "vescurve/arrays.h"
#include "vescurve/model.h"

namespace {

using namespace vescurve;

const char* const usage =
    "usage: vescurve-forward --rho R1,..,RN [--thk H1,..,H(N-1)] ARRAY\n"
    "  --array schlumberger --ab2 L,.. [--mn2 l,..]   (without --mn2: the ideal array, by the 70-point filter)\n"
    "  --array wenner --a A,..\n"
    "  --array dipole-dipole|pole-dipole --a A[,..] --n N,..\n"
    "  --array pole-pole --a A,..\n"
    "  --electrodes FILE                               (a reading a line: xA xB xM xN, inf for a remote one)\n";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "vescurve-forward: %s\n", what.c_str());
  std::exit(2);
}

double number(std::string_view t, const std::string& where, bool infinite_allowed = false) {
  double v = 0;
  if (infinite_allowed && (t == "inf" || t == "infinity")) return std::numeric_limits<double>::infinity();
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || t.empty())
    fail(where + ": '" + std::string(t) + "' is not a number");
  if (!std::isfinite(v)) fail(where + ": '" + std::string(t) + "' is not finite");
  return v;
}

std::vector<double> list(const std::string& text, const std::string& option, bool positive) {
  std::vector<double> out;
  std::string_view t = text;
  for (;;) {
    const auto comma = t.find(',');
    const double v = number(t.substr(0, comma), option);
    if (positive ? !(v > 0) : !(v >= 0)) fail(option + ": '" + std::string(t.substr(0, comma)) +
                                            (positive ? "' must be positive" : "' must not be negative"));
    out.push_back(v);
    if (comma == std::string_view::npos) return out;
    t = t.substr(comma + 1);
  }
}

std::string shortest(double v) {
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[32];
  return {buf, std::to_chars(buf, buf + sizeof buf, v).ptr};
}

// One list per reading, or a single value for all of them.
double at(const std::vector<double>& v, std::size_t i) { return v.size() == 1 ? v[0] : v[i]; }

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> rho, thk, ab2, mn2, a, n;
  std::string array, electrodes_file;
  bool have_rho = false, have_thk = false;
  for (int i = 1; i < argc; ++i) {
    const std::string o = argv[i];
    if (o == "--help" || o == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (i + 1 >= argc) fail(o + " needs a value (vescurve-forward --help for the options)");
    const std::string v = argv[++i];
    if (o == "--rho") rho = list(v, o, true), have_rho = true;
    else if (o == "--thk") thk = list(v, o, false), have_thk = true;
    else if (o == "--array") array = v;
    else if (o == "--ab2") ab2 = list(v, o, true);
    else if (o == "--mn2") mn2 = list(v, o, true);
    else if (o == "--a") a = list(v, o, true);
    else if (o == "--n") n = list(v, o, true);
    else if (o == "--electrodes") electrodes_file = v;
    else fail("unknown option " + o + " (vescurve-forward --help for the options)");
  }
  if (!have_rho) fail("--rho is missing (vescurve-forward --help for the options)");
  if (thk.size() + 1 != rho.size())
    fail("--thk: " + std::to_string(rho.size()) + " resistivities need " + std::to_string(rho.size() - 1) +
         " thicknesses, not " + std::to_string(thk.size()) + (have_thk ? "" : " (--thk is missing)"));
  if (array.empty() == electrodes_file.empty()) fail("give either --array or --electrodes");

  std::string out;
  const auto line = [&out](std::initializer_list<double> fields) {
    bool first = true;
    for (double f : fields) {
      if (!first) out += ' ';
      out += shortest(f);
      first = false;
    }
    out += '\n';
  };
  if (!electrodes_file.empty()) {
    std::ifstream f(electrodes_file);
    if (!f) fail(electrodes_file + ": cannot read the file");
    std::string text;
    for (std::size_t no = 1; std::getline(f, text); ++no) {
      if (const auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
      std::vector<std::string> w;
      for (std::size_t p = 0; p < text.size();) {
        const auto b = text.find_first_not_of(" \t\r,", p);
        if (b == std::string::npos) break;
        const auto e = text.find_first_of(" \t\r,", b);
        w.push_back(text.substr(b, e == std::string::npos ? std::string::npos : e - b));
        p = e == std::string::npos ? text.size() : e;
      }
      if (w.empty()) continue;
      const std::string where = electrodes_file + ":" + std::to_string(no);
      if (w.size() != 4) fail(where + ": expected 4 positions (xA xB xM xN), found " + std::to_string(w.size()));
      const electrodes e{number(w[0], where), number(w[1], where, true), number(w[2], where), number(w[3], where, true)};
      const auto same = [](double p, double q) { return std::isfinite(p) && p == q; };
      if (same(e.a, e.m) || same(e.a, e.n) || same(e.b, e.m) || same(e.b, e.n))
        fail(where + ": a current electrode stands where a potential electrode does");
      if (std::isinf(e.m)) fail(where + ": M must be on the line; only B and N may be remote");
      line({e.a, e.b, e.m, e.n, apparent_resistivity_fast(rho, thk, e)});
    }
  } else if (array == "schlumberger") {
    if (ab2.empty()) fail("--array schlumberger needs --ab2");
    if (mn2.empty()) {
      // The ideal array: the 70-point filter, as the sounding program evaluates it.
      const std::vector<float> r(rho.begin(), rho.end()), h(thk.begin(), thk.end()), s(ab2.begin(), ab2.end());
      std::vector<float> v(s.size());
      appres(ym10_filter, r, h, s, v, -1);
      for (std::size_t i = 0; i < s.size(); ++i) line({static_cast<double>(s[i]), static_cast<double>(v[i])});
    } else {
      if (mn2.size() != 1 && mn2.size() != ab2.size()) fail("--mn2: one value, or one for each --ab2");
      for (std::size_t i = 0; i < ab2.size(); ++i) {
        if (!(at(mn2, i) < ab2[i])) fail("--mn2 " + shortest(at(mn2, i)) + " must be below --ab2 " + shortest(ab2[i]));
        line({ab2[i], at(mn2, i), apparent_resistivity_fast(rho, thk, schlumberger(ab2[i], at(mn2, i)))});
      }
    }
  } else if (array == "wenner" || array == "pole-pole") {
    if (a.empty()) fail("--array " + array + " needs --a");
    for (double x : a) line({x, apparent_resistivity_fast(rho, thk, array == "wenner" ? wenner(x) : pole_pole(x))});
  } else if (array == "dipole-dipole" || array == "pole-dipole") {
    if (a.empty() || n.empty()) fail("--array " + array + " needs --a and --n");
    const std::size_t count = std::max(a.size(), n.size());
    if ((a.size() != 1 && a.size() != count) || (n.size() != 1 && n.size() != count))
      fail("--a and --n: one value, or one for each reading");
    for (std::size_t i = 0; i < count; ++i) {
      const double x = at(a, i), m = at(n, i);
      line({x, m, apparent_resistivity_fast(rho, thk, array == "dipole-dipole" ? dipole_dipole(x, m) : pole_dipole(x, m))});
    }
  } else {
    fail("unknown array '" + array + "': expected schlumberger, wenner, dipole-dipole, pole-dipole or pole-pole");
  }
  std::fputs(out.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}
