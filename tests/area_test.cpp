// The triangulation of the stations and the areal inversion: the
// triangulation is Delaunay (no point inside a triangle's circumcircle) and
// covers the points' hull, refuses what has none, and the ties over it
// bring a grid's interfaces closer to the truth than the stations alone.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vescurve/area.h"
#include "vescurve/arrays.h"

namespace {

using namespace vescurve;

double cross(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// The convex hull's area, by the monotone chain.
double hull_area(std::vector<std::pair<double, double>> p) {
  std::sort(p.begin(), p.end());
  std::vector<std::pair<double, double>> h(2 * p.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2].first, h[k - 2].second, h[k - 1].first, h[k - 1].second, p[i].first, p[i].second) <= 0) --k;
    h[k++] = p[i];
  }
  for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(h[k - 2].first, h[k - 2].second, h[k - 1].first, h[k - 1].second, p[i].first, p[i].second) <= 0) --k;
    h[k++] = p[i];
  }
  double a = 0;
  for (std::size_t i = 0; i + 1 < k; ++i) a += h[i].first * h[i + 1].second - h[i + 1].first * h[i].second;
  return a / 2;
}

std::uint32_t next(std::uint32_t& s) { return s = s * 1664525u + 1013904223u; }

TEST(Delaunay, EmptyCirclesOverTheHull) {
  struct points {
    const char* name;
    std::vector<double> x, y;
  };
  std::vector<points> sets;
  {
    points g{"40 x 25 grid at 12.7 m", {}, {}};
    for (int j = 0; j < 25; ++j)
      for (int i = 0; i < 40; ++i) g.x.push_back(500000.3 + 12.7 * i), g.y.push_back(6100000.1 + 12.7 * j);
    sets.push_back(g);
  }
  {
    points r{"300 scattered", {}, {}};
    std::uint32_t s = 7;
    for (int i = 0; i < 300; ++i) r.x.push_back(next(s) / 4294967296.0 * 870.1), r.y.push_back(next(s) / 4294967296.0 * 310.7);
    sets.push_back(r);
  }
  sets.push_back({"a triangle", {0, 1, 0}, {0, 0, 1}});
  sets.push_back({"a square", {0, 1, 0, 1}, {0, 0, 1, 1}});
  for (const auto& set : sets) {
    SCOPED_TRACE(set.name);
    const auto t = delaunay(set.x, set.y);
    ASSERT_TRUE(t) << t.failure().what;
    double area = 0;
    for (const auto& c : t->triangles) {
      // About its first corner, where the circle's centre can be computed.
      const double ox = set.x[c[0]], oy = set.y[c[0]];
      const double ax = 0, ay = 0, bx = set.x[c[1]] - ox, by = set.y[c[1]] - oy, cx = set.x[c[2]] - ox, cy = set.y[c[2]] - oy;
      const double a2 = cross(ax, ay, bx, by, cx, cy);
      ASSERT_GT(a2, 0);
      area += a2 / 2;
      // No point strictly inside the circumcircle, but for rounding.
      const double d = 2 * a2;
      const double ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) + (cx * cx + cy * cy) * (ay - by)) / d;
      const double uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) + (cx * cx + cy * cy) * (bx - ax)) / d;
      const double r = std::hypot(ax - ux, ay - uy);
      for (std::size_t i = 0; i < set.x.size(); ++i) EXPECT_GE(std::hypot(set.x[i] - ox - ux, set.y[i] - oy - uy), r * (1 - 1e-9));
    }
    std::vector<std::pair<double, double>> p;
    for (std::size_t i = 0; i < set.x.size(); ++i) p.emplace_back(set.x[i], set.y[i]);
    EXPECT_NEAR(area, hull_area(p), 1e-9 * hull_area(p));
    // Euler: a triangulation of V points, h of them on the hull's boundary,
    // has 3V - 3 - h edges; every point has one.
    std::vector<int> degree(set.x.size());
    for (const auto& e : t->edges) ++degree[e[0]], ++degree[e[1]];
    EXPECT_EQ(std::count(degree.begin(), degree.end(), 0), 0);
  }
  // The grid's counts, from Euler with its 126 points on the boundary.
  const auto g = delaunay(sets[0].x, sets[0].y);
  EXPECT_EQ(g->edges.size(), 3u * 1000 - 3 - 126);
  EXPECT_EQ(g->triangles.size(), 2u * 1000 - 2 - 126);
}

