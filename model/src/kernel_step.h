// One step of the single-precision model's recurrence, which the kernel, the
// memo and the Jacobian's forward pass all take, so that their bits are one
// definition's.
//
// Going up through a layer of resistivity r over the value `below`, with
// e = exp(-2 thk u) at the abscissa u:
//   w = (r - below) / (r + below),  h = e w,  t = ((1 - h) r) / (1 + h).
// w depends on the layer and the value below only, so above the basement
// one w serves every abscissa.  The general model's double path takes the
// tanh form instead (layer_step.h).
#pragma once

namespace vescurve {

// The reflection factor of a layer of resistivity r over the value below.
[[gnu::always_inline]] inline double reflection(double r, double below) { return (r - below) / (r + below); }

// The value at the top of the layer from its reflection factor w and its
// exponential e.
[[gnu::always_inline]] inline double step_up(double r, double e, double w) {
  const double h = e * w;
  return ((1.0 - h) * r) / (1.0 + h);
}

// The exponential's arguments for a layer of thickness thk at n abscissae:
// a[j] = -((thk + thk) u[j]), in single precision.
[[gnu::always_inline]] inline void decay_arguments(float thk, const float* u, float* a, int n) {
  const float tt = thk + thk;
  for (int j = 0; j < n; ++j) a[j] = -(tt * u[j]);
}

}  // namespace vescurve
