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
struct survey {
  std::vector<station> stations;
  std::vector<std::string> columns;  // the data columns the header named
  bool table = false;                // a station table: readings still to be read from each file
};
// The data columns are parse_data's, chargeability among them (read as ip
// says).
expected<survey> parse_survey(std::string_view text, double fallback_error,
                              array_kind array = array_kind::schlumberger, const chargeability_reading& ip = {});

// A survey file read and parsed, and a station table's data files read (each
// relative to the survey's folder).  A failure's what begins with the file at
// fault and its line: "survey.csv:12: ..." or "s1.dat:3: ...".
expected<survey> read_survey(const std::string& path, double fallback_error,
                             array_kind array = array_kind::schlumberger, const chargeability_reading& ip = {});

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
};
expected<survey> survey_from_columns(const survey_columns& c, double fallback_error,
                                     array_kind array = array_kind::schlumberger);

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
  std::function<void(double)> progress;  // the fraction done, 0 to 1
  std::function<bool()> cancelled;       // as invert_options's: true stops the work, a failure of kind cancelled
};

struct station_result {
  std::string name;
  double x = 0, y = 0, elevation = 0;
  bool has_y = false;
  double investigation = 0;  // the depth below the surface the data see: a quarter of the longest spacing's reach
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
//   {"layers": 3, "lateral": 5, "smooth": false, "array": "schlumberger", "segment_shift": false, "error": 0.03}
// every member optional; error is the survey's, for readings that give none.
struct profile_request {
  profile_options options;
  double default_error = vescurve::default_error;
};
expected<profile_request> profile_request_from_json(std::string_view json);

// A station with a reading the array cannot take fails with field
// "station" and line the reading's line.
expected<profile_result> invert_profile(const survey& s, const profile_options& o);

// The result as JSON: "stations" (name, x, y, elevation, layers as the
// layered result gives them, chi2, rms_percent), the profile's chi2, n, the
// lateral strength, layers, iterations, converged.
std::string to_json(const profile_result& r);

// The table for people: a line a station with its layers' rho and depths,
// its chi2, then the profile's misfit and the constraint.
std::string profile_report(const profile_result& r);

// One row a station and layer: station, x, y, elevation, layer, rho, its
// interval, top and bottom depth below the surface, thickness, chi2 (a
// basement's bottom and thickness empty).
std::string profile_csv(const profile_result& r);

// The stations as GeoJSON points (stations with x and y), each with its
// layers in "properties".
std::string profile_geojson(const profile_result& r);

}  // namespace vescurve
