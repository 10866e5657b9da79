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

}  // namespace vescurve
