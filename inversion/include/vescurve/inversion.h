// vescurve inversion: the layered earth behind a measured sounding.
//
//   auto file = vescurve::parse_data(text, vescurve::default_error);   // or read your own readings
//   vescurve::invert_options o;                          // o.layers = 0: choose 1..6 by BIC
//   vescurve::expected<vescurve::inversion_result> r = vescurve::invert(file->readings, o);
//
// Damped Gauss-Newton (Levenberg-Marquardt) in log parameters on the misfit
// (ln rhoa_model - ln rhoa_data) / sigma, with the analytic Jacobian of the
// forward model; several deterministic starts, the best fit kept; linearised
// 68% intervals.  Deterministic: the same data give the same bits.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vescurve/arrays.h"
#include "vescurve/earth.h"
#include "vescurve/error.h"

namespace vescurve {

// ---- Defaults and limits, for every face ----------------------------------

inline constexpr double default_error = 0.03;      // relative error of a reading that gives none
inline constexpr int max_auto_layers = 6;          // the automatic count tries 1 .. this
inline constexpr int default_smooth_layers = 25;   // the smooth model's layers
inline constexpr int default_max_evaluations = 400;
// The equivalent models' default threshold: the delta chi2 within which the
// true model lies with this chance (the chi-square quantile for the fit's
// free parameters), times the noise scale squared.
inline constexpr double default_equivalence_level = 0.6827;
inline constexpr double max_shift = 5;  // a segment's static shift lies within 1/this .. this
inline constexpr double widened_shift = 20;  // and within 1/this .. this where it reached max_shift
inline constexpr int default_equivalence_samples = 10000;  // the ranges' sampled cross-check, steps a chain
inline constexpr double min_error = 1e-6, max_error = 10;  // the relative errors a reading may have
inline constexpr std::size_t min_segment_readings = 3;  // a segment shorter carries no static shift of its own
inline constexpr std::size_t max_readings = 2000;   // a sounding's; more is refused, so that every run ends in seconds
inline constexpr std::size_t max_data_bytes = 64u << 20;  // a data file larger than this is refused unread

// One reading: where its electrodes stand (see placement in arrays.h: AB/2
// and MN/2 for Schlumberger, a and n for the dipole arrays, a alone for
// Wenner and pole-pole), the apparent resistivity, and its relative error
// (the sigma of ln rhoa).
struct reading {
  double spacing;
  double rhoa;
  double error;
  double second = 0;
  placement where() const { return {spacing, second}; }
  // The apparent chargeability (a fraction: 1000 mV/V is 1) and its
  // absolute error, where the data carry chargeability (data_file's
  // chargeability); 0 otherwise.
  double ma = 0;
  double ma_error = 0;
  // A reading of any array: its own four electrodes along the line, relative
  // to its station (B or N may be remote, inf).  Where given, they and not
  // the array's spacings place it; spacing then holds its reach (see
  // electrodes_reach), a depth scale for starts and limits, and second 0.
  std::optional<electrodes> at = std::nullopt;
};

// The electrodes the general model takes for a reading of the array: its own
// where it carries them, else general_geometry's.
electrodes electrodes_of(array_kind a, const reading& r);
// Whether the array's 70-point ideal path serves the reading.
inline bool ideal_reading(array_kind a, const reading& r) { return !r.at && is_ideal(a, r.where()); }
// Readings that all carry their own electrodes (a sounding or survey of
// mixed arrays) are of no one array: an array asked for on purpose (given)
// would say nothing of them and is refused, with field "array".
status array_for_readings(const std::vector<reading>& readings, array_kind a, bool given);
// A depth scale for electrodes given by position, as AB/2 is for
// Schlumberger: half the span of the electrodes on the line, or the whole
// span where one is remote.
double electrodes_reach(const electrodes& e);

// The absolute error of an apparent chargeability that gives none: 1 mV/V.
inline constexpr double default_ip_error = 0.001;

// How a data file's chargeability columns are read.
struct chargeability_reading {
  double fallback_error = default_ip_error;  // absolute, a fraction, for readings without ma_err
  // Integral chargeability in ms over the instrument's window, proportional
  // to m: the ms that make 1 mV/V (--ms-per-mv).  0: a column in ms is refused.
  double ms_per_mv = 0;
};

// ---- The data file -------------------------------------------------------

// One reading a line: AB/2, rhoa and an optional relative error, separated by
// blanks, tabs, commas or semicolons (with semicolons a decimal comma too).
// '#' starts a comment.  A first line of words names the columns when each is
// one of ab2 (or a), mn2 (or n), rhoa and err (or error), in any order, and is
// passed over otherwise; columns, when given, name them instead.  Names are
// taken as files spell them: AB/2 (m), MN/2, App. Res. (Ohm m), rho_a, Rhoa,
// err (%) (a percent sign: the errors are in percent), and "-" passes a
// column over.  In place of rhoa a file may give dV and I (columns dv, i)
// and K: rhoa = K dV / I, with K from the array's geometry where no column
// gives it.  Three unnamed columns that look like AB/2, MN/2 and rhoa are
// refused, naming the columns' remedy.  Columns phase and phase_err
// (mrad) may stand beside them (see data_file).  A UTF-8
// byte-order mark is passed over; in a line of blank- or tab-separated fields
// a comma between digits is a decimal comma.  A failure names its line; a
// fault in columns has line 0 and field "columns".
//
// Named columns may carry the apparent chargeability: ma (or m,
// chargeability, ip) in mV/V, above -1000 and below 1000, and optionally
// ma_err, its absolute error in mV/V (positive; ip.fallback_error where
// none).  A unit of ms, ma (ms), is integral chargeability, divided by
// ip.ms_per_mv and refused without it; a unit other than mV/V or ms is
// refused.  The readings then hold them as fractions.
struct data_file {
  std::vector<reading> readings;
  std::vector<std::size_t> lines;    // each reading's line in the file, from 1
  std::vector<std::string> columns;  // as the header line or columns named them; empty: the plain order
  bool errors = false;               // some reading's error is the file's own, not the fallback
  // Induced polarisation in frequency, at the frequency the caller gives:
  // each reading's phase in mrad (-1000 arg rho_a*, any sign) from a column
  // phase (or phi), and its absolute error in mrad, positive, from
  // phase_err (or phase_error).  Each empty where the file has no such
  // column; phase_err needs phase.
  std::vector<double> phase = {}, phase_error = {};
  bool chargeability = false;        // the readings carry ma and ma_error
};
expected<data_file> parse_data(std::string_view text, double fallback_error,
                               const std::vector<std::string>& columns = {},
                               array_kind array = array_kind::schlumberger,
                               const chargeability_reading& ip = {});

// Repeated readings (one spacing at one MN/2) as one: the mean of ln rhoa,
// and as the error their scatter (the standard deviation of ln rhoa), but
// never less than the mean stated error over the square root of their count.
// The result is in order of MN/2, then spacing.
std::vector<reading> average_repeats(const std::vector<reading>& readings);

// What a careful interpreter is told of data that read well but look amiss,
// a sentence each: errors given in percent, columns named for another array.
std::vector<std::string> data_warnings(const data_file& d, array_kind a);

// Every reading usable for the array: its placement, and rhoa and the error
// positive and finite.  A failure is of kind reading, its line the
// reading's number, from 1 (file_line finds its line of the file).
status validate(array_kind a, const std::vector<reading>& readings);

// The line of its file that a reading's failure stands on: lines[i - 1] for a
// failure about reading i (from 1), as validate and the entry points number
// them; nothing for a failure of another kind or past the lines.
std::optional<std::size_t> file_line(const error& e, const std::vector<std::size_t>& lines);

// ---- Constraints ---------------------------------------------------------

// What is known of one parameter; all of it optional.
struct parameter_constraint {
  std::optional<double> fixed;
  std::optional<double> low, high;  // bounds, both or neither
  std::optional<double> start;
};

// Parameters are named rho1 .. rhoN (N the layer count, the basement last)
// and h1 .. h(N-1).
struct named_constraint {
  std::string name;
  parameter_constraint constraint;
};

struct invert_options {
  int layers = 0;                    // counting the basement; 0: try 1 .. max_auto_layers, choose by BIC
  bool smooth = false;               // Occam's smooth model instead
  int smooth_layers = default_smooth_layers;
  std::vector<named_constraint> constraints;     // fixed values, bounds, starts
  int max_evaluations = default_max_evaluations;  // passes of the forward model per start
  array_kind array = array_kind::schlumberger;
  bool segment_shift = false;        // one static shift per MN/2 segment but the reference
  std::optional<double> reference_mn2;  // the reference segment's MN/2; none: the shortest
  std::function<void(double)> progress;  // called with the fraction done, 0 to 1, as the work goes
  // Asked, where progress is reported and at least every 0.1 s of work,
  // whether to stop: once it says true the call returns a failure of kind
  // cancelled.  It may be asked from the threads the work runs on.
  std::function<bool()> cancelled;
  // The equivalence ranges: each parameter's range over the models of the
  // fitted layer count whose chi2 is within this much of the best (0: the
  // default, the chi-square quantile at default_equivalence_level for the
  // free parameters, times the noise scale squared); none: not computed.
  std::optional<double> equivalence;
  // Steps a chain of the sampler that cross-checks those ranges (0: none).
  int equivalence_samples = default_equivalence_samples;
  // Steps a chain of a short run of the posterior sampler (vescurve/sampler.h)
  // whose best models of each layer count join the starting models, so that
  // the fit is never worse than the best of them (0: none).
  int sampled_starts = 0;
};

// A layer count as every face takes it: 1 to max_layers (0 stands for the
// automatic count, which faces spell "auto").
status check_layers(double layers);

// An inversion asked for as JSON, as the page does:
//   {"layers": 3 or "auto", "smooth": false, "array": "wenner", "segment_shift": false,
//    "fix": {"h1": 5}, "bounds": {"rho2": [20, 40]}, "start": {"rho1": 100},
//    "max_evaluations": 400, "error": 0.03, "columns": "ab2,mn2,rhoa"}
// every member optional.  error and columns are the data file's.
struct invert_request {
  invert_options options;
  double default_error = vescurve::default_error;
  std::vector<std::string> columns;
};
expected<invert_request> request_from_json(std::string_view json);

// ---- The result ----------------------------------------------------------

struct interval {
  double low, high;
};

// Whether the data determine a quantity: its 68% interval finite and within
// a factor of resolved_ratio from end to end (about 3 either way).
inline constexpr double resolved_ratio = 10;
bool resolved(interval i);

struct layer_estimate {
  double rho;
  interval rho_i;
  double thk = 0;  // layers above the basement only
  interval thk_i{0, 0};
  double depth;    // to the top of the layer
  interval depth_i;
  double s = 0, t = 0;  // conductance h / rho and transverse resistance h rho
  interval s_i{0, 0}, t_i{0, 0};
  bool fixed_rho = false, fixed_thk = false;
  // The limits the fit held a free resistivity or thickness within; {0, 0}
  // where it had none (fixed, or an interface given by its depth).
  interval rho_limits{0, 0}, thk_limits{0, 0};
};

// A segment's static shift: its readings are the model's curve times factor.
struct segment_shift_estimate {
  double mn2;
  double factor;
  interval factor_i;
  std::size_t readings;
  interval factor_limits{1 / max_shift, max_shift};
};

struct candidate {
  int layers;
  double chi2;
  double bic;
  bool fitted;  // false when there were too few readings for it
};

// A parameter's range over the equivalent models: those of the same layer
// count whose chi2 is within dchi2 of the best, found by fixing the parameter
// step by step away from its best value and fitting the others (its profile
// misfit).  open_low / open_high: the range reaches the parameter's limit.
struct equivalence_range {
  std::string name;  // rho1, h1 (z1 where the depth was constrained)
  double value = 0;  // the best fit's
  interval range{};
  bool open_low = false, open_high = false;
  // The cross-check: the parameter's range over the models of a sampler's
  // ensemble (of the same layer count, within dchi2 of the best); none where
  // no sampled model was within it.
  std::optional<interval> sampled;
};

// How the sampler's ensemble bears out the ranges: the models it kept within
// dchi2 of the best fit, and the least chi2 it saw or reached from its
// chains' best models by the fit's solver; deeper: that is below the fit's by
// more than a hundredth of dchi2 (and 0.001), so the optimiser stopped in a
// minimum that is not the deepest.  Not run where constraints make the sampler's models another
// set, or the fit lies outside the sampler's prior (reason says which).
struct equivalence_check {
  bool run = false;
  std::string reason;
  std::size_t models = 0;
  double best_chi2 = 0;
  bool deeper = false;
};

// Why a fit stopped.  The first six are converged: the misfit or the model
// settled to the solver's tolerances, or no further progress is possible.
enum class stop_status {
  misfit_settled,            // the misfit's relative decrease fell below the tolerance
  model_settled,             // the model's relative change fell below the tolerance
  misfit_and_model_settled,  // both
  gradient_vanished,         // the residuals are orthogonal to the Jacobian's columns
  precision_limit,           // a tolerance below what double precision resolves
  no_better_step,            // no damped step decreased the misfit further (a profile)
  evaluation_cap,            // the cap on the forward model's evaluations was reached
  iteration_cap,             // the cap on iterations was reached (a profile)
  not_finite,                // the misfit is not a finite number
  not_started,               // the solver could not start
};

// The status's words, as a result's reason gives them.
constexpr const char* words(stop_status s) {
  switch (s) {
    case stop_status::misfit_settled: return "the misfit stopped decreasing";
    case stop_status::model_settled: return "the model stopped changing";
    case stop_status::misfit_and_model_settled: return "the misfit and the model stopped changing";
    case stop_status::gradient_vanished: return "the gradient vanished";
    case stop_status::precision_limit: return "no further progress is possible at double precision";
    case stop_status::no_better_step: return "no step decreased the misfit further";
    case stop_status::evaluation_cap: return "the cap on evaluations was reached";
    case stop_status::iteration_cap: return "the iteration limit was reached";
    case stop_status::not_finite: return "the misfit is not finite";
    case stop_status::not_started: return "the solver could not start";
  }
  return "";
}

constexpr bool converged(stop_status s) { return s <= stop_status::no_better_step; }

// ---- How deep the data see ------------------------------------------------

// The depth of investigation, after Christiansen and Auken (2012): the fitted
// earth cut into thin layers, log-spaced from a tenth of the shortest reach
// to a hundred times the longest (each fitted interface on one of their
// boundaries), each reading's sensitivity to each thin layer's ln rho, |d ln
// rhoa / d ln rho| over the reading's error, summed over the readings; over
// each thin layer's thickness a sensitivity per unit depth, whose integral
// from the bottom up is the cumulated sensitivity (dipole-dipole and
// pole-pole: signed_sensitivity's measure).  likely: the depth where
// that reaches the array's likely threshold, above which a resistivity below
// twice or half as large changes the fit's chi2 by about 1 or more;
// possible: where it reaches the possible threshold, above which a contrast
// of ten still shows.  The thresholds are calibrated on synthetic soundings
// of each array (tools/doi_calibration.cpp); 0 where the data see nothing
// at that level.
struct depth_of_investigation {
  double likely = 0, possible = 0;
};
struct doi_thresholds {
  double likely, possible;
};
// Dipole-dipole's sensitivities change sign with depth, which a sum of
// their sizes overstates, and pole-pole's fall off slowly (as the spacing
// over the depth), so that the many short spacings' small sensitivities add
// up: these two arrays take a signed measure instead.  Each reading's
// sensitivity to scaling the resistivity of everything below a depth (the
// sum of the thin layers' below it, with their signs) over its error, the
// readings' together as the root of their sum of squares: a resistivity
// below that depth f times as large changes chi2 by about (S ln f)^2, and
// the likely threshold lies near 1 / ln 2, the possible near 1 / ln 10.
constexpr bool signed_sensitivity(array_kind a) {
  return a == array_kind::dipole_dipole || a == array_kind::pole_pole;
}
// Schlumberger's, Wenner's and pole-dipole's (a sum of sizes), then the
// signed measure's.
inline constexpr doi_thresholds sounding_doi_thresholds{1.9, 0.75};
inline constexpr doi_thresholds dipole_dipole_doi_thresholds{1.51, 0.61};
inline constexpr doi_thresholds pole_pole_doi_thresholds{1.35, 0.373};
constexpr doi_thresholds thresholds_of(array_kind a) {
  return a == array_kind::dipole_dipole ? dipole_dipole_doi_thresholds
         : a == array_kind::pole_pole   ? pole_pole_doi_thresholds
                                        : sounding_doi_thresholds;
}

// The cumulated sensitivity at the thin layers' boundaries: cumulated[k] is
// the sensitivity of everything below depth[k] (depth[0] = 0: the whole
// earth's; the last: the basement below the thin layers).
struct cumulated_sensitivity {
  std::vector<double> depth, cumulated;
};

// The depth at which the cumulated sensitivity falls to threshold, linear
// within a thin layer (a constant sensitivity per unit depth); 0 where the
// whole earth's is below it, the deepest boundary where the basement's
// reaches it.
double depth_at(const cumulated_sensitivity& c, double threshold);

struct inversion_result {
  std::vector<layer_estimate> layers;
  std::vector<float> rho, thk;     // the model as the forward model takes it
  double chi2 = 0;
  std::size_t n = 0;
  double rms_percent = 0;          // 100 sqrt(mean((ln rhoa_model - ln rhoa_data)^2))
  int iterations = 0;              // of the start that won
  stop_status stop = stop_status::not_started;
  bool converged = false;          // converged(stop)
  std::string reason;              // why it stopped: words(stop), and what the smooth model adds
  int starts = 0;                  // starting models tried
  std::vector<candidate> candidates;  // the layer counts tried (auto)
  double lambda = 0;               // the roughness weight (smooth)
  array_kind array = array_kind::schlumberger;
  bool general = false;            // the general model's curve, not the 70-point one
  std::vector<segment_shift_estimate> shifts;  // the shifted segments, by MN/2
  // The factor on the errors the fit estimated, sqrt(chi2 / (N - free
  // parameters)) (of the automatic count: the least over the counts), where
  // it exceeds 1 by more than chance allows (two standard deviations of
  // chi2 / dof); else 1.  Above 1 the errors were understated, and the
  // intervals, the equivalence threshold and the smooth model's target take
  // the errors times it (intervals_scaled).
  double noise_scale = 1;
  bool intervals_scaled = false;
  // What the fit chose in the user's stead and why, a sentence each: another
  // layer count than the least BIC's, a widened static shift.
  std::vector<std::string> notes;
  std::vector<std::string> at_limit;  // free parameters at a limit: rho2, h1, shift1 (the first shifted segment)
  std::vector<double> response;    // the fit at each reading, in the order given, segment shifts applied
  // The linearised covariance of the logarithms of the parameters (rho1..rhoN,
  // h1..h(N-1), then the shifts), row by row; a fixed parameter's row is zero.
  std::vector<double> covariance;
  double equivalence_dchi2 = 0;               // with equivalence asked for
  std::vector<equivalence_range> equivalence;  // each free parameter's
  equivalence_check equivalence_sampled;
  // How deep the data see, from the fitted model and the errors as the fit
  // took them (times noise_scale).
  depth_of_investigation doi;
};

// Checks the names and bounds of the options against a layer count.  A
// failure's field says which kind of constraint: "fix", "bound" or "start".
status check_constraints(const invert_options& o, int layers);

// A reading the array cannot take fails with kind reading and line its
// number, from 1; each face names it its own way (FILE:LINE, "reading N").
// Readings that carry chargeability (ma_error > 0) are refused: the joint
// fit (vescurve/joint.h) takes them.
expected<inversion_result> invert(const std::vector<reading>& data, const invert_options& o);

// ---- What the result gives ----------------------------------------------

// The fitted curve at any half-spacings, by the 70-point ideal-Schlumberger path.
std::vector<float> fitted_curve(const inversion_result& r, const std::vector<float>& ab2);

// The fitted model's apparent resistivity at readings of the result's array,
// by the path the inversion used, before any segment shift.
std::vector<double> fitted_values(const inversion_result& r, const std::vector<reading>& at);

// The cumulated sensitivity of the readings of an array (of every segment,
// whose static shifts leave it as it is) to an earth, each error times
// error_scale; a reading the array cannot take fails as invert's do.
expected<cumulated_sensitivity> sensitivity(array_kind a, const std::vector<reading>& readings, const earth& e,
                                            double error_scale = 1);
// Both depths from it, at the two thresholds.
depth_of_investigation investigation_depths(const cumulated_sensitivity& c, doi_thresholds t = sounding_doi_thresholds);

// The result as JSON: layers (resistivity, its interval, and above the
// basement thickness, its interval, depth, conductance, transverse
// resistance), chi2, n, rms_percent, iterations, converged and more.
std::string to_json(const inversion_result& r);

// ---- One verdict on each quantity ----------------------------------------

// What the report and the JSON say of a quantity, one verdict each, the first
// that holds: held fixed; at its limit (the value is the limit's, not a fit);
// its equivalence range, where ranges were asked for and its own does not
// reach both of its limits; resolved (its 68% interval within a factor of
// resolved_ratio); else not resolved, and its interval, which then reaches
// past what the data say and may reach past the fit's limits, is no verdict.
enum class verdict { fixed, at_limit, range, resolved, not_resolved };

// The verdict's words, as the JSON gives them.
constexpr const char* words(verdict v) {
  switch (v) {
    case verdict::fixed: return "fixed";
    case verdict::at_limit: return "at limit";
    case verdict::range: return "range";
    case verdict::resolved: return "resolved";
    case verdict::not_resolved: return "not resolved";
  }
  return "";
}

enum class quantity { resistivity, thickness, depth, conductance, transverse_resistance };

// The verdict on a quantity of layer k (from 0; the basement has no
// thickness, conductance or transverse resistance, and the first layer's
// depth is fixed at 0), and the range over the equivalent models it may rest
// on: a parameter's own (rho2, h1, z1), and for a quantity derived from them
// (a deeper depth, S, T) the outer bounds its parts' ranges give, which are
// its verdict only where its 68% interval is wider.
verdict verdict_of(const inversion_result& r, std::size_t k, quantity q);
std::optional<equivalence_range> range_of(const inversion_result& r, std::size_t k, quantity q);
// The verdict on the static shift of r.shifts[k].
verdict shift_verdict(const inversion_result& r, std::size_t k);

// The table for people: each layer's quantities with their verdicts, the
// misfit, how the search ended, and the layer counts tried.
std::string human_report(const inversion_result& r);

}  // namespace vescurve
