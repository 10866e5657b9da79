// An area's result as JSON (the profile's, and the triangulation's edges)
// and as GeoJSON (the stations' points, and the edges as LineStrings).
#include <string>

#include "vescurve/area.h"
#include "vescurve/formats.h"

namespace vescurve {

namespace {

// "[x, y]" of a station.
void place(std::string& s, const station_result& st) {
  s += '[';
  append_json_number(s, st.x);
  s += ", ";
  append_json_number(s, st.y);
  s += ']';
}

}  // namespace

std::string to_json(const area_result& r) {
  std::string s = to_json(r.fit);  // {...}\n
  s.resize(s.size() - 2);
  s += ",\n \"edges\": [";
  for (std::size_t k = 0; k < r.mesh.edges.size(); ++k) {
    if (k) s += ", ";
    s += '[' + std::to_string(r.mesh.edges[k][0]) + ", " + std::to_string(r.mesh.edges[k][1]) + ']';
  }
  s += "]}\n";
  return s;
}

std::string area_geojson(const area_result& r) {
  std::string s = profile_geojson(r.fit);  // ...]}\n
  s.resize(s.size() - 3);
  bool first = r.fit.stations.empty();
  for (const auto& e : r.mesh.edges) {
    const station_result &a = r.fit.stations[e[0]], &b = r.fit.stations[e[1]];
    if (!first) s += ',';
    first = false;
    s += "\n {\"type\": \"Feature\", \"geometry\": {\"type\": \"LineString\", \"coordinates\": [";
    place(s, a);
    s += ", ";
    place(s, b);
    s += "]}, \"properties\": {\"from\": ";
    append_json_string(s, a.name);
    s += ", \"to\": ";
    append_json_string(s, b.name);
    s += "}}";
  }
  s += "]}\n";
  return s;
}

}  // namespace vescurve
