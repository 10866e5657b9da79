/*
 * Turns command-line words into a checked forward_command, and the text of an electrode file into
 * a list of positions. Options are first collected in any order, then checked together: the layers
 * come first, then the two descriptions of polarisation, then the choice between a named array and
 * a file. Only a named array goes on to have its spacings turned into placements. The small
 * readers return an error text, or nullopt on success, and the two public functions wrap that text
 * in a fault, so the first problem found ends the work.
 */
#include "command.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "vescurve/complex_resistivity.h"
#include "vescurve/chargeability.h"
#include "vescurve/earth.h"
#include "vescurve/formats.h"

namespace vescurve {

const char* const forward_usage =
    "usage: vescurve-forward --rho R1,..,RN [--thk H1,..,H(N-1)] ARRAY\n"
    "       vescurve-forward --help | --version\n"
    "  --array schlumberger --ab2 L,.. [--mn2 l,..]   (MN/2 0 or left out: the ideal array, by the 70-point filter)\n"
    "  --array wenner --a A,..\n"
    "  --array dipole-dipole|pole-dipole --a A[,..] --n N,..\n"
    "  --array pole-pole --a A,..\n"
    "  --electrodes FILE                               (a reading a line: xA xB xM xN, inf for a remote one)\n"
    "  --chargeability M1,..,MN                        (mV/V, each layer's; a last column of apparent chargeability)\n"
    "  --m M1,..,MN --tau T1,..,TN --c C1,..,CN --frequency F\n"
    "                                                  (Pelton layers: m a fraction in [0, 1), tau in s, c in (0, 1],\n"
    "                                                   F in Hz; each line gains |rho_a*| and the phase in mrad)\n";

namespace {

constexpr const char* see_help = " (vescurve-forward --help for the options)";

// A number, whole field, finite; inf too where a remote electrode may be.
std::optional<std::string> number(std::string_view t, const std::string& where, double& v, bool infinite_allowed = false) {
  // Only these two lower-case spellings count as a remote electrode; -inf gets through from_chars
  // and is refused below as not finite.
  if (infinite_allowed && (t == "inf" || t == "infinity")) return v = std::numeric_limits<double>::infinity(), std::nullopt;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // Comparing r.ptr with the end refuses trailing text such as 10m.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || t.empty())
    return where + ": '" + shown(t, 40) + "' is not a number";
  if (!std::isfinite(v)) return where + ": '" + shown(t, 40) + "' is not finite";
  return std::nullopt;
}

// Clears out first, so an option given twice keeps its last list. An empty field is an error,
// which refuses both 1,,2 and a trailing comma.
std::optional<std::string> list(std::string_view t, const std::string& option, std::vector<double>& out) {
  out.clear();
  for (;;) {
    const auto comma = t.find(',');
    double v = 0;
    if (auto e = number(t.substr(0, comma), option, v)) return e;
    out.push_back(v);
    if (comma == std::string_view::npos) return std::nullopt;
    t = t.substr(comma + 1);
  }
}

// The Pelton options, each read into its place; nullopt where o is none of them.
std::optional<std::optional<std::string>> pelton_option(const std::string& o, const std::string& v,
                                                        forward_command::pelton_options& p) {
  // The outer optional says whether o belongs here, the inner one carries the error. A Pelton
  // option read without trouble therefore returns an engaged optional that holds nullopt.
  std::vector<double>* into = o == "--m" ? &p.m : o == "--tau" ? &p.tau : o == "--c" ? &p.c : nullptr;
  if (!into && o != "--frequency") return std::nullopt;
  p.given = true;
  if (into) return list(v, o, *into);
  p.have_frequency = true;
  return number(v, o, p.frequency);
}

// All four Pelton options or none, with one value per layer each.
std::optional<std::string> check_pelton(const forward_command::pelton_options& p, std::size_t layers) {
  // One option is enough to set given, and from then on all four are required.
  if (!p.given) return std::nullopt;
  for (const auto& [values, option] : {std::pair{&p.m, "--m"}, {&p.tau, "--tau"}, {&p.c, "--c"}})
    if (values->empty()) return std::string(option) + " is missing: --m, --tau, --c and --frequency go together";
  if (!p.have_frequency) return std::string("--frequency is missing: --m, --tau, --c and --frequency go together");
  const auto v = validate_pelton({p.m, p.tau, p.c}, layers, p.frequency);
  if (v) return std::nullopt;
  const error& e = v.failure();
  std::string what = "--" + e.field + ": " + e.what;
  // e.line counts layers from 1. The hint is for those who typed mV/V, such as 200, where a
  // fraction is wanted.
  if (e.field == "m" && e.line && p.m[e.line - 1] >= 1) what += " (m is a fraction: 0.2 for 200 mV/V)";
  return what;
}

// --chargeability in mV/V: each value in [0, 1000), one for each layer,
// into fractions.
std::optional<std::string> chargeabilities(std::span<const double> rho, std::vector<double>& m) {
  for (std::size_t k = 0; k < m.size(); ++k) {
    // Written as negated comparisons so that NaN would fail too. The test comes before the
    // division, so the message quotes the number as it was typed.
    if (!(m[k] >= 0) || !(m[k] < millivolts_per_volt))
      return "--chargeability: chargeability " + std::to_string(k + 1) + " (" + shortest(m[k]) +
             ") must be at least 0 and less than 1000 mV/V";
    // Changes the caller's list in place, 50 mV/V becoming 0.05, so this must run just once on it.
    m[k] /= millivolts_per_volt;
  }
  if (auto e = validate_chargeability(rho, m); !e) return "--chargeability: " + e.failure().what;
  return std::nullopt;
}

}  // namespace

expected<forward_command> parse_forward_command(const std::vector<std::string>& args) {
  forward_command c;
  std::vector<double> ab2, mn2, a, n;
  std::string array;
  bool have_rho = false, have_thk = false, have_chargeability = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& o = args[i];
    // Takes effect as soon as it is reached: later words are not looked at, but an error in an
    // earlier one has already been returned.
    if (o == "--help" || o == "-h" || o == "--version") {
      (o == "--version" ? c.version : c.help) = true;
      return c;
    }
    if (i + 1 >= args.size()) return fault(shown(o) + " needs a value" + see_help);
    // The next word is taken as the value whatever it looks like, so --rho --help complains that
    // '--help' is not a number.
    const std::string& v = args[++i];
    std::optional<std::string> e;
    // The comma operator stores the result in e before it sets the flag; e is looked at after the
    // chain.
    if (o == "--rho") e = list(v, o, c.rho), have_rho = true;
    else if (o == "--thk") e = list(v, o, c.thk), have_thk = true;
    else if (o == "--array") array = v;
    else if (o == "--ab2") e = list(v, o, ab2);
    else if (o == "--mn2") e = list(v, o, mn2);
    else if (o == "--a") e = list(v, o, a);
    else if (o == "--n") e = list(v, o, n);
    else if (o == "--electrodes") c.electrodes_file = v;
    else if (auto ip = pelton_option(o, v, c.pelton)) e = *ip;
    else if (o == "--chargeability") e = list(v, o, c.chargeability), have_chargeability = true;
    else return fault("unknown option " + shown(o) + see_help);
    if (e) return fault(*e);
  }
  if (!have_rho) return fault(std::string("--rho is missing") + see_help);
  // Comes before the polarisation checks, which count their values against the layers in c.rho.
  // The remark on --thk is added only when there are several layers and the option was left out.
  if (auto e = validate_earth(c.rho, c.thk); !e)
    return fault("--" + e.failure().field + ": " + e.failure().what +
                 (have_thk || c.rho.size() < 2 ? "" : " (--thk is missing)"));
  if (auto e = check_pelton(c.pelton, c.rho.size())) return fault(*e);
  if (have_chargeability)
    if (auto e = chargeabilities(c.rho, c.chargeability)) return fault(*e);
  if (have_chargeability && c.pelton.given)
    return fault("--chargeability and --m describe the polarisation two ways: give one");
  // Equal emptiness means both were given or neither, and either way it is an error.
  if (array.empty() == c.electrodes_file.empty()) return fault("give either --array or --electrodes");
  // Only the file's name is kept here and c.at gets no placements; parse_electrodes works on the
  // text of such a file.
  if (!c.electrodes_file.empty()) return c;

