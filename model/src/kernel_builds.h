// The kernel and the exponential's batch form as each instruction set
// compiles them: the baseline x86-64 processor, and AVX2.  kernel() chooses
// between them; comparing them bit for bit is how the choice is proved
// harmless.
#pragma once

#include <span>

// Builds a function for AVX2 where the compiler targets x86-64; elsewhere the
// same function is a second baseline build, which have_avx2() never chooses.
#if defined(__x86_64__) && defined(__GNUC__)
#define VESCURVE_AVX2 [[gnu::target("avx2")]]
#if defined(__clang__)
#define VESCURVE_AVX512 [[gnu::target("avx512f,avx512dq,avx512vl,avx512bw")]]
#else
#define VESCURVE_AVX512 [[gnu::target("avx512f,avx512dq,avx512vl,avx512bw,prefer-vector-width=512")]]
#endif
#else
#define VESCURVE_AVX2
#define VESCURVE_AVX512
#endif

namespace vescurve {

void kernel_baseline(const float* rho, const float* thk, int nl, const float* u, double* t, int n);
void kernel_avx2(const float* rho, const float* thk, int nl, const float* u, double* t, int n);
bool have_avx2();
bool have_avx512();  // F, DQ, VL and BW
void expf_cr_batch_avx2(const float* x, double* e, int n);

// The general model's curve over shared samples (array_curve.cpp), with its
// Jacobian where jac is not null.
struct electrodes;
using array_curve_fn = void (*)(std::span<const double> rho, std::span<const double> thk,
                                std::span<const electrodes> readings, std::span<double> rhoa, double* jac);
void array_curve_baseline(std::span<const double> rho, std::span<const double> thk,
                          std::span<const electrodes> readings, std::span<double> rhoa, double* jac);
void array_curve_avx2(std::span<const double> rho, std::span<const double> thk,
                      std::span<const electrodes> readings, std::span<double> rhoa, double* jac);

}  // namespace vescurve
