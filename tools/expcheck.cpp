// Exhaustive check of the single-precision exponential expf_cr over all 2^32
// inputs.  The reference is e^x correctly rounded to single precision: the C
// library's double exp decides every input whose value is not within 2^-45
// (relative) of a rounding boundary between two floats, and MPFR at 256 bits
// decides the rest.  The filter is sound as long as the double exp errs by
// less than 2^-45; a random sample checked against MPFR confirms that too.
//
//   expcheck            all inputs, on every core
//   expcheck LO HI      bit patterns LO .. HI-1 (hexadecimal)
// Each input is checked through the scalar expf_cr and through expf_cr_batch (in the
// baseline build and, where the processor has it, the AVX2 build); then a
// random sample goes through the accurate path alone, which the sweep reaches
// only for the few inputs close to a rounding boundary.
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

#include "kernel.h"
#include "kernel_builds.h"
#include "expf_cr.h"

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
  const std::uint32_t b = std::bit_cast<std::uint32_t>(f);  // y >= 0, so f >= +0
  const auto at = [](std::uint32_t bits) {
    return bits >= 0x7F800000u ? 0x1p128 : static_cast<double>(std::bit_cast<float>(bits));
  };
  // The rounding boundaries on either side of f (an infinite f stands at 2^128).
  const double lo = b == 0 ? -0x1p-150 : (at(b - 1) + at(b)) / 2;
  const double hi = b >= 0x7F800000u ? INFINITY : (at(b) + at(b + 1)) / 2;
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

float reference(float x, std::uint64_t& deep) {
  if (std::isnan(x)) return x;
  // Settled without computing: e^x lies within 2^-26 of 1 (half an ulp either
  // side is 2^-25 below and 2^-24 above), below half the least subnormal, or
  // above the largest float and half its ulp.
  if (std::fabs(x) < 0x1p-26f) return 1.0f;
  if (x < -104.0f) return 0.0f;
  if (x > 89.0f) return INFINITY;
  const double y = std::exp(static_cast<double>(x));
  if (!near_boundary(y)) return static_cast<float>(y);
  ++deep;
  return mpfr_exp_float(x);
}

void report(tally& t, const char* path, float x, float got, float want) {
  std::lock_guard<std::mutex> g(t.out);
  std::printf("%s mismatch x=%a (0x%08x): got %a (0x%08x) want %a (0x%08x)\n", path, x,
              std::bit_cast<std::uint32_t>(x), got, std::bit_cast<std::uint32_t>(got), want,
              std::bit_cast<std::uint32_t>(want));
}

void sweep(std::uint64_t lo, std::uint64_t hi, tally& t) {
  std::uint64_t deep = 0, wrong = 0;
  constexpr int block = 1024;
  float x[block];
  double e[block], w[block];
  float g[block];
  const bool avx2 = vescurve::have_avx2();
  for (std::uint64_t b = lo; b < hi; b += block) {
    const int n = static_cast<int>(std::min<std::uint64_t>(block, hi - b));
    for (int j = 0; j < n; ++j) x[j] = std::bit_cast<float>(static_cast<std::uint32_t>(b + j));
    vescurve::expf_cr_batch(x, e, n);
    if (avx2) vescurve::expf_cr_batch_avx2(x, w, n);
    for (int j = 0; j < n; ++j) g[j] = vescurve::expf_cr(x[j]);
    for (int j = 0; j < n; ++j) {
      const float want = reference(x[j], deep);
      const float got = g[j], batch = static_cast<float>(e[j]);
      if (!same(got, want)) ++wrong, report(t, "scalar", x[j], got, want);
      if (!same(batch, want)) ++wrong, report(t, "batch", x[j], batch, want);
      if (avx2 && !same(static_cast<float>(w[j]), want))
        ++wrong, report(t, "avx2 batch", x[j], static_cast<float>(w[j]), want);
    }
  }
  t.checked += hi - lo;
  t.deep += deep;
  t.wrong += wrong;
}

// The accurate path alone, on random inputs over the whole domain.
void sample_accurate(std::uint64_t count, unsigned seed, tally& t) {
  std::mt19937 rng(seed);
  std::uint64_t deep = 0, wrong = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const float x = std::uniform_real_distribution<float>(-110.0f, 95.0f)(rng);
    const float want = reference(x, deep), got = vescurve::expf_cr_detail::accurate(x);
    if (!same(got, want)) ++wrong, report(t, "accurate", x, got, want);
  }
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
  pool.clear();
  constexpr std::uint64_t accurate_samples = 1u << 20;
  for (unsigned i = 0; i < threads; ++i)
    pool.emplace_back([&, i] { sample_accurate(accurate_samples / threads, 777 + i, t); });
  for (auto& th : pool) th.join();

  std::printf("checked %llu inputs (scalar and batch) and %llu through the accurate path alone on %u threads, %llu decided by MPFR, %llu mismatches\n",
              static_cast<unsigned long long>(t.checked.load()),
              static_cast<unsigned long long>(accurate_samples / threads * threads), threads,
              static_cast<unsigned long long>(t.deep.load()),
              static_cast<unsigned long long>(t.wrong.load()));
  return t.wrong.load() == 0 ? 0 : 1;
}
