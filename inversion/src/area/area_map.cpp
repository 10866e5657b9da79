// An area's maps: a quantity of each station's model (the resistivity at a
// depth, the depth to an interface, a layer's conductance) with its 68%
// interval, interpolated over the triangles of the stations at the nodes
// of a regular grid, and blank where the quantity lies deeper than the data
// see.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "vescurve/area.h"
#include "vescurve/formats.h"

namespace vescurve {

namespace {

// Parses a request such as rho@10, titles it, and turns an area's fitted stations and mesh into a
// grid. map_of first reduces each station to a value, its interval and the depth it refers to,
// then goes through the triangles and blends their three corners at the nodes inside. Nodes start
// as NaN and stay so outside the triangles or where the blended depth passes the blended limit.
// Triangle corners index the fit's stations and the map's station values alike, so both keep one
// order.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The quantity at one station.
map_value value_at(const station_result& st, const map_quantity& q) {
  const auto& layers = st.fit.layers;
  map_value v;
  v.doi = st.investigation;
  switch (q.kind) {
    case map_kind::resistivity: {
      // Ends at the deepest layer whose top is no deeper than q.depth. With tops at 0, 5 and 20, a
      // depth of 5 gives k = 1: a depth exactly on an interface belongs to the layer below it.
      std::size_t k = 0;
      while (k + 1 < layers.size() && layers[k + 1].depth <= q.depth) ++k;
      v.value = layers[k].rho;
      v.range = layers[k].rho_i;
      v.at = q.depth;
      break;
    }
    case map_kind::depth: {
      // Interfaces count from 1 and layers from 0, so interface K is the top of layers[K]; K must
      // be below the layer count, which map_of checks first.
      const auto& l = layers[static_cast<std::size_t>(q.layer)];
      v.value = l.depth;
      v.range = l.depth_i;
      v.at = l.depth;
      break;
    }
    case map_kind::conductance: {
      const auto& l = layers[static_cast<std::size_t>(q.layer - 1)];
      v.value = l.s;
      v.range = l.s_i;
      // A conductance takes in the whole layer, so it counts as seen only if the layer's bottom
      // is.
      v.at = l.depth + l.thk;
      break;
    }
  }
  v.seen = v.at <= v.doi;
  return v;
}

// ln of the half-width factor of a 68% interval: ln sqrt(high / low).
double spread_of(const interval& i) {
  // The negated test catches a NaN low as well as zero or less, before the logarithm. A range of
  // 50 to 200 gives ln 2, a factor of 2 either way.
  if (!(i.low > 0) || !std::isfinite(i.high)) return std::numeric_limits<double>::infinity();
  return (std::log(i.high) - std::log(i.low)) / 2;
}

// The boundary of counter-clockwise triangles, counter-clockwise: the
// directed edges whose reverse no triangle has, followed from the lowest
// corner on them.
std::vector<std::size_t> boundary(const triangulation& t) {
  // Neighbouring triangles with the same turning sense run along their shared side in opposite
  // directions, so an edge without its reverse lies on the rim.
  std::map<std::pair<std::size_t, std::size_t>, bool> directed;
  for (const auto& c : t.triangles)
    for (std::size_t k = 0; k < 3; ++k) directed[{c[k], c[(k + 1) % 3]}] = true;
  std::map<std::size_t, std::size_t> next;
  for (const auto& [e, yes] : directed)
    if (!directed.count({e.second, e.first})) next[e.first] = e.second;
  std::vector<std::size_t> ring;
  if (next.empty()) return ring;
  const std::size_t first = next.begin()->first;
  // The size bound ends the walk even if it never comes back to its first corner.
  for (std::size_t at = first; ring.size() <= next.size();) {
    ring.push_back(at);
    const auto it = next.find(at);
    if (it == next.end()) break;
    at = it->second;
    if (at == first) break;
  }
  // The first corner is repeated to close the ring: a lone triangle 0, 1, 2 gives 0, 1, 2, 0.
  ring.push_back(first);
  return ring;
}

}  // namespace

expected<map_quantity> parse_map_quantity(std::string_view text) {
  const auto at = text.find('@');
  const std::string_view name = text.substr(0, at);
  // Without an '@' the name is the whole text and rest is empty, which both number branches
  // refuse.
  const std::string_view rest = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
  std::string quoted(1, '\'');
  quoted += shown(text, 40);
  quoted += '\'';
  map_quantity q;
  if (name == "rho") {
    q.kind = map_kind::resistivity;
    const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), q.depth);
    // The end pointer must reach the end of the text, so 10m is refused; from_chars also reads inf
    // and nan, hence the finiteness test.
    if (rest.empty() || r.ec != std::errc() || r.ptr != rest.data() + rest.size() || !std::isfinite(q.depth) || !(q.depth > 0))
      return fault(quoted + ": rho@Z takes a depth Z, a positive number");
    return q;
  }
  if (name == "depth" || name == "conductance") {
    q.kind = name == "depth" ? map_kind::depth : map_kind::conductance;
    const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), q.layer);
    if (rest.empty() || r.ec != std::errc() || r.ptr != rest.data() + rest.size() || q.layer < 1)
      return fault(quoted + ": " + std::string(name) + "@K takes " +
                   (name == "depth" ? "an interface" : "a layer") + " K, a whole number from 1");
    return q;
  }
  return fault(quoted + ": a map is rho@Z (the resistivity at depth Z), depth@K (the depth to interface K) or "
               "conductance@K (the conductance of layer K)");
}

