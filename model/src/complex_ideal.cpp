// The ideal Schlumberger array's complex curve: the sounding program's
// abscissae, exponentials and recurrence (kernel_step.h), with the layers'
// resistivities complex.  Only the reflection factor and the values above
// it become complex; the abscissae and exponentials are the real path's
// own, so that with real resistivities every sum is the real path's.
#include <cstddef>
#include <vector>

#include "complex_paths.h"
#include "expf_cr.h"
#include "vescurve/model.h"

namespace vescurve {

namespace {

using cx::z;

// The reflection factor and the step up, as kernel_step.h's.
inline z reflection(z r, z below) { return (r - below) / (r + below); }
inline z step_up(z r, double e, z w) {
  const z h = e * w;
  return ((1.0 - h) * r) / (1.0 + h);
}

// T*(u), and with dr not null the adjoint pass of jacobian.h's
// kernel_adjoint_run: dr[k] = dT / d rho*_k, dh[k] = dT / d thk_k.
z kernel_sample(std::span<const z> rho, std::span<const float> thk, float u, z* dr, z* dh, std::vector<z>& w,
                std::vector<z>& below, std::vector<double>& e) {
  const std::size_t nl = rho.size();
  z t = rho[nl - 1];
  for (std::size_t k = nl - 1; k-- > 0;) {
    const float tt = thk[k] + thk[k];
    e[k] = expf_cr(-(tt * u));
    below[k] = t;
    w[k] = reflection(rho[k], t);
    t = step_up(rho[k], e[k], w[k]);
  }
  if (!dr) return t;
  z adj{1, 0};
  for (std::size_t k = 0; k + 1 < nl; ++k) {
    const z r = rho[k];
    const z h = e[k] * w[k];
    const z iq = 1.0 / (1.0 + h);
    const z is = 1.0 / (r + below[k]);
    const z c = adj * (-2.0 * r) * (iq * iq);
    const z ce = c * e[k];
    dr[k] = adj * ((1.0 - h) * iq) + ce * (2.0 * below[k]) * (is * is);
    dh[k] = ce * w[k] * (-2.0 * static_cast<double>(u));
    adj = ce * (-2.0 * r) * (is * is);
  }
  dr[nl - 1] = adj;
  return t;
}

}  // namespace

void complex_ideal_curve(std::span<const z> rho, std::span<const float> thk, std::span<const float> ab,
                         std::span<z> rhoa, z* jac) {
  const filter& f = ym10_filter;
  const std::size_t nl = rho.size(), np = 2 * nl - 1;
  const float top = expf_cr(f.shift);
  std::vector<z> w(nl), below(nl), dr(nl), dh(nl), g(np);
  std::vector<double> e(nl);
  for (std::size_t i = 0; i < ab.size(); ++i) {
    float u = top / ab[i];
    z s{};
    for (z& x : g) x = z{};
    for (int l = 0; l < f.nc; ++l) {
      const z t = kernel_sample(rho, thk, u, jac ? dr.data() : nullptr, dh.data(), w, below, e);
      const double c = f.coef[l];
      s = {c * t.re + s.re, c * t.im + s.im};
      if (jac) {
        for (std::size_t k = 0; k < nl; ++k) g[k] = c * dr[k] + g[k];
        for (std::size_t k = 0; k + 1 < nl; ++k) g[nl + k] = c * dh[k] + g[nl + k];
      }
      u = u / f.ratio;
    }
    rhoa[i] = s;
    if (jac)
      for (std::size_t k = 0; k < np; ++k)
        jac[i * np + k] = (k < nl ? rho[k] : z{static_cast<double>(thk[k - nl]), 0}) * g[k] / s;
  }
}

}  // namespace vescurve
