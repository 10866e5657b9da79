// The exponential's batch form against its scalar form, bit for bit, over
// every float, built for WebAssembly, where the batch runs two lanes at a
// time written by hand (the scalar form is the one tools/expcheck proves
// correctly rounded).  Runs of 159 exercise the lanes and the odd tail.
//   node expcheck_lanes.js      (exit 1 on any difference)
#include <bit>
#include <cstdint>
#include <cstdio>

#include "expf_cr.h"

int main() {
  constexpr int n = 159;
  float x[n];
  double e[n];
  std::uint64_t wrong = 0;
  for (std::uint64_t i = 0; i < (std::uint64_t{1} << 32); i += n) {
    int m = 0;
    for (; m < n && i + static_cast<std::uint64_t>(m) < (std::uint64_t{1} << 32); ++m)
      x[m] = std::bit_cast<float>(static_cast<std::uint32_t>(i + static_cast<std::uint64_t>(m)));
    vescurve::expf_cr_batch(x, e, m);
    for (int j = 0; j < m; ++j) {
      const double want = vescurve::expf_cr(x[j]);
      if (std::bit_cast<std::uint64_t>(want) != std::bit_cast<std::uint64_t>(e[j]) && !(want != want && e[j] != e[j])) {
        if (++wrong <= 10)
          std::printf("x = %a (0x%08x): batch %a, scalar %a\n", static_cast<double>(x[j]), std::bit_cast<std::uint32_t>(x[j]),
                      e[j], want);
      }
    }
  }
  std::printf("%llu of 4294967296 floats differ\n", static_cast<unsigned long long>(wrong));
  return wrong ? 1 : 0;
}
