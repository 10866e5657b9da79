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
#include <vector>

#include "vescurve/error.h"
#include "vescurve/inversion.h"
#include "vescurve/misfit.h"

namespace vescurve {

struct joint_result {
  // The model, its intervals, the resistivity's response and its rms, as
  // invert gives them, from the joint fit; chi2 is chi2_rhoa + chi2_ip,
  // and n counts both misfits' rows (twice the readings).
  inversion_result fit;
  std::vector<double> chargeability;             // each layer's m, a fraction
  std::vector<interval> chargeability_interval;  // 68%, linearised in the logistic's argument
  double chi2_rhoa = 0, chi2_ip = 0;
  std::vector<double> ma_response;  // the fit's m_a at each reading, in the order given
};

// For o.layers > 0, or 0: each count from 1 to max_auto_layers that the
// readings allow, chosen by BIC over both misfits' 2 N rows with 3 nl - 1
// parameters (each layer's m counts), the errors times the least noise
// scale over the counts.  Without the smooth model, segment shifts,
// constraints or equivalence ranges; every reading must carry its
// chargeability (ma_error > 0).  Intervals take the errors times the noise
// scale the misfit shows, as the resistivity fit's do.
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

// The result as JSON: to_json's, each layer with "chargeability" (mV/V)
// and "chargeability_interval" [lo, hi] (68%), and "chi2_rhoa" and
// "chi2_ip" beside "chi2".
std::string to_json(const joint_result& r);

// The result as a table: human_report's, with a column of each layer's
// chargeability (mV/V, 68% interval) and the misfit's two parts.
std::string human_report(const joint_result& r);

}  // namespace vescurve
