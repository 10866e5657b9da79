// The kernel and the exponential's batch form as each instruction set
// compiles them: the baseline x86-64 processor, and AVX2.  kernel() chooses
// between them; comparing them bit for bit is how the choice is proved
// harmless.
#pragma once

#include <span>

namespace vescurve {

void kernel_baseline(const float* rho, const float* thk, int nl, const float* u, double* t, int n);
void kernel_avx2(const float* rho, const float* thk, int nl, const float* u, double* t, int n);
bool have_avx2();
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
