// vescurve profiles: many soundings along a line, inverted together with
// lateral constraints (laterally constrained inversion), and their section.
//
//   auto s = vescurve::parse_survey(text, vescurve::default_error);
//   vescurve::profile_options o;             // o.layers = 3, o.lateral = 5
//   auto r = vescurve::invert_profile(*s, o);
//
// Every station's model of the same layer count is solved at once: the data
// rows of all the stations and, between neighbours in x, rows that tie their
// ln rho and ln h, each of weight lateral over the neighbours' distance in
// mean spacings.  The normal equations are sparse and banded (Eigen's
// SimplicialLDLT), so the work grows as the stations.  lateral = 0 inverts
// each station alone, as invert() does.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vescurve/arrays.h"
#include "vescurve/error.h"
#include "vescurve/inversion.h"

namespace vescurve {

inline constexpr int default_profile_layers = 3;
inline constexpr double default_lateral = 5;     // a 20% change between neighbours weighs one sigma
inline constexpr double max_lateral = 1e6;
inline constexpr std::size_t max_stations = 5000;

// ---- The survey file ------------------------------------------------------

struct station {
  std::string name;
  double x = 0, y = 0, elevation = 0;
  bool has_y = false;
  std::vector<reading> readings;
  std::vector<std::size_t> lines;  // each reading's line in the survey (or its own file), from 1
  std::string file;                // the station's data file, in a station table (read_survey's: the path it read)
};

// A header line names the columns: station, x, and optionally y and
// elevation, then the data file's columns (ab2, mn2, rhoa, err or their
// spellings), in any order; or station, x, [y,] [elevation,] file, a station
// table naming a data file for each station (read by the caller, see
// survey_files).  One reading a line otherwise, the data file's separators,
// comments, decimal commas and byte-order mark taken alike.  Lines of one
// station may stand anywhere; its x (y, elevation) must agree on each.  The
// stations come back in order of x.  A failure names its line.
// What a multi-electrode line file gave a survey read from it: its format,
// its readings, those set aside (void, negative or zero apparent
// resistivity) and the stations left out for too few readings.
struct line_origin {
  std::string format;  // the reader's name: "res2dinv", "syscal", ...
  std::size_t readings = 0, void_readings = 0, negative = 0, zero = 0;
  std::size_t stations_left_out = 0;
};

struct survey {
  std::vector<station> stations;
  std::vector<std::string> columns;  // the data columns the header named
  bool table = false;                // a station table: readings still to be read from each file
  // Read from a line file: the array its readings are in, which the
  // inversion must take, and what the file gave.
  std::optional<array_kind> array;
  std::optional<line_origin> line;
};
// The data columns are parse_data's, chargeability among them (read as ip
// says).
expected<survey> parse_survey(std::string_view text, double fallback_error,
                              array_kind array = array_kind::schlumberger, const chargeability_reading& ip = {});

// A survey from a multi-electrode line file's bytes, in any format that
// vescurve/line.h reads (format names it, or is empty to recognise it): the
// void, negative and zero readings set aside and counted, each quadrupole
// at the station of its midpoint, stations of fewer than min_readings
// readings left out, every reading of one array's family, which the survey
// then names.  Each reading's line is its line in the file.
expected<survey> survey_from_line(std::string_view bytes, double fallback_error, std::string_view format = {},
                                  std::size_t min_readings = 1);
// The same from a line already read (vescurve/line.h's record).
struct line_data;
expected<survey> survey_from_line(const line_data& line, double fallback_error, std::size_t min_readings = 1);

// A survey file read and parsed, and a station table's data files read (each
// relative to the survey's folder); or a line file that an instrument or an
// exchange format wrote, recognised from its content and read as
// survey_from_line reads it, with min_readings (then array is not taken).  A failure's
// what begins with the file at fault and its line: "survey.csv:12: ..." or
// "s1.dat:3: ...".  A format (one of line_format_names) reads the file as
// that line file's format, as survey_from_line does, whatever it holds.
expected<survey> read_survey(const std::string& path, double fallback_error,
                             array_kind array = array_kind::schlumberger, std::size_t min_readings = 1,
                             const chargeability_reading& ip = {}, std::string_view format = {});

// A survey from columns, one value a reading, as a table holds them (a
// spreadsheet's, a data frame's): station names, x, AB/2 (or a) and rhoa,
// and where given each reading's relative error (else fallback_error),
// MN/2 (or n), y and elevation.  The stations are gathered as a survey
// file's are, and their readings checked: a failure naming a reading has
// kind reading and line its row, from 1.
struct survey_columns {
  std::vector<std::string> station;
  std::vector<double> x, ab2, rhoa;
  std::optional<std::vector<double>> err, mn2, y, elevation;
  // Where given, each reading's apparent chargeability in mV/V (above -1000
  // and below 1000) and its absolute error in mV/V (positive; else 1 mV/V),
  // as a data file's ma and ma_err columns give them.
  std::optional<std::vector<double>> ma, ma_err;
};
expected<survey> survey_from_columns(const survey_columns& c, double fallback_error,
                                     array_kind array = array_kind::schlumberger);

// ---- Constraints at stations ----------------------------------------------

// What is known at one station, a borehole's depth say: a parameter named as
// a sounding's are (rho1 .., h1 .., z1 .. the depths), fixed or bounded.  The
// joint inversion holds the station to it, and its neighbours gain through
// the lateral rows, which tie a parameter held at one station to the same
// parameter of the next.  A parameter both fixed and bounded at a station is
// fixed, its value within the bound.
struct station_constraint {
  std::string station;         // its name in the survey
  named_constraint parameter;  // fixed, or low and high; no start
  std::string file;            // the constraints file it was read from, and its line; empty: none
                               // (a record's name, "constraints[3]", with line 0)
  std::size_t line = 0;
};

// "S12:z2=14.5" (fixed) or, bounded, "S12:z2=13:16": the station's name up
// to the last colon before '=', then the parameter and its value or bounds.
// A failure has kind fix or bound.
expected<station_constraint> parse_station_constraint(std::string_view text, bool bounded);

// A constraints file: a header naming the columns station, parameter, value,
// lo and hi (in any order), then a constraint a row, either value (fixed) or
// lo and hi (bounded), the other cells blank.  Commas, semicolons (a comma
// then a decimal comma) or tabs separate; a byte-order mark, CR LF, '#'
// comments and blank lines are taken alike.  A failure names its line, and
// each constraint carries its line.
expected<std::vector<station_constraint>> parse_constraints(std::string_view text);

// One constraint from a row's cells (as a constraints file's, or a record
// Python gives): a station and a parameter, then either value (fixed) or lo
// and hi (bounded), each finite, the others none.  A failure has kind fix or
// bound (bound where only lo or hi is given) and the file's wording, no
// line.
expected<station_constraint> station_constraint_of(std::string station, std::string parameter,
                                                   std::optional<double> value, std::optional<double> lo,
                                                   std::optional<double> hi);

// The file read and parsed, each constraint carrying its file: a failure's
// what begins "FILE:LINE: ".
expected<std::vector<station_constraint>> read_constraints(const std::string& path);

struct profile_options;

// Every constraint checked against the survey and the options: its station
// in the survey, its parameter in a model of the profile's layer count, its
// bounds 0 < lo < hi, a fixed value within a bound given too, and for each
// station some order of depths that meets them all.  A failure has kind fix
// or bound, and its what begins with the constraint's file and line where
// it has one, then names the station ("station 'S12': z2: ...").
status check_station_constraints(const survey& s, const profile_options& o);

// ---- The profile inversion ----------------------------------------------

struct profile_options {
  int layers = default_profile_layers;  // counting the basement; every station's
  double lateral = default_lateral;     // 0: each station alone
  array_kind array = array_kind::schlumberger;
  bool segment_shift = false;
  // The smooth model instead: smooth_layers layers a station on one grid of
  // depths for all, rho alone free, tied to the layer above and below by a
  // vertical roughness weight (the largest whose fit reaches chi2 = N over
  // the profile) and to the neighbours' by the lateral strength.
  bool smooth = false;
  int smooth_layers = default_smooth_layers;
  int max_iterations = 50;
  std::vector<station_constraint> constraints;  // fixed and bounded parameters at stations
  std::function<void(double)> progress;  // the fraction done, 0 to 1
  std::function<bool()> cancelled;       // as invert_options's: true stops the work, a failure of kind cancelled
};

struct station_result {
  std::string name;
  double x = 0, y = 0, elevation = 0;
  bool has_y = false;
  double investigation = 0;  // the depth below the surface the data see: fit.doi.likely
  // The station's constraints as the fit held it to them, in the order
  // given: each fixed or bounded (a bound beside a fixed value left out).
  std::vector<named_constraint> held;
  inversion_result fit;  // the station's layers, intervals (from the joint covariance), chi2, response
};

struct profile_result {
  std::vector<station_result> stations;  // in order of x
  int layers = 0;
  double lateral = 0;
  bool smooth = false;
  double roughness_weight = 0;  // the smooth model's vertical weight
  double chi2 = 0;             // the data's, over every station
  double constraint_chi2 = 0;  // the lateral rows'
  std::size_t n = 0;           // readings
  int iterations = 0;
  bool converged = false;
  std::string reason;
};

// A profile inversion asked for as JSON, as the page does:
//   {"layers": 3, "lateral": 5, "smooth": false, "array": "schlumberger", "segment_shift": false, "error": 0.03,
//    "fix": {"S12": {"z2": 14.5}}, "bounds": {"S12": {"z2": [13, 16]}}, "constraints": "station,parameter,..."}
// every member optional; error is the survey's, for readings that give none,
// and constraints a constraints file's text (its constraints' file "constraints").
struct profile_request {
  profile_options options;
  double default_error = vescurve::default_error;
};
expected<profile_request> profile_request_from_json(std::string_view json);

// A station with a reading the array cannot take fails with field
// "station" and line the reading's line.
expected<profile_result> invert_profile(const survey& s, const profile_options& o);

// The options a survey is inverted with: a survey read from a line file
// sets the array its electrodes say, and refuses another one given on
// purpose (array_given), with field "array"; a survey whose readings all
// carry their own electrodes (mixed arrays) refuses any array given so.
expected<profile_options> options_for_survey(const survey& s, profile_options o, bool array_given);

// The fewest readings a station needs under o: one more than a layered
// model's free parameters, or 2 for the smooth model.  A survey read from a
// line file leaves out the stations of fewer.
std::size_t station_min_readings(const profile_options& o);

// The result as JSON: "stations" (name, x, y, elevation, layers as the
// layered result gives them, chi2, rms_percent), the profile's chi2, n, the
// lateral strength, layers, iterations, converged.
std::string to_json(const profile_result& r);

// The table for people: a line a station with its layers' rho and depths,
// its chi2, its likely depth of investigation and the parameters held at it
// ("z2 fixed at 14.5", "rho1 bounded 10 to 20"), then the profile's misfit
// and the constraint.
std::string profile_report(const profile_result& r);

// What a survey read from a line file took from it, in one line: "a syscal
// line of 412 readings, 3 void and 2 negative set aside: 17 stations of
// dipole-dipole readings"; empty for a survey file.
std::string line_summary(const survey& s);

// One row a station and layer: station, x, y, elevation, layer, rho, its
// interval, top and bottom depth below the surface, thickness, chi2 (a
// basement's bottom and thickness empty), the station's likely and possible
// depths of investigation, and held: the layer's parameters held at the
// station, "rho2 fixed", "z2 bounded" (z2 the depth to the layer's bottom),
// separated by "; ", empty where none.
std::string profile_csv(const profile_result& r);

// The stations as GeoJSON points (stations with x and y), each with its
// layers in "properties".
std::string profile_geojson(const profile_result& r);

}  // namespace vescurve
