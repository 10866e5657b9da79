// The joint fit of resistivity, thickness and the Pelton chargeability at
// one frequency, for readings that carry a phase (data_file::phase).
//
//   vescurve::phase_readings p{file->phase, file->phase_error};
//   p.frequency = 2; p.tau = {0.1}; p.c = {0.5};
//   auto r = vescurve::invert_with_phase(file->readings, p, o);   // o.layers = N or 0
//
// At the frequency F each reading's rhoa is the magnitude |rho_a*| and its
// phase -1000 arg rho_a* in mrad (vescurve/complex_resistivity.h).  The
// misfit adds to the magnitude's, (ln |rho_a*| model - ln rhoa data) /
// error, the phase's, (phase model - phase data) / phase error.  One
// frequency fixes one polarisation parameter a layer: each layer's m is
// fitted (the logistic of a free parameter, so that it stays in [0, 1)),
// at the time constant tau and the exponent c the caller gives.  The
// resistivity fit of the magnitudes gives the layered start, a linear solve
// of the small-m limit the chargeabilities'; a damped Gauss-Newton descent
// on the analytic Jacobian then moves all together.  Deterministic: the
// same data give the same bits.
#pragma once

#include <string>
#include <vector>

#include "vescurve/error.h"
#include "vescurve/inversion.h"

namespace vescurve {

// The absolute error of a phase that gives none: 1 mrad.
inline constexpr double default_phase_error = 1;

struct phase_readings {
  std::vector<double> phase;        // each reading's, mrad, in the readings' order
  std::vector<double> phase_error;  // each reading's, mrad, positive; empty: fallback_error for all
  double fallback_error = default_phase_error;
  double frequency = 0;             // Hz, positive
  // Each layer's tau (s) and c, as validate_pelton takes them: one value
  // that every layer shares, or one a layer (with o.layers = N alone).
  std::vector<double> tau, c;
};

struct phase_result {
  // The model, its intervals, the magnitude's response (|rho_a*| at each
  // reading) and its rms, as invert gives them, from the joint fit; chi2 is
  // chi2_rhoa + chi2_ip, and n counts both misfits' rows (twice the
  // readings).
  inversion_result fit;
  std::vector<double> chargeability;             // each layer's Pelton m, a fraction
  std::vector<interval> chargeability_interval;  // 68%, linearised in the logistic's argument
  std::vector<double> tau, c;                    // each layer's, as fixed
  double frequency = 0;
  double chi2_rhoa = 0, chi2_ip = 0;
  std::vector<double> phase_response;  // the fit's phase at each reading, mrad, in the order given
};

// For o.layers > 0, or 0: each count from 1 to max_auto_layers that the
// readings allow, chosen by BIC over both misfits' 2 N rows with 3 nl - 1
// parameters (each layer's m counts), the errors times the least noise
// scale over the counts.  Without the smooth model, segment shifts,
// constraints or equivalence ranges, and by the array's spacings (not
// electrodes by position); a reading with chargeability in time is
// refused.  A fault in p has kind value and field "phase", "phase_error",
// "frequency", "tau" or "c".  Intervals take the errors times the noise
// scale the misfit shows, as the resistivity fit's do.
expected<phase_result> invert_with_phase(const std::vector<reading>& data, const phase_readings& p,
                                         const invert_options& o);

// The result as JSON: to_json's, each layer with "chargeability" (mV/V),
// "chargeability_interval" [lo, hi] (68%), "tau" (s) and "c", and
// "frequency" (Hz), "chi2_rhoa" and "chi2_ip" (the phase's) beside "chi2".
std::string to_json(const phase_result& r);

// The result as a table: human_report's, with a column of each layer's
// chargeability (mV/V, 68% interval) and the misfit's two parts.
std::string human_report(const phase_result& r);

}  // namespace vescurve
