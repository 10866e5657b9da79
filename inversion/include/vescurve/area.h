// vescurve areal surveys: soundings over an area, each tied to its natural
// neighbours in the plane (spatially constrained inversion).
//
//   auto s = vescurve::read_survey("grid.csv", vescurve::default_error);
//   vescurve::profile_options o;              // as a profile's: layers, lateral, smooth, constraints
//   auto r = vescurve::invert_area(*s, o);    // r->fit.stations, r->mesh.edges
//
// The neighbours are the edges of a Delaunay triangulation of the stations'
// (x, y); each edge ties the two stations' ln rho and ln h with weight
// lateral over the edge's length in mean edge lengths, and all the stations
// are solved at once, the normal equations sparse as a profile's are.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vescurve/error.h"
#include "vescurve/profile.h"

namespace vescurve {

// A triangulation of points: triangles counter-clockwise, and each edge once
// (a < b), in increasing order of (a, b).  The indices are the points'.
struct triangulation {
  std::vector<std::array<std::size_t, 3>> triangles;
  std::vector<std::array<std::size_t, 2>> edges;
};

// The Delaunay triangulation of (x[i], y[i]) (Bowyer-Watson).  Refused:
// fewer than 3 points, a value that is not finite, two points at one place
// (the message names both by index, from 0), and points on one line (no
// triangle; a profile then).  Points on one circle (a grid's squares) take
// one of the diagonals, always the same one.
expected<triangulation> delaunay(const std::vector<double>& x, const std::vector<double>& y);

struct area_result {
  profile_result fit;  // each station's model, as a profile's (in the survey's order)
  triangulation mesh;  // of the stations, indices into fit.stations
};

// The survey's stations inverted together, tied along the triangulation's
// edges.  Refused: a station without y (named), stations the triangulation
// refuses (named), and what invert_profile refuses.  lateral = 0 inverts
// each station alone.  Each station's intervals come from the joint
// covariance over it and the stations within two edges of it.
expected<area_result> invert_area(const survey& s, const profile_options& o);

// As to_json of the profile, and "edges": [[a, b], ...] (station indices).
std::string to_json(const area_result& r);

// The stations as GeoJSON points with their layers, and each edge of the
// triangulation as a LineString whose properties name its two stations.
std::string area_geojson(const area_result& r);

// ---- Maps ---------------------------------------------------------------

// What a map shows: the resistivity at a depth below the surface (rho@Z),
// the depth to an interface (depth@K, the bottom of layer K), or the
// conductance h / rho of a layer (conductance@K); K counts from 1.
enum class map_kind { resistivity, depth, conductance };
struct map_quantity {
  map_kind kind = map_kind::resistivity;
  double depth = 0;  // rho@Z's Z
  int layer = 0;     // depth@K's and conductance@K's K
};

// "rho@12.5", "depth@2", "conductance@1".  Refused: another name, a depth
// that is not a positive finite number, a K that is not a whole number
// from 1.
expected<map_quantity> parse_map_quantity(std::string_view text);

// Its words, for a title: "resistivity at 12.5 m", "depth to interface 2",
// "conductance of layer 1"; units is the lengths' unit.
std::string map_title(const map_quantity& q, std::string_view units);

// The quantity at one station: its value, its 68% interval, the depth it
// lies at (rho@Z: Z; depth@K: the interface's; conductance@K: the layer's
// bottom) and the station's likely depth of investigation; seen when that
// depth lies above it.
struct map_value {
  double value = 0;
  interval range{0, 0};
  double at = 0, doi = 0;
  bool seen = false;
};

// A map over the area: the quantity at each station, and interpolated
// linearly over each triangle of the triangulation (in ln of the value and
// of its interval's half-width factor, linearly in the depths) at the
// nodes of a regular grid, node (i, j) at (x0 + i step, y0 + j step) and
// stored at j nx + i.  A node outside the triangulation, or where the
// interpolated depth of the quantity lies below the interpolated depth of
// investigation, is NaN: no value is drawn below what the data see.
// spread is ln of the interval's half-width factor, sqrt(high / low)
// (0.1: about 10%); +inf where a corner's interval is unbounded.  outline
// is the triangulation's boundary, counter-clockwise, its first point
// repeated at the end.
struct area_map {
  map_quantity quantity;
  std::vector<map_value> stations;  // as area_result's fit.stations
  std::size_t nx = 0, ny = 0;
  double x0 = 0, y0 = 0, step = 0;
  std::vector<double> value, spread;
  std::vector<std::array<double, 2>> outline;
};

// The map of q over r, cells nodes along the longer side of the stations'
// extent (2 to 2000).  Refused: an interface or layer the models do not
// have (depth@K needs K below the layer count, conductance@K too), a
// result without triangles (fewer than 3 stations).
expected<area_map> map_of(const area_result& r, const map_quantity& q, std::size_t cells = 200);

}  // namespace vescurve
