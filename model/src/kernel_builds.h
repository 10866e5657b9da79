// The kernel and the exponential's batch form as each instruction set
// compiles them: the baseline x86-64 processor, and AVX2.  kernel() chooses
// between them; comparing them bit for bit is how the choice is proved
// harmless.
#pragma once

namespace vescurve {

void kernel_baseline(const float* rho, const float* thk, int nl, const float* u, double* t, int n);
void kernel_avx2(const float* rho, const float* thk, int nl, const float* u, double* t, int n);
bool have_avx2();
void expf_cr_batch_avx2(const float* x, double* e, int n);

}  // namespace vescurve