  c.array = array_named(array);
  if (!c.array) return fault("unknown array '" + shown(array) + "': expected " + array_name_list());
  const array_kind k = *c.array;
  const bool sch = k == array_kind::schlumberger, second = takes_second(k);
  const std::string name = array;
  // The array's own options, and no other.
  const std::vector<double>& first = sch ? ab2 : a;
  const std::vector<double>& other = sch ? mn2 : n;
  const std::string first_option = sch ? "--ab2" : "--a", second_option = sch ? "--mn2" : "--n";
  if (first.empty()) return fault("--array " + name + " needs " + first_option);
  if (sch ? (!a.empty() || !n.empty()) : !ab2.empty() || !mn2.empty())
    return fault("--array " + name + " takes " + first_option + (second ? " and " + second_option : std::string()) +
                 ", not " + (sch ? "--a or --n" : "--ab2 or --mn2"));
  if (!second && !n.empty()) return fault("--array " + name + " takes no --n");
  // schlumberger is let through without --mn2, which stands for the ideal array.
  if (second && !sch && other.empty()) return fault("--array " + name + " needs --a and --n");
  auto at = placements(k, first, other);
  // A fault of kind reading concerns one placement and is reported by its number; others concern
  // the two lists as a pair.
  if (!at)
    return fault(at.failure().kind == fault_kind::reading ? "reading " + std::to_string(at.failure().line) + ": " + at.failure().what
                                                 : first_option + " and " + second_option + ": " + at.failure().what);
  c.at = std::move(*at);
  // For schlumberger the second column appears only if --mn2 was given.
  c.second_column = second && (!other.empty() || !sch);
  return c;
}

