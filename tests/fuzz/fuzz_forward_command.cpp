// Fuzz target for vescurve-forward: the input split at the first NUL into
// a command line (arguments at newlines) and a file of electrodes.  Whatever
// is taken gives finite values; whatever is refused is one printable line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_checks.h"
#include "command.h"

using fuzz::one_line;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const auto nul = all.find('\0');
  const std::string_view line = all.substr(0, nul), file = nul == std::string_view::npos ? "" : all.substr(nul + 1);
  std::vector<std::string> args(1);
  for (const char c : line) {
    if (c == '\n') args.emplace_back();
    else args.back() += c;
  }
  const auto c = vescurve::parse_forward_command(args);
  if (!c) {
    one_line(c.failure());
  } else if (c->array && c->at.size() <= 64 && c->rho.size() <= 8) {
    std::vector<double> v(c->at.size());
    vescurve::apparent_resistivity_curve(*c->array, c->at, c->rho, c->thk, v);
    for (const double x : v) require(std::isfinite(x));
  }
  const auto e = vescurve::parse_electrodes(file);
  if (!e) {
    one_line(e.failure());
  } else if (e->size() <= 16) {
    for (const auto& at : *e)
      require(std::isfinite(vescurve::apparent_resistivity_filter(std::vector<double>{10, 100}, std::vector<double>{5}, at)));
  }
  return 0;
}