std::string map_title(const map_quantity& q, std::string_view units) {
  switch (q.kind) {
    case map_kind::resistivity: return "resistivity at " + shortest(q.depth) + " " + std::string(units);
    case map_kind::depth: return "depth to interface " + std::to_string(q.layer);
    case map_kind::conductance: return "conductance of layer " + std::to_string(q.layer);
  }
  return {};
}

expected<area_map> map_of(const area_result& r, const map_quantity& q, std::size_t cells) {
  if (r.mesh.triangles.empty()) return fault("a map needs three stations or more, not on one line");
  if (cells < 2 || cells > 2000) return fault("a map takes 2 to 2000 cells along its longer side");
  const auto nl = static_cast<int>(r.fit.layers);
  if (q.kind == map_kind::depth && q.layer >= nl)
    return fault("depth@" + std::to_string(q.layer) + ": the models have " + std::to_string(nl) + " layers, interfaces 1 to " +
                 std::to_string(nl - 1));
  if (q.kind == map_kind::conductance && q.layer >= nl)
    return fault("conductance@" + std::to_string(q.layer) + ": the models have " + std::to_string(nl) +
                 " layers, the basement's conductance unbounded; layers 1 to " + std::to_string(nl - 1));
  if (q.kind == map_kind::resistivity && !(q.depth > 0 && std::isfinite(q.depth)))
    return fault("rho@Z takes a depth Z, a positive number");
  area_map m;
  m.quantity = q;
  const auto& st = r.fit.stations;
  for (const auto& s : st) m.stations.push_back(value_at(s, q));
  double x_lo = st[0].x, x_hi = x_lo, y_lo = st[0].y, y_hi = y_lo;
  for (const auto& s : st) x_lo = std::min(x_lo, s.x), x_hi = std::max(x_hi, s.x), y_lo = std::min(y_lo, s.y), y_hi = std::max(y_hi, s.y);
  m.x0 = x_lo;
  m.y0 = y_lo;
  // The longer side gets cells nodes, thus cells - 1 steps. For 300 by 150 and 4 cells the step is
  // 100, with nx = 4 and ny = 2.
  m.step = std::max(x_hi - x_lo, y_hi - y_lo) / static_cast<double>(cells - 1);
  m.nx = static_cast<std::size_t>(std::floor((x_hi - x_lo) / m.step)) + 1;
  m.ny = static_cast<std::size_t>(std::floor((y_hi - y_lo) / m.step)) + 1;
  m.value.assign(m.nx * m.ny, nan);
  m.spread.assign(m.nx * m.ny, nan);
  std::vector<char> done(m.nx * m.ny, 0);
  for (const auto& c : r.mesh.triangles) {
    const station_result &a = st[c[0]], &b = st[c[1]], &e = st[c[2]];
    const map_value &va = m.stations[c[0]], &vb = m.stations[c[1]], &ve = m.stations[c[2]];
    const double d = (b.y - e.y) * (a.x - e.x) + (e.x - b.x) * (a.y - e.y);
    // The first grid index at or past lo; the small tolerance keeps a node that rounding puts just
    // short of a corner, and the floor of 0 keeps the cast to an unsigned index valid.
    const auto node = [&](double lo, double origin) { return std::max(0.0, std::ceil((lo - origin) / m.step - 1e-9)); };
    const auto i0 = static_cast<std::size_t>(node(std::min({a.x, b.x, e.x}), m.x0));
    const auto j0 = static_cast<std::size_t>(node(std::min({a.y, b.y, e.y}), m.y0));
    const double i1 = std::floor((std::max({a.x, b.x, e.x}) - m.x0) / m.step + 1e-9);
    const double j1 = std::floor((std::max({a.y, b.y, e.y}) - m.y0) / m.step + 1e-9);
    for (std::size_t j = j0; static_cast<double>(j) <= j1 && j < m.ny; ++j)
      for (std::size_t i = i0; static_cast<double>(i) <= i1 && i < m.nx; ++i) {
        const std::size_t at = j * m.nx + i;
        if (done[at]) continue;
        const double px = m.x0 + static_cast<double>(i) * m.step, py = m.y0 + static_cast<double>(j) * m.step;
        // Barycentric weights: each is 1 at its own corner and 0 along the opposite side, and
        // together they sum to 1.
        double wa = ((b.y - e.y) * (px - e.x) + (e.x - b.x) * (py - e.y)) / d;
        double wb = ((e.y - a.y) * (px - e.x) + (a.x - e.x) * (py - e.y)) / d;
        double we = 1 - wa - wb;
        constexpr double edge = -1e-9;
        if (wa < edge || wb < edge || we < edge) continue;
        // Set before the depth test, so a node left blank is settled too and a neighbour sharing
        // the edge does not compute it again.
        done[at] = 1;
        // On an edge, the corner across it weighs nothing (an unbounded
        // interval there too).
        wa = std::max(wa, 0.0), wb = std::max(wb, 0.0), we = std::max(we, 0.0);
        // Clamping may have lifted the sum slightly above 1, so the weights are scaled back.
        const double sum = wa + wb + we;
        wa /= sum, wb /= sum, we /= sum;
        // Zero times an infinite spread would be NaN, so a weightless corner is skipped; one with
        // weight makes the node's spread infinite.
        const auto spread = [](double w, const map_value& v) { return w > 0 ? w * spread_of(v.range) : 0.0; };
        const double depth = wa * va.at + wb * vb.at + we * ve.at;
        const double doi = wa * va.doi + wb * vb.doi + we * ve.doi;
        // Compares blended depths, not the corners' seen flags, so a triangle with one unseen
        // corner can be partly filled. The negated form blanks NaN too.
        if (!(depth <= doi)) continue;
        // Blends logarithms: halfway between 10 and 1000 gives 100, not 505.
        m.value[at] = std::exp(wa * std::log(va.value) + wb * std::log(vb.value) + we * std::log(ve.value));
        m.spread[at] = spread(wa, va) + spread(wb, vb) + spread(we, ve);
      }
  }
  for (const std::size_t k : boundary(r.mesh)) m.outline.push_back({st[k].x, st[k].y});
  return m;
}

}  // namespace vescurve
