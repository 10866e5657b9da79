// Pelton's complex resistivity, its checks, and the apparent complex
// resistivity of the arrays: the ideal Schlumberger readings by the 70-point
// path, every other by the general model, as apparent_resistivity_curve
// divides them.
#include "vescurve/complex_resistivity.h"

#include <cmath>
#include <string>

#include "complex_paths.h"
#include "vescurve/formats.h"
#include "vescurve/portable_math.h"

namespace vescurve {

namespace {

using cx::z;

// z = (i w tau)^c = (w tau)^c e^(i pi c / 2), and ln(i w tau).
struct cole {
  // The logarithm is kept beside the power because dz/dc = z ln(i w tau), which the Jacobian
  // needs.
  z power, log;
};

// The power is built in polar form, the magnitude as exp(c ln(w tau)) and the angle as c pi / 2,
// so tau and frequency must be positive. With w tau = 1 and c = 0.5 the magnitude is 1 and the
// power about 0.707 + 0.707i.
cole cole_term(double tau, double c, double frequency) {
  const double wt = 2 * M_PI * frequency * tau;
  const double lw = portable::log(wt);
  const double mag = portable::exp(c * lw);
  const portable::sin_cos a = portable::sincos(0.5 * M_PI * c);
  return {{mag * a.c, mag * a.s}, {lw, 0.5 * M_PI}};
}

// 1 - m (1 - 1 / (1 + z)) = 1 - m z / (1 + z).
z pelton_factor(double m, const cole& t) { return 1.0 - m * (t.power / (1.0 + t.power)); }

// The position travels in the error's line member: a layer counted from 1, or 0 when the fault
// belongs to no single layer.
error in_field(const char* field, std::size_t position, std::string what) {
  error e = fault_in(fault_kind::value, field, std::move(what));
  e.line = position;
  return e;
}

// The layers with a thickness (and the basement), as present_layers.h takes them.
struct present {
  // Holds one more entry than thk, since the basement is kept whatever happens to the layers above
  // it.
  std::vector<z> rho;
  std::vector<double> thk;
  std::vector<std::size_t> layer;  // each present layer's place in the model
};

// Drops the layers of zero thickness and records where the others came from. For example rho {10,
// 20, 30} with thk {5, 0} gives rho {10, 30}, thk {5} and layer {0, 2}.
present present_of(std::span<const z> rho, std::span<const double> thk) {
  present p;
  const std::size_t nl = rho.size();
  // The basement test comes first in the condition, so thk, one entry shorter than rho, is not
  // read past its end.
  for (std::size_t k = 0; k < nl; ++k)
    if (k + 1 == nl || thk[k] != 0) {
      p.rho.push_back(rho[k]);
      p.layer.push_back(k);
      if (k + 1 < nl) p.thk.push_back(thk[k]);
    }
  return p;
}

// The curve over complex layer resistivities, and with jac the derivatives
// in ln rho* of each layer, then ln thk (2 nl - 1 a reading).
void curve_of(array_kind a, std::span<const placement> at, std::span<const double> rho, std::span<const z> factor,
              std::span<const double> thk_all, std::span<z> out, std::vector<z>* jac_all) {
  // Two versions of the model: rho_all in full double for the general model, and rho_float for the
  // 70-point path, rounded to float before the factor is applied.
  std::vector<z> rho_all(rho.size()), rho_float(rho.size());
  for (std::size_t k = 0; k < rho.size(); ++k) {
    rho_all[k] = rho[k] * factor[k];
    rho_float[k] = static_cast<double>(static_cast<float>(rho[k])) * factor[k];
  }
  const present pl = present_of(rho_all, thk_all);
  // np counts the parameters of the present layers only, while full below counts those of the
  // whole model. Three layers, one of them without thickness, give np = 3 and full = 5.
  const std::size_t nl = pl.rho.size(), np = 2 * nl - 1;
  std::vector<float> ab;
  std::vector<electrodes> general;
  // Readings are sorted into two batches that keep their order. The merging loop below repeats the
  // same is_ideal test to find each result again, so the two tests must agree.
  for (const placement& p : at) {
    if (is_ideal(a, p)) ab.push_back(static_cast<float>(p.spacing));
    else general.push_back(geometry(a, p));
  }
  // The 70-point path takes the model as the real path does, in float.
  std::vector<z> rho_f(nl);
  std::vector<float> thk_f(pl.thk.begin(), pl.thk.end());
  std::vector<z> ideal(ab.size()), other(general.size()), jac_ideal, jac_other;
  if (jac_all) {
    jac_ideal.resize(ab.size() * np);
    jac_other.resize(general.size() * np);
  }
  if (!ab.empty()) {
    // The float model's resistivities with the double factor the caller's
    // rho* carries: with m = 0 the factor is 1 and rho_f the real path's.
    for (std::size_t k = 0; k < nl; ++k) rho_f[k] = rho_float[pl.layer[k]];
    complex_ideal_curve(rho_f, thk_f, ab, ideal, jac_all ? jac_ideal.data() : nullptr);
  }
  if (!general.empty()) complex_general_curve(pl.rho, pl.thk, general, other, jac_all ? jac_other.data() : nullptr);
  const std::size_t full = 2 * rho_all.size() - 1;
  // Zeros first: a layer without thickness is absent from both batches, and its columns keep this
  // zero.
  if (jac_all) jac_all->assign(at.size() * full, z{});
  // Cursors into the ideal and the general batch. i moves on even when the ideal value is not
  // finite, or every later ideal reading would take its neighbour's result.
  std::size_t i = 0, g = 0;
  for (std::size_t k = 0; k < at.size(); ++k) {
    // Points at this reading's np derivatives, in a batch or in fallback, which therefore has to
    // live until the copies at the end of the loop body.
    const z* own = nullptr;
    std::vector<z> fallback;
    if (!is_ideal(a, at[k])) {
      out[k] = other[g];
      if (jac_all) own = jac_other.data() + g * np;
      ++g;
    } else if (cx::finite(ideal[i])) {
      out[k] = ideal[i];
      if (jac_all) own = jac_ideal.data() + i * np;
      ++i;
    } else {
      // As the real path: past what the float path gives, the general model.
      ++i;
      fallback.resize(np);
      const electrodes e = general_geometry(a, at[k]);
      // Runs on the double model for this one reading and writes straight into out[k], replacing
      // the value that was not finite.
      complex_general_curve(pl.rho, pl.thk, {&e, 1}, {&out[k], 1}, jac_all ? fallback.data() : nullptr);
      own = fallback.data();
    }
    if (!jac_all) continue;
    const std::size_t full_nl = rho_all.size();
    // Spreads the compact row over the full one. With layers {0, 2} present out of three, own
    // holds ln rho of 0, ln rho of 2 and ln thk of 0, which go to columns 0, 2 and 3; columns 1
    // and 4 stay zero.
    for (std::size_t q = 0; q < nl; ++q) (*jac_all)[k * full + pl.layer[q]] = own[q];
    for (std::size_t q = 0; q + 1 < nl; ++q) (*jac_all)[k * full + full_nl + pl.layer[q]] = own[nl + q];
  }
}

}  // namespace

std::complex<double> pelton_resistivity(double rho, double m, double tau, double c, double frequency) {
  return cx::to_std(rho * pelton_factor(m, cole_term(tau, c, frequency)));
}

std::vector<std::complex<double>> pelton_resistivities(std::span<const double> rho, const pelton_layers& p,
                                                       double frequency) {
  std::vector<std::complex<double>> out(rho.size());
  for (std::size_t k = 0; k < rho.size(); ++k) out[k] = pelton_resistivity(rho[k], p.m[k], p.tau[k], p.c[k], frequency);
  return out;
}

// The counts are checked before any value, so the loop over layers can index all three lists. The
// first fault found is the one returned.
status validate_pelton(const pelton_layers& p, std::size_t layers, double frequency) {
  const auto count = [&](const char* field, std::size_t n) -> status {
    if (n == layers) return success();
    return in_field(field, 0, std::to_string(layers) + (layers == 1 ? " layer needs " : " layers need ") +
                                  std::to_string(layers) + " values of " + field + ", not " + std::to_string(n));
  };
  for (auto s : {count("m", p.m.size()), count("tau", p.tau.size()), count("c", p.c.size())})
    if (!s) return s;
  for (std::size_t k = 0; k < layers; ++k) {
    // The shared middle of the three messages, such as " 2 (" for the second layer.
    std::string at(1, ' ');
    at += std::to_string(k + 1);
    at += " (";
    // The comparisons are negated as a whole so that a NaN fails them. The upper bounds on m and c
    // also shut out infinity; tau has no such bound and needs isfinite.
    if (!(p.m[k] >= 0 && p.m[k] < 1))
      return in_field("m", k + 1, "chargeability" + at + shortest(p.m[k]) + ") must be at least 0 and below 1");
    if (!(p.tau[k] > 0) || !std::isfinite(p.tau[k]))
      return in_field("tau", k + 1, "time constant" + at + shortest(p.tau[k]) + ") must be positive and finite");
    if (!(p.c[k] > 0 && p.c[k] <= 1))
      return in_field("c", k + 1, "exponent" + at + shortest(p.c[k]) + ") must be above 0 and at most 1");
  }
  if (!(frequency > 0) || !std::isfinite(frequency))
    return in_field("frequency", 0, "frequency (" + shortest(frequency) + ") must be positive and finite");
  return success();
}

// The sign is turned so that a negative imaginary part gives a positive phase: 100 - 1i gives
// about 10 mrad.
double phase_mrad(std::complex<double> v) { return -1000 * portable::atan2(v.imag(), v.real()); }

double magnitude(std::complex<double> v) { return std::sqrt(v.real() * v.real() + v.imag() * v.imag()); }

// Checks nothing itself: p needs a value for each layer, as validate_pelton requires, and rhoa
// room for each placement.
void complex_resistivity_curve(array_kind a, std::span<const placement> at, std::span<const double> rho,
                               std::span<const double> thk, const pelton_layers& p, double frequency,
                               std::span<std::complex<double>> rhoa) {
  std::vector<z> factor(rho.size()), out(at.size());
  for (std::size_t k = 0; k < rho.size(); ++k) factor[k] = pelton_factor(p.m[k], cole_term(p.tau[k], p.c[k], frequency));
  curve_of(a, at, rho, factor, thk, out, nullptr);
  for (std::size_t i = 0; i < at.size(); ++i) rhoa[i] = cx::to_std(out[i]);
}

// Each reading depends on a layer's m, tau and c only through its rho*, so their columns are the
// ln rho* column times d ln rho* in the parameter. A row holds ln rho, ln thk, m, ln tau and c in
// that order: for two layers, m starts at column 3, ln tau at 5 and c at 7.
void complex_resistivity_jacobian(array_kind a, std::span<const placement> at, std::span<const double> rho,
                                  std::span<const double> thk, const pelton_layers& p, double frequency,
                                  std::span<std::complex<double>> rhoa, std::span<std::complex<double>> jac) {
  const std::size_t nl = rho.size(), nb = 2 * nl - 1, np = pelton_parameters(nl);
  std::vector<z> factor(nl), out(at.size()), base;
  // d ln rho* / d m, d ln tau and d c of each layer.
  std::vector<z> by_m(nl), by_tau(nl), by_c(nl);
  for (std::size_t k = 0; k < nl; ++k) {
    const cole t = cole_term(p.tau[k], p.c[k], frequency);
    const z f = pelton_factor(p.m[k], t);
    factor[k] = f;
    const z one_z = 1.0 + t.power;
    // The factor is f = 1 - m g with g = z / (1 + z), and dg/dz = 1 / (1 + z)^2; dividing by f
    // turns df into d ln f. For valid parameters f cannot vanish, since |g| is at most 1 and m is
    // below 1.
    const z g = t.power / one_z, dz = (-p.m[k]) * (1.0 / (one_z * one_z)) / f;  // d ln rho* / d z
    by_m[k] = (-1.0 * g) / f;
    // dz / d ln tau = c z.
    by_tau[k] = dz * (p.c[k] * t.power);
    by_c[k] = dz * (t.power * t.log);
  }
  curve_of(a, at, rho, factor, thk, out, &base);
  for (std::size_t i = 0; i < at.size(); ++i) {
    rhoa[i] = cx::to_std(out[i]);
    const z* b = base.data() + i * nb;
    std::complex<double>* j = jac.data() + i * np;
    // Copied unchanged: rho* is rho times a factor free of rho, so a derivative in ln rho* is also
    // the one in ln rho.
    for (std::size_t q = 0; q < nb; ++q) j[q] = cx::to_std(b[q]);
    for (std::size_t k = 0; k < nl; ++k) {
      j[nb + k] = cx::to_std(b[k] * by_m[k]);
      j[nb + nl + k] = cx::to_std(b[k] * by_tau[k]);
      j[nb + 2 * nl + k] = cx::to_std(b[k] * by_c[k]);
    }
  }
}

// Takes electrode positions directly, so every reading goes through the general model in double,
// with no 70-point path.
void complex_resistivity_at(std::span<const electrodes> readings, std::span<const double> rho,
                            std::span<const double> thk, const pelton_layers& p, double frequency,
                            std::span<std::complex<double>> rhoa) {
  std::vector<z> rs(rho.size()), out(readings.size());
  for (std::size_t k = 0; k < rho.size(); ++k) rs[k] = cx::of(pelton_resistivity(rho[k], p.m[k], p.tau[k], p.c[k], frequency));
  const present pl = present_of(rs, thk);
  complex_general_curve(pl.rho, pl.thk, readings, out, nullptr);
  for (std::size_t i = 0; i < readings.size(); ++i) rhoa[i] = cx::to_std(out[i]);
}

// Takes resistivities that are already complex, without Pelton parameters, and integrates a single
// reading.
std::complex<double> complex_resistivity_quadrature(std::span<const std::complex<double>> rho,
                                                    std::span<const double> thk, const electrodes& e) {
  std::vector<z> rs;
  for (const auto& v : rho) rs.push_back(cx::of(v));
  const present pl = present_of(rs, thk);
  return cx::to_std(complex_quadrature_reading(pl.rho, pl.thk, e, nullptr));
}

// Over a uniform ground of 100 the reading is 100 at any spacing, so r = 1 gives about 15.9. r
// must not be zero.
std::complex<double> complex_potential_quadrature(std::span<const std::complex<double>> rho,
                                                  std::span<const double> thk, double r) {
  // A pole-pole reading at r is 2 pi r V(r).
  return complex_resistivity_quadrature(rho, thk, pole_pole(r)) / (2 * M_PI * r);
}

}  // namespace vescurve
