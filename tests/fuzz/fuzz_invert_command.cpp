// Fuzz target for vescurve-invert's command line: the input split at NUL
// bytes into arguments.  Either a command, whose constraints the library
// then checks, or one printable line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_checks.h"
#include "options.h"

using fuzz::one_line;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += static_cast<char>(data[i]);
  }
  const auto c = vescurve::parse_command(args);
  if (!c.error.empty()) {
    require(c.error.size() < 2000);
    for (const char ch : c.error) require(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F);
    return 0;
  }
  for (int layers : {1, 2, 6, 100}) {
    const auto s = vescurve::check_constraints(c.c.o, layers);
    if (!s) require(s.failure().what.find('\n') == std::string::npos);
  }
  return 0;
}
