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

}  // namespace
