// vescurve-forward: apparent resistivities of a layered earth for any
// collinear array, one line per reading, for scripts.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "vescurve/arrays.h"
#include "vescurve/earth.h"
#include "vescurve/formats.h"
#include "vescurve/model.h"

namespace {

using namespace vescurve;

const char* const usage =
    "usage: vescurve-forward --rho R1,..,RN [--thk H1,..,H(N-1)] ARRAY\n"
    "  --array schlumberger --ab2 L,.. [--mn2 l,..]   (MN/2 0 or left out: the ideal array, by the 70-point filter)\n"
    "  --array wenner --a A,..\n"
    "  --array dipole-dipole|pole-dipole --a A[,..] --n N,..\n"
    "  --array pole-pole --a A,..\n"
    "  --electrodes FILE                               (a reading a line: xA xB xM xN, inf for a remote one)\n";

constexpr std::size_t max_file_bytes = 64u << 20;  // a file of electrodes

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "vescurve-forward: %s\n", what.c_str());
  std::exit(2);
}


double number(std::string_view t, const std::string& where, bool infinite_allowed = false) {
  double v = 0;
  if (infinite_allowed && (t == "inf" || t == "infinity")) return std::numeric_limits<double>::infinity();
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || t.empty())
    fail(where + ": '" + shown(t, 40) + "' is not a number");
  if (!std::isfinite(v)) fail(where + ": '" + shown(t, 40) + "' is not finite");
  return v;
}

std::vector<double> list(const std::string& text, const std::string& option) {
  std::vector<double> out;
  std::string_view t = text;
  for (;;) {
    const auto comma = t.find(',');
    out.push_back(number(t.substr(0, comma), option));
    if (comma == std::string_view::npos) return out;
    t = t.substr(comma + 1);
  }
}

// One list per reading, or a single value for all of them.
double pick(const std::vector<double>& v, std::size_t i) { return v.size() == 1 ? v[0] : v[i]; }


}  // namespace