TEST(Delaunay, RefusesWhatHasNoTriangle) {
  const double nan = std::nan("");
  const struct {
    std::vector<double> x, y;
    const char* says;
  } cases[] = {
      {{0, 1}, {0, 1}, "at least 3 points"},
      {{0, 1, 2, 3}, {0, 2, 4, 6.000000000000001}, "one line"},
      {{0, 1, 2}, {5, 5, 5}, "one line"},
      {{0, 1, 0, 1}, {0, 0, 1, 0}, "points 1 and 3 lie at one place"},
      {{0, 1, nan}, {0, 0, 1}, "point 2 is not finite"},
      {{0, 1, 0}, {0, 0, HUGE_VAL}, "point 2 is not finite"},
  };
  for (const auto& c : cases) {
    const auto t = delaunay(c.x, c.y);
    ASSERT_FALSE(t) << c.says;
    EXPECT_NE(t.failure().what.find(c.says), std::string::npos) << t.failure().what;
  }
}

// A grid of 3-layer soundings over a second interface that deepens across
// it, with 3% noise.
survey grid_survey(int nx, int ny) {
  survey s;
  std::uint32_t seed = 11;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      station st;
      st.name = "S";
      st.name += std::to_string(i);
      st.name += '_';
      st.name += std::to_string(j);
      st.x = 25.0 * i;
      st.y = 25.0 * j;
      st.has_y = true;
      const double rho[] = {80, 15, 300};
      const double thk[] = {3, 8 + 0.6 * i + 0.4 * j};
      for (double ab2 = 1; ab2 < 301; ab2 *= 1.4677992676220695) {
        const double clean = apparent_resistivity_filter(rho, thk, schlumberger(ab2, ab2 / 10));
        const double u = (next(seed) / 4294967296.0 + next(seed) / 4294967296.0 + next(seed) / 4294967296.0 - 1.5) * 2;
        st.readings.push_back({ab2, clean * (1 + 0.03 * u), 0.03, ab2 / 10});
        st.lines.push_back(st.readings.size());
      }
      s.stations.push_back(st);
    }
  return s;
}

double rms_depth_error(const area_result& r, int ny) {
  double sum = 0;
  for (std::size_t k = 0; k < r.fit.stations.size(); ++k) {
    const auto i = static_cast<double>(k / static_cast<std::size_t>(ny)), j = static_cast<double>(k % static_cast<std::size_t>(ny));
    const double truth = 3 + 8 + 0.6 * i + 0.4 * j;
    const double e = std::log(r.fit.stations[k].fit.layers[2].depth / truth);
    sum += e * e;
  }
  return std::sqrt(sum / static_cast<double>(r.fit.stations.size()));
}

