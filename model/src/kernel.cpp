// The kernel built twice, for the baseline x86-64 processor and for AVX2, and
// the choice between them.  Neither build contracts a multiply and an add, so
// the wider vectors change no result.
#include "expf_cr_avx2.h"
#include "kernel.h"
#include "kernel_builds.h"

namespace vescurve {

// Compiles the inline loops of kernel.h once per instruction set and sends each call to one of the
// builds. kernel, curve and curve_on ask have_avx2 on their first call and keep the resulting
// pointer. curve derives its abscissae from the first of each spacing, while curve_on takes them
// ready made; both end in curve_block. The kernel builds cut n samples into runs because
// kernel_run's stack arrays hold only run of them: 400 samples go as 160, 160 and 80.
void kernel_baseline(const float* rho, const float* thk, int nl, const float* u, double* t, int n) {
  for (int j = 0; j < n; j += run) kernel_run(rho, thk, nl, u + j, t + j, n - j < run ? n - j : run);
}

VESCURVE_AVX2 void kernel_avx2(const float* rho, const float* thk, int nl, const float* u, double* t, int n) {
  for (int j = 0; j < n; j += run) kernel_run(rho, thk, nl, u + j, t + j, n - j < run ? n - j : run);
}

VESCURVE_AVX2 void expf_cr_batch_avx2(const float* x, double* e, int n) { expf_cr_batch_lanes(x, e, n); }

bool have_avx2() {
#if defined(__x86_64__) && defined(__GNUC__)
  // Asked of the processor at run time; the macros above only tell what the compiler targets.
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool have_avx512() {
#if defined(__x86_64__) && defined(__GNUC__)
  // All four are needed, since VESCURVE_AVX512 lets the compiler use instructions from each of
  // them.
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
#else
  return false;
#endif
}

void kernel(const float* rho, const float* thk, int nl, const float* u, double* t, int n) {
  // A local static is initialised once even when threads race to the first call.
  static const auto chosen = have_avx2() ? kernel_avx2 : kernel_baseline;
  chosen(rho, thk, nl, u, t, n);
}

namespace {

void curve_baseline(const float* coef, int nc, float ratio, const float* rho, const float* thk, int nl,
                    const float* first, int m, float* rhoa) {
  // Nothing checks the sizes here: nc must not exceed max_coefficients, nor m exceed block.
  float u[max_coefficients * block];
  abscissae_block(first, ratio, nc, m, u);
  curve_block(coef, nc, rho, thk, nl, u, m, rhoa);
}

void curve_on_baseline(const float* coef, int nc, const float* rho, const float* thk, int nl, const float* u,
                       int m, float* rhoa) {
  curve_block(coef, nc, rho, thk, nl, u, m, rhoa);
}

VESCURVE_AVX2 void curve_avx2(const float* coef, int nc, float ratio, const float* rho, const float* thk, int nl,
                              const float* first, int m, float* rhoa) {
  float u[max_coefficients * block];
  abscissae_block(first, ratio, nc, m, u);
  curve_block(coef, nc, rho, thk, nl, u, m, rhoa);
}

VESCURVE_AVX2 void curve_on_avx2(const float* coef, int nc, const float* rho, const float* thk, int nl,
                                 const float* u, int m, float* rhoa) {
  // u must have been laid out for this same m, with abscissa l of spacing i at l * m + i.
  curve_block(coef, nc, rho, thk, nl, u, m, rhoa);
}

}  // namespace

void curve(const float* coef, int nc, float ratio, const float* rho, const float* thk, int nl, const float* first,
           int m, float* rhoa) {
  static const auto chosen = have_avx2() ? curve_avx2 : curve_baseline;
  chosen(coef, nc, ratio, rho, thk, nl, first, m, rhoa);
}

void curve_on(const float* coef, int nc, const float* rho, const float* thk, int nl, const float* u, int m,
              float* rhoa) {
  static const auto chosen = have_avx2() ? curve_on_avx2 : curve_on_baseline;
  chosen(coef, nc, rho, thk, nl, u, m, rhoa);
}

}  // namespace vescurve
