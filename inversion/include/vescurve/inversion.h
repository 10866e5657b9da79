// vescurve inversion: the layered earth behind a measured sounding.
//
//   auto data = vescurve::parse_data(text, "site.txt");      // or read your own readings
//   vescurve::invert_options o;                            // o.layers = 0: choose 1..6 by BIC
//   vescurve::inversion_result r = vescurve::invert(data.readings, o);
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

namespace vescurve {

// One reading: the spacing, the apparent resistivity, its relative error (the
// sigma of ln rhoa), and the second spacing parameter.  For Schlumberger ab2 is
// AB/2 and mn2 is MN/2 (0: vanishing, the ideal array); for Wenner and
// pole-pole ab2 is a; for dipole-dipole and pole-dipole ab2 is a and mn2 is n.
struct reading {
  double ab2;
  double rhoa;
  double error;
  double mn2 = 0;
};

enum class array_kind { schlumberger, wenner, dipole_dipole, pole_dipole, pole_pole };
std::optional<array_kind> array_named(std::string_view name);  // "schlumberger", "wenner", "dipole-dipole", ...
const char* array_name(array_kind a);
electrodes geometry(array_kind a, const reading& r);
// What is wrong with a reading for the array, or empty.
std::string geometry_problem(array_kind a, const reading& r);

// ---- The data file -------------------------------------------------------

// One reading a line: AB/2, rhoa and an optional relative error, separated by
// blanks, tabs, commas or semicolons (with semicolons a decimal comma too).
// '#' starts a comment.  A first line of words names the columns when each is
// one of ab2 (or a), mn2 (or n), rhoa and err (or error), in any order, and is
// passed over otherwise; columns, when given, name them instead.
struct data_file {
  std::vector<reading> readings;
  std::size_t error_line = 0;  // 0: read; otherwise the line at fault
  std::string error;           // what is wrong, for "FILE:LINE: error"
};
data_file parse_data(std::string_view text, double default_error, const std::vector<std::string>& columns = {});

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
  int layers = 0;                    // counting the basement; 0: try 1 .. 6, choose by BIC
  bool smooth = false;               // Occam's smooth model instead
  int smooth_layers = 25;            // its layer count
  std::vector<named_constraint> constraints;     // --fix, --bound, --start
  int max_evaluations = 400;         // passes of the forward model per start
  array_kind array = array_kind::schlumberger;
  bool segment_shift = false;        // one static shift per MN/2 segment after the first
  std::function<void(double)> progress;  // called with the fraction done, 0 to 1, as the work goes
};

// ---- The result ----------------------------------------------------------

struct interval {
  double low, high;
};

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
};

// A segment's static shift: its readings are the model's curve times factor.
struct segment_shift_estimate {
  double mn2;
  double factor;
  interval factor_i;
  std::size_t readings;
};

struct candidate {
  int layers;
  double chi2;
  double bic;
  bool fitted;  // false when there were too few readings for it
};

struct inversion_result {
  bool ok = false;
  std::string error;               // why not, when not ok
  std::vector<layer_estimate> layers;
  std::vector<float> rho, thk;     // the model as the forward model takes it
  double chi2 = 0;
  std::size_t n = 0;
  double rms_percent = 0;          // 100 sqrt(mean((ln rhoa_model - ln rhoa_data)^2))
  int iterations = 0;              // of the start that won
  bool converged = false;
  std::string reason;              // why it stopped
  int starts = 0;                  // starting models tried
  std::vector<candidate> candidates;  // the layer counts tried (auto)
  double lambda = 0;               // the roughness weight (smooth)
  array_kind array = array_kind::schlumberger;
  bool general = false;            // the general model's curve, not the 70-point one
  std::vector<segment_shift_estimate> shifts;  // segments after the first, in the data's order
};

// Checks the names and bounds of the options against a layer count: empty, or
// the complaint ("--fix h3: the model has no such parameter").
std::string check_constraints(const invert_options& o, int layers);

inversion_result invert(const std::vector<reading>& data, const invert_options& o);

// The fitted curve at any half-spacings, by the 70-point ideal-Schlumberger path.
std::vector<float> fitted_curve(const inversion_result& r, const std::vector<float>& ab2);

// The fitted model's apparent resistivity at readings of the result's array,
// by the path the inversion used, before any segment shift.
std::vector<double> fitted_values(const inversion_result& r, const std::vector<reading>& at);

// The result as JSON: layers (resistivity, its interval, and above the
// basement thickness, its interval, depth, conductance, transverse
// resistance), chi2, n, rms_percent, iterations, converged and more.
std::string to_json(const inversion_result& r);

}  // namespace vescurve