TEST(Area, TiesOverTheTriangulationBringTheDepthsCloser) {
  const survey s = grid_survey(6, 5);
  profile_options o;
  o.layers = 3;
  o.lateral = 0;
  const auto alone = invert_area(s, o);
  ASSERT_TRUE(alone) << alone.failure().what;
  o.lateral = default_lateral;
  const auto tied = invert_area(s, o);
  ASSERT_TRUE(tied) << tied->fit.reason;
  EXPECT_EQ(tied->mesh.edges.size(), 3u * 30 - 3 - 18);
  const double e0 = rms_depth_error(*alone, 5), e1 = rms_depth_error(*tied, 5);
  std::printf("RMS depth error: %.1f%% alone, %.1f%% tied\n", 100 * e0, 100 * e1);
  EXPECT_LT(e1, 0.7 * e0);
  EXPECT_LT(tied->fit.chi2 / static_cast<double>(tied->fit.n), 1.3);
  EXPECT_TRUE(tied->fit.converged) << tied->fit.reason;
  for (const auto& st : tied->fit.stations) {
    const auto& d = st.fit.layers[2].depth_i;
    EXPECT_TRUE(d.low < st.fit.layers[2].depth && st.fit.layers[2].depth < d.high) << st.name;
  }
  // Alone, each station is its own sounding; the same input, the same bits.
  invert_options one;
  one.layers = 3;
  EXPECT_EQ(to_json(*invert(s.stations[7].readings, one)), to_json(alone->fit.stations[7].fit));
  EXPECT_EQ(to_json(*tied), to_json(*invert_area(s, o)));
  const std::string geo = area_geojson(*tied);
  EXPECT_NE(geo.find("\"LineString\""), std::string::npos);
  std::size_t lines = 0;
  for (std::size_t at = geo.find("LineString"); at != std::string::npos; at = geo.find("LineString", at + 1)) ++lines;
  EXPECT_EQ(lines, 69u);
}

TEST(Area, RefusesWhatIsNoArea) {
  survey s = grid_survey(3, 2);
  profile_options o;
  survey no_y = s;
  no_y.stations[4].has_y = false;
  survey twice = s;
  twice.stations[5].x = twice.stations[1].x;
  twice.stations[5].y = twice.stations[1].y;
  survey line = grid_survey(4, 1);
  const struct {
    const survey* s;
    const char* says;
  } cases[] = {
      {&no_y, "station 'S2_0' has no y"},
      {&twice, "stations 'S0_1' and 'S2_1' lie at one place"},
      {&line, "one line: invert them with --profile"},
  };
  for (const auto& c : cases) {
    const auto r = invert_area(*c.s, o);
    ASSERT_FALSE(r) << c.says;
    EXPECT_NE(r.failure().what.find(c.says), std::string::npos) << r.failure().what;
  }
}

// A hand-made area over a square 0..100 of 3 x 3 stations: two layers, the
// interface at 10 exp(0.01 (x + y)) (linear in its logarithm, which the map
// interpolates, so exact between stations), the depth of investigation 40
// but at the corner (100, 100), where it is 20.
area_result square_area() {
  area_result r;
  std::vector<double> x, y;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      station_result st;
      st.name = "S" + std::to_string(3 * j + i);
      st.x = 50.0 * i;
      st.y = 50.0 * j;
      const double z = 10 * std::exp(0.01 * (st.x + st.y));
      layer_estimate top{}, bottom{};
      top.rho = 100, top.rho_i = {80, 125}, top.thk = z, top.depth = 0, top.depth_i = {0, 0};
      top.s = z / 100, top.s_i = {top.s / 1.5, top.s * 1.5};
      bottom.rho = 10, bottom.rho_i = {5, HUGE_VAL}, bottom.depth = z, bottom.depth_i = {z / 1.1, z * 1.1};
      st.fit.layers = {top, bottom};
      st.investigation = st.fit.doi.likely = i == 2 && j == 2 ? 20 : 40;
      x.push_back(st.x), y.push_back(st.y);
      r.fit.stations.push_back(st);
    }
  r.fit.layers = 2;
  r.mesh = *delaunay(x, y);
  return r;
}

