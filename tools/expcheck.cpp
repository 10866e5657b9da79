// Exhaustive check of the single-precision exponential sexp over all 2^32
// inputs.  The reference is e^x correctly rounded to single precision: the C
// library's double exp decides every input whose value is not within 2^-45
// (relative) of a rounding boundary between two floats, and MPFR at 256 bits
// decides the rest.  The filter is sound as long as the double exp errs by
// less than 2^-45; a random sample checked against MPFR confirms that too.
//
//   expcheck            all inputs, on every core
//   expcheck LO HI      bit patterns LO .. HI-1 (hexadecimal)
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <mpfr.h>

#include "sexp.h"

namespace {

constexpr double margin = 0x1p-45;

float mpfr_exp_float(float x) {
  mpfr_t v;
  mpfr_init2(v, 256);
  mpfr_set_flt(v, x, MPFR_RNDN);
  mpfr_exp(v, v, MPFR_RNDN);
  const float r = mpfr_get_flt(v, MPFR_RNDN);
  mpfr_clear(v);
  return r;
}

// Relative error of the C library's exp against MPFR, in units of 2^-53.
double libm_error_ulps(float x) {
  mpfr_t v, w;
  mpfr_inits2(256, v, w, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_flt(v, x, MPFR_RNDN);
  mpfr_exp(v, v, MPFR_RNDN);
  mpfr_set_d(w, std::exp(static_cast<double>(x)), MPFR_RNDN);
  mpfr_sub(w, w, v, MPFR_RNDN);
  mpfr_div(w, w, v, MPFR_RNDN);
  const double e = std::fabs(mpfr_get_d(w, MPFR_RNDN)) * 0x1p53;
  mpfr_clears(v, w, static_cast<mpfr_ptr>(nullptr));
  return e;
}

bool near_boundary(double y) {
  const float f = static_cast<float>(y);
  const double tol = std::isinf(y) ? 0.0 : y * margin;
  double lo, hi;  // the rounding boundaries on either side of f
  if (f == 0.0f) {
    lo = -0x1p-150;
    hi = 0x1p-150;
  } else if (std::isinf(f)) {
    lo = 0x1p128 - 0x1p103;
    hi = INFINITY;
  } else {
    const float next = std::nextafter(f, INFINITY);
    lo = (static_cast<double>(f) + std::nextafter(f, 0.0f)) / 2;
    hi = std::isinf(next) ? 0x1p128 - 0x1p103 : (static_cast<double>(f) + next) / 2;
  }
  return y - lo <= tol || hi - y <= tol;
}

bool same(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

struct tally {
  std::atomic<std::uint64_t> checked{0}, deep{0}, wrong{0};
  std::mutex out;
};

void sweep(std::uint64_t lo, std::uint64_t hi, tally& t) {
  std::uint64_t deep = 0, wrong = 0;
  for (std::uint64_t b = lo; b < hi; ++b) {
    const float x = std::bit_cast<float>(static_cast<std::uint32_t>(b));
    const float got = vescurve::sexp(x);
    float want;
    if (std::isnan(x)) {
      want = x;
    } else {
      const double y = std::exp(static_cast<double>(x));
      if (near_boundary(y)) {
        ++deep;
        want = mpfr_exp_float(x);
      } else {
        want = static_cast<float>(y);
      }
    }
    if (!same(got, want)) {
      ++wrong;
      std::lock_guard<std::mutex> g(t.out);
      std::printf("mismatch x=%a (0x%08x): got %a (0x%08x) want %a (0x%08x)\n", x,
                  static_cast<unsigned>(b), got, std::bit_cast<std::uint32_t>(got), want,
                  std::bit_cast<std::uint32_t>(want));
    }
  }
  t.checked += hi - lo;
  t.deep += deep;
  t.wrong += wrong;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t lo = 0, hi = 1ull << 32;
  if (argc == 3) {
    lo = std::strtoull(argv[1], nullptr, 16);
    hi = std::strtoull(argv[2], nullptr, 16);
  }

  // The filter's premise: the C library's exp is far more accurate than margin.
  std::mt19937 rng(12345);
  double worst = 0;
  for (int i = 0; i < 20000; ++i) {
    const float x = std::uniform_real_distribution<float>(-110.0f, 90.0f)(rng);
    worst = std::fmax(worst, libm_error_ulps(x));
  }
  std::printf("C library exp: worst error %.3f ulp on 20000 samples (margin %.0f ulp)\n", worst,
              margin * 0x1p53);
  if (!(worst < margin * 0x1p53 / 4)) {
    std::printf("FAIL: the C library's exp is too inaccurate to serve as the filter\n");
    return 1;
  }

  tally t;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  constexpr std::uint64_t chunk = 1u << 22;
  std::atomic<std::uint64_t> next{lo};
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i)
    pool.emplace_back([&] {
      for (;;) {
        const std::uint64_t a = next.fetch_add(chunk);
        if (a >= hi) break;
        sweep(a, std::min(hi, a + chunk), t);
      }
    });
  for (auto& th : pool) th.join();

  std::printf("checked %llu inputs on %u threads, %llu decided by MPFR, %llu mismatches\n",
              static_cast<unsigned long long>(t.checked.load()), threads,
              static_cast<unsigned long long>(t.deep.load()),
              static_cast<unsigned long long>(t.wrong.load()));
  return t.wrong.load() == 0 ? 0 : 1;
}