int main(int argc, char** argv) {
  std::vector<double> rho, thk, ab2, mn2, a, n;
  std::string array, electrodes_file;
  bool have_rho = false, have_thk = false;
  for (int i = 1; i < argc; ++i) {
    const std::string o = argv[i];
    if (o == "--help" || o == "-h") {
      std::fputs(usage, stdout);
      return std::fflush(stdout) == 0 ? 0 : (std::perror("vescurve-forward: standard output"), 2);
    }
    if (i + 1 >= argc) fail(shown(o) + " needs a value (vescurve-forward --help for the options)");
    const std::string v = argv[++i];
    if (o == "--rho") rho = list(v, o), have_rho = true;
    else if (o == "--thk") thk = list(v, o), have_thk = true;
    else if (o == "--array") array = v;
    else if (o == "--ab2") ab2 = list(v, o);
    else if (o == "--mn2") mn2 = list(v, o);
    else if (o == "--a") a = list(v, o);
    else if (o == "--n") n = list(v, o);
    else if (o == "--electrodes") electrodes_file = v;
    else fail("unknown option " + shown(o) + " (vescurve-forward --help for the options)");
  }
  if (!have_rho) fail("--rho is missing (vescurve-forward --help for the options)");
  if (auto e = validate_earth(rho, thk); !e)
    fail((e.failure().what.rfind("resistivity", 0) == 0 ? "--rho: " : "--thk: ") + e.failure().what +
         (have_thk || rho.size() < 2 ? "" : " (--thk is missing)"));
  if (array.empty() == electrodes_file.empty()) fail("give either --array or --electrodes");

  std::string out;
  if (!electrodes_file.empty()) {
    const auto file = read_file(electrodes_file, max_file_bytes);
    if (!file) fail(shown(electrodes_file) + ": " + file.failure().what);
    const std::string& text = *file;
    std::size_t no = 0, count = 0;
    for (std::string_view rest = text; !rest.empty();) {
      ++no;
      const auto lf = rest.find('\n');
      std::string_view l = rest.substr(0, lf);
      rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
      if (const auto hash = l.find('#'); hash != std::string_view::npos) l = l.substr(0, hash);
      std::vector<std::string_view> w;
      for (std::size_t p = 0; p < l.size();) {
        const auto b = l.find_first_not_of(" \t\r,", p);
        if (b == std::string_view::npos) break;
        const auto e = l.find_first_of(" \t\r,", b);
        w.push_back(l.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
        p = e == std::string_view::npos ? l.size() : e;
      }
      if (w.empty()) continue;
      const std::string where = shown(electrodes_file) + ":" + std::to_string(no);
      if (w.size() != 4) fail(where + ": expected 4 positions (xA xB xM xN), found " + std::to_string(w.size()));
      const electrodes e{number(w[0], where), number(w[1], where, true), number(w[2], where), number(w[3], where, true)};
      if (auto v = validate(e); !v) fail(where + ": " + v.failure().what);
      const double value = apparent_resistivity_filter(rho, thk, e);
      for (const double f : {e.a, e.b, e.m, e.n}) append_shortest(out, f), out += ' ';
      append_shortest(out, value);
      out += '\n';
      ++count;
    }
    if (count == 0) fail(shown(electrodes_file) + ": no readings");
  } else {
    const auto kind = array_named(array);
    if (!kind) fail("unknown array '" + shown(array) + "': expected " + array_name_list());
    const bool second = takes_second(*kind);
    const std::string name = array;
    // The array's own options, and no other.
    const std::vector<double>& first = *kind == array_kind::schlumberger ? ab2 : a;
    const std::vector<double>& other = *kind == array_kind::schlumberger ? mn2 : n;
    const char* first_option = *kind == array_kind::schlumberger ? "--ab2" : "--a";
    const char* second_option = *kind == array_kind::schlumberger ? "--mn2" : "--n";
    if (first.empty()) fail("--array " + name + " needs " + first_option);
    if (*kind == array_kind::schlumberger ? (!a.empty() || !n.empty()) : !ab2.empty() || !mn2.empty())
      fail("--array " + name + " takes " + first_option + (second ? std::string(" and ") + second_option : std::string()) +
           ", not " + (*kind == array_kind::schlumberger ? "--a or --n" : "--ab2 or --mn2"));
    if (!second && !n.empty()) fail("--array " + name + " takes no --n");
    if (second && *kind != array_kind::schlumberger && other.empty()) fail("--array " + name + " needs --a and --n");
    const std::size_t count = std::max(first.size(), other.size());
    if ((first.size() != 1 && first.size() != count) || (!other.empty() && other.size() != 1 && other.size() != count))
      fail(std::string(first_option) + " and " + second_option + ": one value, or one for each reading");
    std::vector<placement> at;
    for (std::size_t i = 0; i < count; ++i) {
      const placement p{pick(first, i), other.empty() ? 0 : pick(other, i)};
      if (auto v = validate(*kind, p); !v) fail("reading " + std::to_string(i + 1) + ": " + v.failure().what);
      at.push_back(p);
    }
    std::vector<double> values(at.size());
    apparent_resistivity_curve(*kind, at, rho, thk, values);
    for (std::size_t i = 0; i < at.size(); ++i) {
      const bool ideal = is_ideal(*kind, at[i]);
      // The ideal array's spacings and values are the float path's own.
      append_shortest(out, ideal ? static_cast<double>(static_cast<float>(at[i].spacing)) : at[i].spacing);
      if (second && (!other.empty() || !ideal)) out += ' ', append_shortest(out, at[i].second);
      out += ' ';
      append_shortest(out, values[i]);
      out += '\n';
    }
  }
  if (std::fputs(out.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
    fail(std::string("standard output: ") + std::strerror(errno));
  return 0;
}
