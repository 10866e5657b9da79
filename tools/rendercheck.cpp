// Checks the 12-column fixed-point rendering of every float against an
// independent computation in integer arithmetic from the exact binary value.
//
//   rendercheck              all 2^32 bit patterns, on every core
//   rendercheck LO HI        magnitudes with bit patterns LO .. HI-1 (hexadecimal), both signs
//   rendercheck --sample N   N random bit patterns
// Below 2^-18 every value shows as 0.00000 and from 2^20 on as asterisks, so
// the range 36800000 49800000 holds every pattern whose digits all matter.
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "vescurve/formats.h"

namespace {

// |x| rounded to a whole number of 1e-5, ties to even, for |x| < 2^20; exact.
std::uint64_t scaled(std::uint32_t bits) {
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  std::uint64_t m = bits & 0x7FFFFF;
  int e;  // |x| = m * 2^e
  if (biased == 0) {
    e = -149;
  } else {
    m |= 0x800000;
    e = static_cast<int>(biased) - 150;
  }
  const std::uint64_t v = m * 100000;  // below 2^41
  if (e >= 0) return v << e;           // only reached for |x| < 2^20
  const int s = -e;
  if (s >= 63) return 0;  // below a half of 1e-5
  const std::uint64_t q = v >> s, rem = v & ((1ull << s) - 1), half = 1ull << (s - 1);
  return q + (rem > half || (rem == half && (q & 1)));
}

// The field, right-justified in 12 columns.
void expected(std::uint32_t bits, char field[12]) {
  const bool neg = bits >> 31;
  const std::uint32_t mag = bits & 0x7FFFFFFF;
  char t[24];
  int n = 0;
  const auto text = [&](const char* s) {
    while (*s) t[n++] = *s++;
  };
  if (mag > 0x7F800000u) {
    text("NaN");
  } else if (mag == 0x7F800000u) {
    text(neg ? "-Infinity" : "Infinity");
  } else if (mag >= 0x49800000u) {  // 2^20 and above never fit
    n = 13;
  } else {
    std::uint64_t v = scaled(mag);
    char rev[24];
    int k = 0;
    for (int d = 0; d < 5; ++d, v /= 10) rev[k++] = static_cast<char>('0' + v % 10);
    rev[k++] = '.';
    do rev[k++] = static_cast<char>('0' + v % 10); while (v /= 10);
    if (neg) rev[k++] = '-';
    while (k) t[n++] = rev[--k];
  }
  if (n > 12) {
    std::memset(field, '*', 12);
    return;
  }
  std::memset(field, ' ', 12 - n);
  std::memcpy(field + 12 - n, t, n);
}

std::mutex out;
std::atomic<std::uint64_t> wrong{0};

void check(std::uint32_t bits) {
  char got[12];
  vescurve::render_fixed12(std::bit_cast<float>(bits), got);
  char want[12];
  expected(bits, want);
  if (std::memcmp(got, want, 12) != 0) {
    if (wrong++ < 50) {
      std::lock_guard<std::mutex> g(out);
      std::printf("0x%08x: got '%.12s' want '%.12s'\n", bits, got, want);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t sample = 0, lo = 0, hi = 1ull << 31;
  bool all = argc == 1;
  if (argc == 3 && std::strcmp(argv[1], "--sample") == 0) {
    sample = std::strtoull(argv[2], nullptr, 10);
  } else if (argc == 3) {
    lo = std::strtoull(argv[1], nullptr, 16);
    hi = std::strtoull(argv[2], nullptr, 16);
  } else if (!all) {
    std::fprintf(stderr, "usage: rendercheck [LO HI | --sample N]\n");
    return 2;
  }
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  const std::uint64_t total = sample ? sample : 2 * (hi - lo);
  constexpr std::uint64_t chunk = 1u << 20;
  std::atomic<std::uint64_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i)
    pool.emplace_back([&, i] {
      std::mt19937 rng(1234 + i);
      for (;;) {
        const std::uint64_t a = next.fetch_add(chunk);
        if (a >= total) break;
        const std::uint64_t b = std::min(total, a + chunk);
        for (std::uint64_t k = a; k < b; ++k) {
          if (sample) {
            check(static_cast<std::uint32_t>(rng()));
          } else {
            const std::uint64_t mag = lo + k / 2;  // each magnitude with either sign
            check(static_cast<std::uint32_t>(mag | (k & 1) << 31));
          }
        }
      }
    });
  for (auto& t : pool) t.join();
  std::printf("checked %llu %s bit patterns on %u threads: %llu mismatches\n",
              static_cast<unsigned long long>(total), sample ? "random" : all ? "(all)" : "(range)", threads,
              static_cast<unsigned long long>(wrong.load()));
  return wrong.load() == 0 ? 0 : 1;
}
