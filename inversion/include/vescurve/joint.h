// The joint fit of resistivity, thickness and chargeability, for readings
// that carry apparent chargeability (reading::ma, data_file::chargeability).
//
//   auto r = vescurve::invert_with_chargeability(file->readings, o);   // o.layers = N
//
// The misfit adds to the resistivity's the chargeability's,
// (m_a model - m_a data) / ma_error at each reading; each layer's intrinsic
// chargeability m (vescurve/chargeability.h) is a parameter, reached as the
// logistic of a free one so that it stays in [0, 1).  The resistivity fit
// (invert) gives the layered start, a linear solve of the small-m limit the
// chargeabilities'; a damped Gauss-Newton descent then moves all together.
// Deterministic: the same data give the same bits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vescurve/error.h"
#include "vescurve/inversion.h"
#include "vescurve/misfit.h"
#include "vescurve/profile.h"

namespace vescurve {

struct joint_result {
  // The model, its intervals, the resistivity's response and its rms, as
  // invert gives them, from the joint fit; chi2 is chi2_rhoa + chi2_ip,
  // and n counts both misfits' rows (twice the readings).
  inversion_result fit;
  std::vector<double> chargeability;             // each layer's m, a fraction
  std::vector<interval> chargeability_interval;  // 68%, linearised in the logistic's argument; [m, m] where held
  double chi2_rhoa = 0, chi2_ip = 0;
  std::vector<double> ma_response;  // the fit's m_a at each reading, in the order given
  // Each layer's m held at a value (--fix m2=..), at a bound given it (within
  // 1% of the bounds' span), and the bounds it was held within, {0, 0} where
  // none (fractions).
  std::vector<char> chargeability_fixed, chargeability_at_limit;
  std::vector<interval> chargeability_limits;
  // With o.equivalence: each layer's m range over the equivalent models
  // (fractions; named m1 ..), as fit.equivalence holds rho's and h's; a
  // held m has none (its name empty).
  std::vector<equivalence_range> chargeability_range;
  // The smooth model's: the roughness weight on m's logistic argument that
  // Occam's search chose, and whether chi2_ip reached the readings' count
  // (0 and false for a layered fit).
  double chargeability_lambda = 0;
  bool chargeability_target_reached = false;
};

// With o.smooth: the resistivity's smooth model as invert gives it for the
// readings without their chargeability (the same layers and bits), then
// each of its layers' m with rho and h held, by Occam's search on a
// roughness weight over the differences of neighbouring layers' logistic
// arguments ln(m / (1 - m)): the largest weight whose fit brings chi2_ip
// to N (the readings' count) at the errors given, or out of reach the
// smoothest within 5% of the least.  chi2_rhoa is the smooth model's chi2;
// the m intervals are the regularised problem's, linearised in the
// logistic's argument.  Without segment shifts or constraints on m.
//
// For o.layers > 0, or 0: each count from 1 to max_auto_layers that the
// readings and the constraints allow, chosen by BIC over both misfits' 2 N
// rows with 3 nl - 1 parameters (each layer's m counts) less those held,
// the errors times the least noise scale over the counts.  Without segment shifts; every reading must
// carry its chargeability (ma_error > 0).  Intervals take the errors times
// the noise scale the misfit shows, as the resistivity fit's do.
//
// o.constraints name rho1 .., h1 .. as invert's do (not the depths z1 ..),
// and each layer's chargeability m1 .. mN in mV/V: fixed at a value in
// [0, 1000), bounded within 0 <= LOW < HIGH <= 1000, or a start.  A
// constraint's failure has kind fix, bound or start and names it.  The
// descent holds only the bounds given: a parameter without one is free.
//
// With o.equivalence, each free parameter's range over the models of the
// fitted count within dchi2 of the best (the default: the chi-square
// quantile for the free parameters, rho, h and m, times the noise scale
// squared), each held at values stepped away from its best, the others
// fitted: rho's and h's in fit.equivalence (not cross-checked by the
// sampler, which takes no chargeability), m's in chargeability_range.
expected<joint_result> invert_with_chargeability(const std::vector<reading>& data, const invert_options& o);

// The misfit of any model with a chargeability for each layer (m, fractions)
// to readings that carry theirs, as the joint fit measures its own: the
// page's hand-edited model, say.  The resistivity's part is misfit_of's;
// the chargeability's takes each reading where the joint fit takes it (where
// any reading needs the general model every one does), so that at a fitted
// model ma_response has the joint fit's bits.
struct joint_misfit {
  model_misfit rhoa;                 // misfit_of's (its chi2 the resistivity's part)
  double chi2_ip = 0;                // the sum of ma_residuals' squares
  std::vector<double> ma_response;   // the model's m_a at each reading, a fraction
  std::vector<double> ma_residuals;  // (m_a model - m_a data) / ma_error at each
};
expected<joint_misfit> joint_misfit_of(array_kind a, const std::vector<reading>& data, const std::vector<double>& rho,
                                       const std::vector<double>& thk, const std::vector<double>& m);
// Whether a constraint's name is a chargeability's: m and digits (m2).
bool names_chargeability(std::string_view name);
// The layer (from 0) of a chargeability's name in a model of nl layers, or -1.
int chargeability_index(std::string_view name, int nl);

// The result as JSON: to_json's, each layer with "chargeability" (mV/V)
// and "chargeability_interval" [lo, hi] (68%), and "chi2_rhoa" and
// "chi2_ip" beside "chi2".
std::string to_json(const joint_result& r);

// The result as a table: human_report's, with a column of each layer's
// chargeability (mV/V, 68% interval) and the misfit's two parts.
std::string human_report(const joint_result& r);

// ---- Profiles ---------------------------------------------------------------

// A station's chargeability in the joint profile, in the order of the
// profile result's stations: each layer's m (a fraction), its 68% interval,
// the misfit's two parts and the fit's m_a at each reading.
struct station_chargeability {
  std::vector<double> chargeability;
  std::vector<interval> chargeability_interval;
  double chi2_rhoa = 0, chi2_ip = 0;
  std::vector<double> ma_response;
};

struct joint_profile_result {
  // The stations' layers, intervals and responses from the joint fit; chi2
  // both misfits' and n both their rows, over every station; lateral_chi2
  // the ties' (on ln rho, ln h and m's logistic argument).
  profile_result fit;
  std::vector<station_chargeability> stations;
  double chi2_rhoa = 0, chi2_ip = 0;  // over every station
};

// A survey whose readings carry chargeability (every one: ma_error > 0),
// inverted as invert_profile does, each station's m a parameter beside its
// rho and h and tied to its neighbours' as they are: a row of weight
// lateral over the neighbours' distance in mean spacings on the difference
// of m's logistic argument, ln(m / (1 - m)), which for small m is ln m, so
// that a 20% change of m weighs one sigma at the default strength as a 20%
// change of rho does.  The resistivity profile of the same readings is the
// start, each station's m from the small-m limit; then a sparse damped
// Gauss-Newton descent moves all together, the intervals from each
// station's block of the joint covariance.  Layered models only: without
// the smooth model, segment shifts or constraints at stations.  A station
// at fault fails with field "station" and line the reading's line.
expected<joint_profile_result> invert_profile_with_chargeability(const survey& s, const profile_options& o);

// The profile's JSON (to_json's), each station's layers with "chargeability"
// and "chargeability_interval" (mV/V) and each station with "chi2_rhoa" and
// "chi2_ip", and the profile's "chi2_rhoa" and "chi2_ip" beside its chi2.
std::string to_json(const joint_profile_result& r);
// profile_report's table, then a line a station of each layer's m (mV/V)
// and the misfit's two parts.
std::string profile_report(const joint_profile_result& r);
// profile_csv's rows with the columns m, m_low and m_high (mV/V) after chi2.
std::string profile_csv(const joint_profile_result& r);

}  // namespace vescurve