// Blank and comment lines are skipped but still counted in no, so a fault names the line as an
// editor shows it. The last line needs no line feed.
expected<std::vector<electrodes>> parse_electrodes(std::string_view text) {
  std::vector<electrodes> out;
  std::size_t no = 0;
  for (std::string_view rest = text; !rest.empty();) {
    ++no;
    const auto lf = rest.find('\n');
    std::string_view l = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
    if (const auto hash = l.find('#'); hash != std::string_view::npos) l = l.substr(0, hash);
    std::vector<std::string_view> w;
    for (std::size_t p = 0; p < l.size();) {
      // The carriage return is among the separators, so files with CRLF line ends read the same.
      // Runs of separators count as one.
      const auto b = l.find_first_not_of(" \t\r,", p);
      if (b == std::string_view::npos) break;
      const auto e = l.find_first_of(" \t\r,", b);
      w.push_back(l.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
      p = e == std::string_view::npos ? l.size() : e;
    }
    if (w.empty()) continue;
    if (w.size() != 4) return fault("expected 4 positions (xA xB xM xN), found " + std::to_string(w.size()), no);
    electrodes e{};
    // Keeps the column order xA xB xM xN; indexes 1 and 3, B and N, are the ones that may be
    // remote.
    double* at[] = {&e.a, &e.b, &e.m, &e.n};
    // With an empty place name the message starts with ": ", which substr(2) cuts off.
    for (std::size_t k = 0; k < 4; ++k)
      if (auto bad = number(w[k], "", *at[k], k == 1 || k == 3)) return fault(bad->substr(2), no);
    if (auto v = validate(e); !v) return fault(v.failure().what, no);
    out.push_back(e);
    // Tested after the push, so exactly 100000 readings still pass.
    if (out.size() > 100000) return fault("more than 100000 readings", no);
  }
  if (out.empty()) return fault("no readings");
  return out;
}

}  // namespace vescurve