TEST(AreaMap, InterpolatesOverTheTrianglesAndHonoursTheDepthOfInvestigation) {
  const area_result r = square_area();
  const auto m = map_of(r, {map_kind::depth, 0, 1}, 101);
  ASSERT_TRUE(m) << m.failure().what;
  EXPECT_EQ(m->nx, 101u);
  EXPECT_EQ(m->ny, 101u);
  EXPECT_DOUBLE_EQ(m->step, 1.0);
  std::size_t drawn = 0, blank = 0;
  for (std::size_t j = 0; j < m->ny; ++j)
    for (std::size_t i = 0; i < m->nx; ++i) {
      const double x = static_cast<double>(i), y = static_cast<double>(j), truth = 10 * std::exp(0.01 * (x + y));
      const double v = m->value[j * m->nx + i];
      if (std::isnan(v)) {
        // Deeper than the interpolated depth of investigation, alone.
        ++blank;
        EXPECT_GT(truth, 20) << i << ", " << j;
        continue;
      }
      ++drawn;
      EXPECT_NEAR(v, truth, 1e-9 * truth) << i << ", " << j;
      EXPECT_NEAR(m->spread[j * m->nx + i], std::log(1.1), 1e-12);
    }
  EXPECT_GT(blank, 100u);
  EXPECT_GT(drawn, 7000u);
  // Near (100, 100) the interface (at 73.9) lies below the DOI of 20 to 40.
  EXPECT_TRUE(std::isnan(m->value.back()));
  EXPECT_FALSE(m->stations[8].seen);
  EXPECT_EQ(std::count_if(m->stations.begin(), m->stations.end(), [](const map_value& v) { return v.seen; }), 6);
  // The outline: the square's corners and edges' midpoints, counter-clockwise, closed.
  ASSERT_EQ(m->outline.size(), 9u);
  EXPECT_EQ(m->outline.front(), m->outline.back());
  double twice_area = 0;
  for (std::size_t k = 0; k + 1 < m->outline.size(); ++k)
    twice_area += m->outline[k][0] * m->outline[k + 1][1] - m->outline[k + 1][0] * m->outline[k][1];
  EXPECT_DOUBLE_EQ(twice_area, 2 * 100.0 * 100.0);
}

TEST(AreaMap, EachQuantityAtTheStations) {
  const area_result r = square_area();
  const struct {
    map_quantity q;
    double value, at;  // at station 0 (0, 0): the interface at 10
    double spread;     // ln sqrt(high / low)
  } cases[] = {
      {{map_kind::resistivity, 5, 0}, 100, 5, std::log(1.25)},
      {{map_kind::resistivity, 10, 0}, 10, 10, HUGE_VAL},  // at the interface: the layer below it
      {{map_kind::depth, 0, 1}, 10, 10, std::log(1.1)},
      {{map_kind::conductance, 0, 1}, 0.1, 10, std::log(1.5)},
  };
  for (const auto& c : cases) {
    const auto m = map_of(r, c.q, 3);
    ASSERT_TRUE(m) << m.failure().what;
    SCOPED_TRACE(map_title(c.q, "m"));
    EXPECT_DOUBLE_EQ(m->stations[0].value, c.value);
    EXPECT_DOUBLE_EQ(m->stations[0].at, c.at);
    EXPECT_TRUE(m->stations[0].seen);
    // The grid's nodes are the stations here: the value, and its spread.
    EXPECT_NEAR(m->value[0], c.value, 1e-15 * c.value);
    if (std::isinf(c.spread)) EXPECT_EQ(m->spread[0], HUGE_VAL);
    else EXPECT_NEAR(m->spread[0], c.spread, 1e-12);
  }
}

TEST(AreaMap, ReadsAndRefusesWhatToMap) {
  const struct {
    const char* text;
    map_kind kind;
    double depth;
    int layer;
  } good[] = {{"rho@12.5", map_kind::resistivity, 12.5, 0}, {"rho@1e-3", map_kind::resistivity, 1e-3, 0},
              {"depth@2", map_kind::depth, 0, 2}, {"conductance@1", map_kind::conductance, 0, 1}};
  for (const auto& g : good) {
    const auto q = parse_map_quantity(g.text);
    ASSERT_TRUE(q) << g.text << ": " << q.failure().what;
    EXPECT_EQ(q->kind, g.kind);
    EXPECT_EQ(q->depth, g.depth);
    EXPECT_EQ(q->layer, g.layer);
  }
  const struct {
    const char* text;
    const char* says;
  } bad[] = {
      {"rho", "takes a depth Z"},        {"rho@", "takes a depth Z"},   {"rho@-3", "takes a depth Z"},
      {"rho@inf", "takes a depth Z"},    {"rho@nan", "takes a depth Z"}, {"rho@12,5", "takes a depth Z"},
      {"depth@0", "an interface K"},     {"depth@1.5", "an interface K"}, {"conductance@x", "a layer K"},
      {"resistivity@3", "a map is rho@Z"}, {"", "a map is rho@Z"},
  };
  for (const auto& b : bad) {
    const auto q = parse_map_quantity(b.text);
    ASSERT_FALSE(q) << b.text;
    EXPECT_NE(q.failure().what.find(b.says), std::string::npos) << q.failure().what;
  }
  const area_result r = square_area();
  const struct {
    map_quantity q;
    const char* says;
  } beyond[] = {
      {{map_kind::depth, 0, 2}, "depth@2: the models have 2 layers, interfaces 1 to 1"},
      {{map_kind::conductance, 0, 2}, "conductance@2: the models have 2 layers"},
  };
  for (const auto& b : beyond) {
    const auto m = map_of(r, b.q);
    ASSERT_FALSE(m) << b.says;
    EXPECT_NE(m.failure().what.find(b.says), std::string::npos) << m.failure().what;
  }
  area_result two = r;
  two.mesh.triangles.clear();
  EXPECT_FALSE(map_of(two, {map_kind::depth, 0, 1}));
}

// The example's buried channel (examples/channel-area.csv, made by
// tools/make_channel_area.py with 3% noise, seed 1): its basement lies
// 14 + 18 exp(-(d / 35)^2) m down at a distance d from the axis, which
// crosses the 20 m grid 30 degrees from y through (110, 90).  Tied, the
// map of the basement's depth places the axis within a station spacing on
// every row of stations, and the RMS depth error is at most 0.6 of the
// stations' alone (0.38 measured; tools/channel_goals).
TEST(AreaMap, TheChannelExampleMeetsItsGoals) {
  const auto s = read_survey(std::string(VESCURVE_EXAMPLES) + "/channel-area.csv", default_error);
  ASSERT_TRUE(s) << s.failure().what;
  const double tilt = std::tan(30 * std::acos(-1.0) / 180);
  const auto axis = [&](double y) { return 110 + (y - 90) * tilt; };
  const auto basement = [&](double x, double y) {
    const double d = (x - axis(y)) * std::cos(30 * std::acos(-1.0) / 180);
    return 14 + 18 * std::exp(-(d / 35) * (d / 35));
  };
  double rms[2];
  for (const double lateral : {default_lateral, 0.0}) {
    profile_options o;
    o.lateral = lateral;
    const auto r = invert_area(*s, o);
    ASSERT_TRUE(r) << r.failure().what;
    double sum = 0;
    for (const auto& st : r->fit.stations) sum += std::pow(std::log(st.fit.layers[2].depth / basement(st.x, st.y)), 2);
    rms[lateral == 0] = std::sqrt(sum / static_cast<double>(r->fit.stations.size()));
    if (lateral == 0) continue;
    const auto m = map_of(*r, {map_kind::depth, 0, 2});
    ASSERT_TRUE(m);
    for (int row = 0; row < 10; ++row) {
      const double y = 20.0 * row;
      const auto j = std::min(static_cast<std::size_t>(std::lround((y - m->y0) / m->step)), m->ny - 1);
      double deepest = 0, at = -1e9;
      for (std::size_t i = 0; i < m->nx; ++i)
        if (const double v = m->value[j * m->nx + i]; v > deepest) deepest = v, at = m->x0 + static_cast<double>(i) * m->step;
      EXPECT_LT(std::abs(at - axis(y)), 20) << "the row at y = " << y;
    }
  }
  std::printf("the channel's basement: RMS depth error %.1f%% tied, %.1f%% alone\n", 100 * rms[0], 100 * rms[1]);
  EXPECT_LT(rms[0], 0.6 * rms[1]);
}

}  // namespace
