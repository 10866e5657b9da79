// Multi-electrode line files: each reader on fixtures made from the formats'
// documentation, the traps of saved files, refusals by line, the geometric
// factor, and the writers read back.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vescurve/formats.h"
#include "vescurve/line.h"

namespace {

using namespace vescurve;

constexpr double pi = std::numbers::pi;
constexpr double remote = NAN;
// In a table of readings' apparent resistivities: one the reader computes
// (checked elsewhere), and a void reading (NaN in the record).
constexpr double computed = NAN, void_reading = INFINITY;

std::string fixture(const std::string& name) {
  auto t = read_file(std::string(VESCURVE_LINE_FIXTURES) + "/" + name, 1 << 20);
  EXPECT_TRUE(t.ok()) << name;
  return t.ok() ? *t : std::string();
}

// A reading as places along the line and its value: xA xB xM xN rhoa
// (NaN for a remote electrode).
struct seen {
  double a, b, m, n, rhoa;
};

double x_of(const line_data& d, std::optional<std::size_t> e) { return e ? d.electrodes[*e].x : NAN; }

bool same_or_both_nan(double p, double q) { return p == q || (std::isnan(p) && std::isnan(q)); }

const char* const fixtures[] = {"res2dinv-wenner.dat",    "res2dinv-dd-topo.dat",      "res2dinv-pd.dat",
                                "res2dinv-polepole.dat",  "res2dinv-ws-ip.dat",        "res2dinv-ga.dat",
                                "res2dinv-ga-resistance.dat", "bert-topo.ohm",         "bert-ip.dat",
                                "syscal-normal-only.csv", "syscal-bin.csv",            "syscal-ip-semicolon.csv",
                                "bert-reciprocal.ohm",    "abem-lund.ohm",             "sting-2d.stg",
                                "ohmpi-wenner.csv",       "das-1.data",                "prime-reciprocal.dat",
                                "ares-dd.2dm", "ares-ip.2dm", "lippmann-dd.tx0", "lippmann-wenner-comma.tx0", "electra-wenner.ele",
                                "sting-ip.stg", "prime-cables.dat"};

std::string format_of(const std::string& fixture_name) {
  if (fixture_name.substr(0, 5) == "das-1") return "das-1";
  return fixture_name.substr(0, 4) == "abem" ? "abem-lund" : fixture_name.substr(0, fixture_name.find('-'));
}

TEST(LineReaders, ReadEachFixtureAsItsDocumentationSays) {
  const struct {
    const char* file;
    const char* format;
    const char* array;
    std::size_t electrodes;
    std::vector<seen> readings;
    double tolerance;  // relative, for apparent resistivities the reader computes
  } rows[] = {
      {"res2dinv-wenner.dat", "res2dinv", "wenner", 9,
       {{0, 3, 1, 2, 102.5}, {1, 4, 2, 3, 99.25}, {2, 5, 3, 4, 101}, {0, 6, 2, 4, 110.4}, {1, 7, 3, 5, 108},
        {0, 9, 3, 6, 120.5}}, 0},
      // C2 at x, C1 at x + a, P1 at x + a + na, P2 at x + 2a + na.
      {"res2dinv-dd-topo.dat", "res2dinv", "dipole-dipole", 9,
       {{2, 0, 4, 6, 100.5}, {4, 2, 6, 8, 98}, {2, 0, 6, 8, 95.25}, {1, 0, 7, 8, 80}, {6, 4, 9, 11, 90}}, 0},
      // Mid-point x; n < 0 puts the dipole left of the pole.
      {"res2dinv-pd.dat", "res2dinv", "pole-dipole", 6,
       {{7, remote, 14, 21, 120.3}, {21, remote, 14, 7, 115.4}, {28, remote, 42, 56, 130}, {56, remote, 42, 28, 128.25}}, 0},
      {"res2dinv-polepole.dat", "res2dinv", "pole-pole", 3,
       {{0, remote, 1, remote, 50.5}, {1, remote, 2, remote, 51.2}, {0, remote, 2, remote, 49.75}}, 0},
      {"res2dinv-ws-ip.dat", "res2dinv", "wenner-schlumberger", 6,
       {{0, 3, 1, 2, 100}, {0, 5, 2, 3, 105}, {1, 4, 2, 3, 98.5}}, 0},
      // Three electrodes are C1, P1, P2; two are C1, P1.
      {"res2dinv-ga.dat", "res2dinv", "wenner-schlumberger", 8,
       {{0, 3, 1, 2, 35.2}, {1, 4, 2, 3, 36.1}, {0, 5, 2, 3, 37.9}, {-2, remote, -1, 0, 41.25}, {-2, remote, 0, remote, 40}},
       0},
      // Resistances: rhoa = K R, Wenner a = 2 (K = 4 pi) and a reversed dipole-dipole (K = -12 pi).
      {"res2dinv-ga-resistance.dat", "res2dinv", "general", 5,
       {{0, 6, 2, 4, 40 * pi}, {2, 8, 4, 6, 40 * pi}, {0, 2, 4, 6, -6 * pi}}, 1e-15},
      // K from straight-line distances over the slope.
      {"bert-topo.ohm", "bert", "", 6,
       {{0, 6, 2, 4, 165.07912617876053}, {2, 8, 4, 6, computed}, {4, 10, 6, 8, computed}, {0, 2, 4, 6, 34.125011756068496}},
       1e-13},
      {"bert-ip.dat", "bert", "", 4, {{0, 3, 1, 2, 10}, {3, 0, 2, 1, 10}, {0, remote, 1, remote, 5}}, 1e-15},
      // Rho as printed, with reversed pairs.
      {"syscal-normal-only.csv", "syscal", "", 7,
       {{0, 3, 1, 2, 102.3}, {1, 4, 2, 3, 99.8}, {2, 5, 3, 4, 101.25}, {0, 6, 2, 4, 110.4}}, 0},
      {"syscal-bin.csv", "syscal", "", 4, {{0, 3, 1, 2, 37.7}, {1, 2, 0, 3, 37.72}, {0, 1, 2, 3, 3.729}}, 0},
      // Positions relative to each block's station (0, then 8); rhoa = K R.
      {"abem-lund.ohm", "abem-lund", "", 10,
       {{-6, -2, 2, 6, 12 * pi}, {-2, 2, 6, 10, 6 * pi}, {-10, -6, 2, 6, 12 * pi}, {2, 6, -6, -2, 12 * pi},
        {2, 6, 10, 14, 18 * pi}, {6, 10, 14, 18, 7.2 * pi}, {-54, 70, 6, 10, computed}}, 1e-15},
      // Decimal commas; one electrode as A and M: no measurement.
      {"syscal-ip-semicolon.csv", "syscal", "", 5,
       {{0, 2.5, 5, 7.5, 45.5}, {2.5, 5, 7.5, 10, 48.75}, {0, 2.5, 0, 7.5, void_reading}}, 0},
      // Rho as printed, negative too, electrodes by place.
      {"sting-2d.stg", "sting", "", 6,
       {{0, 6, 2, 4, 40}, {2, 4, 0, 6, 40.0013}, {2, 0, 4, 6, -40}, {0, 6, 4, 2, 40}, {0, 2, 8, 10, 7.99}}, 0},
      // With IP (Latin-1 bytes in a user's name).
      {"sting-ip.stg", "sting", "", 6, {{0, 2, 4, 6, 40}, {2, 4, 6, 8, 42.5}, {0, 2, 6, 8, 38.25}, {4, 6, 8, 10, 45}}, 0},
      // Electrode k at k - 1 m; rhoa = K R: Wenner 2 pi, dipole-dipole -6 pi, 3 pi and -2 pi.
      {"ohmpi-wenner.csv", "ohmpi", "", 8,
       {{0, 3, 1, 2, 2 * pi * 15.91549}, {0, 1, 2, 3, -6 * pi * -5.30516}, {3, 7, 5, 6, 3 * pi * 10.6103},
        {2, 1, 0, 3, -2 * pi * 1.32629}}, 1e-14},
      // Both sets, the second the first's reciprocal; electrode 9 at 8 m by its number.
      {"prime-reciprocal.dat", "prime", "", 9,
       {{1, 0, 2, 3, 6 * pi * 5.305165}, {2, 1, 3, 4, 6 * pi * -1.326291}, {8, 2, 4, 5, -8 * pi * 0.530516},
        {2, 3, 1, 0, 6 * pi * 5.305201}, {3, 4, 2, 1, 6 * pi * -1.32625}, {4, 5, 8, 2, -8 * pi * 0.5306}}, 1e-14},
      // Electrode numbers from 0 at X-loc 10 m, 2 m apart, a "*1" or "*2"
      // suffix not moving them; no current, or AppRes 0 printed for a
      // negative U: void.
      {"ares-dd.2dm", "ares", "dipole-dipole", 11,
       {{12, 10, 14, 16, 100.512}, {14, 12, 16, 18, 98.25}, {10, 12, 14, 16, 101.75}, {14, 12, 18, 20, 95.125},
        {30, 32, 28, 26, void_reading}, {16, 14, 18, 20, void_reading}, {18, 16, 20, 22, 90.5}}, 0},
      {"ares-ip.2dm", "ares", "dipole-dipole", 9,
       {{0.5, 0, 1, 1.5, 55.25}, {1, 0.5, 1.5, 2, 57.5}, {0, 0.5, 5.5, 5, void_reading}, {1.5, 1, 2.5, 3, 60.125}}, 0},
      // A B M N by the electrode table; N between B and M (A.B.....N.M).
      {"lippmann-dd.tx0", "lippmann", "dipole-dipole", 8,
       {{0, 2, 6, 4, 120.35}, {2, 4, 8, 6, 118.7}, {4, 6, 10, 8, 125.05}, {0, 2, 8, 6, 131.4}, {6, 8, 12, 10, 115}}, 0},
      {"lippmann-wenner-comma.tx0", "lippmann", "wenner", 6,
       {{0, 1.5, 0.5, 1, 45.125}, {0.5, 2, 1, 1.5, 47.5}, {1, 2.5, 1.5, 2, 50.25}, {0.5, 1, 0, 1.5, 45.2}}, 0},
      // Each Wenner quadrupole and its reciprocal (MN outside AB).
      {"electra-wenner.ele", "electra", "", 6,
       {{0, 0.9, 0.3, 0.6, 33.6}, {0.3, 1.2, 0.6, 0.9, 35.1}, {0.3, 0.6, 0, 0.9, 33.72}, {0.6, 0.9, 0.3, 1.2, 35.05}}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const auto d = read_line(fixture(row.file));
    ASSERT_TRUE(d.ok()) << d.failure().line << ": " << d.failure().what;
    EXPECT_EQ(d->meta.format, row.format);
    EXPECT_EQ(d->meta.array, row.array);
    EXPECT_EQ(d->electrodes.size(), row.electrodes);
    ASSERT_EQ(d->readings.size(), row.readings.size());
    for (std::size_t k = 0; k < row.readings.size(); ++k) {
      const line_reading& r = d->readings[k];
      const seen& w = row.readings[k];
      SCOPED_TRACE(k);
      EXPECT_EQ(x_of(*d, r.a), w.a);
      EXPECT_TRUE(same_or_both_nan(x_of(*d, r.b), w.b)) << x_of(*d, r.b);
      EXPECT_EQ(x_of(*d, r.m), w.m);
      EXPECT_TRUE(same_or_both_nan(x_of(*d, r.n), w.n)) << x_of(*d, r.n);
      if (std::isnan(w.rhoa)) EXPECT_TRUE(std::isfinite(r.rhoa));
      else if (std::isinf(w.rhoa)) EXPECT_TRUE(std::isnan(r.rhoa));
      else if (row.tolerance == 0) EXPECT_EQ(r.rhoa, w.rhoa);
      else EXPECT_NEAR(r.rhoa, w.rhoa, row.tolerance * std::fabs(w.rhoa));
      EXPECT_GT(r.line, 0u);
    }
    // Electrodes in order along the line.
    for (std::size_t k = 1; k < d->electrodes.size(); ++k) EXPECT_LE(d->electrodes[k - 1].x, d->electrodes[k].x);
  }
}

TEST(LineReaders, KeepWhatTheFileSaysOfItself) {
  // The title's Latin-1 degree sign as UTF-8; lines of the readings.
  const auto w = read_line(fixture("res2dinv-wenner.dat"));
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w->meta.title, "Wenner line, 20\xC2\xB0 slope aside");
  EXPECT_EQ(w->meta.spacing, 1.0);
  EXPECT_EQ(w->readings.front().line, 7u);
  EXPECT_EQ(w->readings.back().line, 12u);
  EXPECT_FALSE(w->readings.front().resistance);
  EXPECT_FALSE(w->readings.front().ip);

  // The topography block gives the elevations, linear between its points and
  // the end point's beyond them.
  const auto t = read_line(fixture("res2dinv-dd-topo.dat"));
  ASSERT_TRUE(t.ok());
  const double x[] = {0, 1, 2, 4, 6, 7, 8, 9, 11}, z[] = {10, 10.25, 10.5, 11, 12, 12.25, 12.5, 12.25, 11.5};
  ASSERT_EQ(t->electrodes.size(), 9u);
  for (std::size_t k = 0; k < 9; ++k) {
    EXPECT_EQ(t->electrodes[k].x, x[k]);
    EXPECT_EQ(t->electrodes[k].z, z[k]) << x[k];
  }
  EXPECT_EQ(t->meta.spacing, 2.0);

  // The general array's z are elevations.
  const auto g = read_line(fixture("res2dinv-ga.dat"));
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(g->electrodes.front().z, 24.0);
  EXPECT_EQ(g->electrodes.back().z, 20.0);

  // Remote electrodes where the file places them.
  const auto p = read_line(fixture("res2dinv-polepole.dat"));
  ASSERT_TRUE(p.ok());
  ASSERT_TRUE(p->meta.remote_b && p->meta.remote_n);
  EXPECT_EQ(p->meta.remote_b->x, -25);
  EXPECT_EQ(p->meta.remote_b->y, 10);
  EXPECT_EQ(p->meta.remote_n->x, 60);

  // IP and its unit; resistances where the file gives them.
  const auto ws = read_line(fixture("res2dinv-ws-ip.dat"));
  ASSERT_TRUE(ws.ok());
  EXPECT_EQ(ws->meta.ip, ip_unit::mv_per_v);
  EXPECT_EQ(*ws->readings[1].ip, 6.25);
  const auto gr = read_line(fixture("res2dinv-ga-resistance.dat"));
  ASSERT_TRUE(gr.ok());
  EXPECT_EQ(gr->meta.ip, ip_unit::ms);
  EXPECT_EQ(*gr->readings[2].resistance, 0.5);
  EXPECT_EQ(*gr->readings[2].ip, 9.0);
  const auto b = read_line(fixture("bert-ip.dat"));
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b->meta.ip, ip_unit::mrad);  // ip without a unit
  EXPECT_EQ(*b->readings[0].ip, -3.25);
  EXPECT_EQ(*b->readings[0].resistance, 1.5915494309189535);
  // Two electrode columns are x and the elevation.
  const auto bt = read_line(fixture("bert-topo.ohm"));
  ASSERT_TRUE(bt.ok());
  EXPECT_EQ(bt->electrodes[2].x, 4);
  EXPECT_EQ(bt->electrodes[2].y, 0);
  EXPECT_EQ(bt->electrodes[2].z, 111.2);

  // Syscal: R = V / I in mV and mA, the deviation in percent (0: none), an
  // M column of zeros no IP, x y z where the file gives them.
  const auto sn = read_line(fixture("syscal-normal-only.csv"));
  ASSERT_TRUE(sn.ok());
  EXPECT_EQ(*sn->readings[0].resistance, 120.5 / 50.1);
  EXPECT_EQ(*sn->readings[0].error, 0.002);
  EXPECT_FALSE(sn->readings[2].error);
  EXPECT_EQ(sn->meta.ip, ip_unit::none);
  EXPECT_FALSE(sn->readings[0].ip);
  EXPECT_EQ(sn->readings[0].line, 2u);
  const auto sb = read_line(fixture("syscal-bin.csv"));
  ASSERT_TRUE(sb.ok());
  EXPECT_EQ(sb->electrodes[1].z, 10.1);
  EXPECT_EQ(*sb->readings[2].resistance, -3.3 / 50.0);
  EXPECT_EQ(*sb->readings[1].error, 0.005);
  const auto si = read_line(fixture("syscal-ip-semicolon.csv"));
  ASSERT_TRUE(si.ok());
  EXPECT_EQ(si->meta.ip, ip_unit::mv_per_v);
  EXPECT_EQ(*si->readings[1].ip, 11.5);
  EXPECT_FALSE(si->readings[0].error);  // Dev. Rho 0 throughout
  // Rho > 0 with VMN < 0: K is negative for A B M N in this order.
  EXPECT_LT(*si->readings[0].resistance, 0);
  EXPECT_GT(si->readings[0].rhoa, 0);

  // ABEM Lund: the take-out spacing, resistances, the variation in percent.
  const auto al = read_line(fixture("abem-lund.ohm"));
  ASSERT_TRUE(al.ok());
  EXPECT_EQ(al->meta.spacing, 4.0);
  EXPECT_EQ(*al->readings[1].resistance, -0.25);
  EXPECT_EQ(*al->readings[1].error, 0.015);
  EXPECT_FALSE(al->readings[0].error);
  EXPECT_EQ(al->readings[4].line, 18u);
}

TEST(LineReaders, KeepWhatEachInstrumentRecords) {
  // SuperSting: V/I as R, the error in tenths of a percent (0: none), the
  // places' z, the instrument's line as the title.
  const auto st = read_line(fixture("sting-2d.stg"));
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(st->meta.title.substr(0, 38), "Advanced Geosciences, Inc. SuperSting ");
  EXPECT_EQ(*st->readings[2].resistance, -1.06103);
  EXPECT_FALSE(st->readings[0].error);
  EXPECT_EQ(*st->readings[1].error, 0.003);
  EXPECT_EQ(st->electrodes[3].x, 6);
  EXPECT_EQ(st->electrodes[3].z, 0.25);
  EXPECT_EQ(st->readings[0].line, 5u);
  EXPECT_EQ(st->meta.ip, ip_unit::none);
  EXPECT_FALSE(st->meta.numbered);
  // Lengths in feet, rho in ohm ft: both in metres.
  std::string feet = fixture("sting-2d.stg");
  feet.replace(feet.find("Unit: meter"), 11, "Unit: feet");
  const auto ft = read_line(feet);
  ASSERT_TRUE(ft.ok()) << ft.failure().what;
  EXPECT_EQ(ft->meta.units, "ft");
  EXPECT_EQ(ft->electrodes[3].x, 6 * 0.3048);
  EXPECT_EQ(ft->readings[1].rhoa, 40.0013 * 0.3048);

  // SuperSting with IP: the total after the time slots' chargeabilities, in
  // ms; a record's own "IP: value" field; zeros throughout: none measured.
  const auto si = read_line(fixture("sting-ip.stg"));
  ASSERT_TRUE(si.ok()) << si.failure().line << ": " << si.failure().what;
  EXPECT_EQ(si->meta.ip, ip_unit::ms);
  const double totals[] = {6.30, 6.64, 6.12, 0};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(*si->readings[k].ip, totals[k]) << k;
  EXPECT_EQ(*si->readings[2].error, 0.009);
  std::string own = fixture("sting-ip.stg");
  own.replace(own.find("IP:,  1.60"), 10, "IP: 1.60");
  const auto so = read_line(own);
  ASSERT_TRUE(so.ok()) << so.failure().what;
  EXPECT_EQ(*so->readings[1].ip, 6.64);
  std::string one = fixture("sting-ip.stg");
  one.replace(one.find("IP:,  1.60"), one.find(",Cmd", one.find("IP:,  1.60")) - one.find("IP:,  1.60"), "IP:,2.5");
  const auto s1 = read_line(one);
  ASSERT_TRUE(s1.ok()) << s1.failure().what;
  EXPECT_EQ(*s1->readings[1].ip, 2.5);
  std::string zeros = fixture("sting-ip.stg");
  for (const char* t : {"6.30", "6.64", "6.12"}) zeros.replace(zeros.find(t), 4, "0.00");
  const auto sz = read_line(zeros);
  ASSERT_TRUE(sz.ok());
  EXPECT_EQ(sz->meta.ip, ip_unit::none);
  EXPECT_FALSE(sz->readings[0].ip);
  const auto json = line_json(*si);
  EXPECT_NE(json.find("\"ip\": 6.3, \"ip_unit\": \"ms\""), std::string::npos) << json.substr(0, 400);

  // PRIME cables numbered out of the line's order (1-8, 41, 42, 13-16,
  // 9-12, 43, 44, 17-20): the chain of dipoles places them, so that every
  // reading is the dipole-dipole (a = 1 and 2, n = 1 to 3) whose R the
  // file gives for 100 ohm m; electrodes 21 to 40, which no reading uses,
  // are left out.  Latin-1 in the title, CR LF and decimal commas.
  const auto pk = read_line(fixture("prime-cables.dat"));
  ASSERT_TRUE(pk.ok()) << pk.failure().line << ": " << pk.failure().what;
  EXPECT_EQ(pk->meta.title, "S\u00f6der\u00e5sen Line2_fwd a1-2 n1-3");
  ASSERT_EQ(pk->electrodes.size(), 24u);
  ASSERT_EQ(pk->readings.size(), 108u);
  for (const auto& r : pk->readings) {
    EXPECT_NEAR(r.rhoa, 100, 1e-4) << "line " << r.line;
    const double ab = std::fabs(x_of(*pk, r.a) - x_of(*pk, r.b)), mn = std::fabs(x_of(*pk, r.m) - x_of(*pk, r.n));
    EXPECT_EQ(ab, mn) << "line " << r.line;
  }
  // Across the cables: 8 41 | 42 13, and 12 43 | 44 17.
  const auto& across = pk->readings[7];
  EXPECT_EQ(x_of(*pk, across.a), 8);
  EXPECT_EQ(x_of(*pk, across.b), 7);
  EXPECT_EQ(x_of(*pk, across.n), 10);
  EXPECT_EQ(x_of(*pk, pk->readings[17].a), 18);
  EXPECT_EQ(x_of(*pk, pk->readings[17].n), 20);
  // A line numbered in its order, an electrode (7) left out, keeps its
  // numbers' places: electrode 8 at 7 m.
  std::string skipped = "# Prime: x\ncmd_file: \tt\ndata:\npt_line_number:\tpt_calc_res:\tpt_c1_no:\tpt_c2_no:\tpt_p1_no:"
                        "\tpt_p2_no:\n";
  std::size_t row = 0;
  for (std::size_t b = 1; b + 3 <= 12; ++b)
    for (std::size_t a = 1; a <= 2; ++a) {
      const std::size_t e[] = {b + a, b, b + 2 * a, b + 3 * a};
      bool uses_7 = false;
      for (const std::size_t x : e) uses_7 = uses_7 || x == 7 || x > 12;
      if (!uses_7)
        skipped += std::to_string(++row) + "\t1.5\t" + std::to_string(e[0]) + "\t" + std::to_string(e[1]) + "\t" +
                   std::to_string(e[2]) + "\t" + std::to_string(e[3]) + "\n";
    }
  const auto ps = read_line(skipped);
  ASSERT_TRUE(ps.ok()) << ps.failure().line << ": " << ps.failure().what;
  EXPECT_EQ(ps->electrodes.size(), 12u);
  EXPECT_EQ(ps->electrodes[7].x, 7);

  // OhmPi: r as R (not vmn / iab), |r_std| in percent (0: none), electrodes
  // numbered only: 1 m apart until the survey's spacing is given.
  auto op = read_line(fixture("ohmpi-wenner.csv"));
  ASSERT_TRUE(op.ok());
  EXPECT_EQ(*op->readings[0].resistance, 15.91549);
  EXPECT_EQ(*op->readings[1].error, 0.81 / 100);
  EXPECT_FALSE(op->readings[2].error);
  EXPECT_TRUE(op->meta.numbered);
  EXPECT_TRUE(op->meta.spacing_assumed);
  EXPECT_EQ(op->meta.spacing, 1.0);
  EXPECT_EQ(op->readings[3].line, 5u);
  ASSERT_TRUE(space_numbered_electrodes(*op, 0.75).ok());
  EXPECT_FALSE(op->meta.spacing_assumed);
  EXPECT_EQ(op->meta.spacing, 0.75);
  EXPECT_EQ(op->electrodes[7].x, 7 * 0.75);
  EXPECT_NEAR(op->readings[0].rhoa, 2 * pi * 0.75 * 15.91549, 1e-13);
  EXPECT_NEAR(op->readings[1].rhoa, 6 * pi * 0.75 * 5.30516, 1e-13);
  for (const double bad : {0.0, -1.0, double(NAN), double(INFINITY)}) {
    const auto s = space_numbered_electrodes(*op, bad);
    ASSERT_FALSE(s.ok()) << bad;
    EXPECT_EQ(s.failure().field, "spacing");
  }
  line_data placed = *st;
  const auto refused = space_numbered_electrodes(placed, 2);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.failure().what.find("gives its electrodes' places"), std::string::npos);
  // An empty or nan r: no measurement.
  const auto nan = read_line("time,a,b,m,n,r_[Ohm],r_std_[%]\nt,1,4,2,3,nan,0\nt,1,4,2,3,,0\n");
  ASSERT_TRUE(nan.ok()) << nan.failure().what;
  for (const auto& r : nan->readings) {
    EXPECT_TRUE(std::isnan(r.rhoa));
    EXPECT_FALSE(r.resistance);
  }

  // DAS-1: the table's places kept, a line along y at x = 7 m; the factor
  // from distances in the plane; Std of V/I as the error; the lines "out of
  // range" void.
  const auto da = read_line(fixture("das-1.data"));
  ASSERT_TRUE(da.ok());
  ASSERT_EQ(da->electrodes.size(), 10u);
  EXPECT_EQ(da->electrodes[0].x, 14);
  EXPECT_EQ(da->electrodes[0].y, 62);
  EXPECT_EQ(da->electrodes[8].y, 1.5);
  const line_reading& w = da->readings[0];
  const double y[] = {9, 4.5, 7.5, 6};
  const std::size_t e[] = {w.a, *w.b, w.m, *w.n};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(da->electrodes[e[k]].x, 7);
    EXPECT_EQ(da->electrodes[e[k]].y, y[k]);
  }
  EXPECT_NEAR(line_geometric_factor(*da, w), 2 * pi * 1.5, 1e-13);
  EXPECT_EQ(w.rhoa, 123.456);
  EXPECT_EQ(*w.resistance, 13.0991);
  EXPECT_EQ(*w.error, 0.026 / 13.0991);
  EXPECT_FALSE(da->readings[1].error);
  EXPECT_EQ(da->readings[2].rhoa, -4.5);
  EXPECT_TRUE(std::isnan(da->readings[3].rhoa));
  EXPECT_FALSE(da->readings[3].resistance);
  EXPECT_EQ(da->readings[3].line, 29u);
  EXPECT_EQ(da->readings[4].rhoa, 98.75);
  EXPECT_EQ(da->meta.ip, ip_unit::none);

  // PRIME: the error in tenths of a percent, the phase in degrees as mrad,
  // the command file as the title.
  const auto pr = read_line(fixture("prime-reciprocal.dat"));
  ASSERT_TRUE(pr.ok());
  EXPECT_EQ(pr->meta.title, "Test Line1_fwd a1 n1-2");
  EXPECT_EQ(pr->meta.ip, ip_unit::mrad);
  EXPECT_EQ(*pr->readings[0].error, 0.004);
  EXPECT_NEAR(*pr->readings[0].ip, 0.150 * pi / 180 * 1000, 1e-13);
  EXPECT_NEAR(*pr->readings[1].ip, -0.075 * pi / 180 * 1000, 1e-13);
  EXPECT_EQ(*pr->readings[5].resistance, 0.5306);
  EXPECT_EQ(pr->readings[3].line, 13u);
  EXPECT_TRUE(pr->meta.spacing_assumed);
  EXPECT_EQ(quality(*pr).reciprocal_pairs, 3u);
  // Decimal commas in the tab-separated rows read the same.
  std::string commas = fixture("prime-reciprocal.dat");
  for (std::size_t k = commas.find("\n1\t"); k < commas.size(); ++k)
    if (commas[k] == '.') commas[k] = ',';
  const auto pc = read_line(commas);
  ASSERT_TRUE(pc.ok()) << pc.failure().line << ": " << pc.failure().what;
  ASSERT_EQ(pc->readings.size(), 6u);
  EXPECT_EQ(*pc->readings[5].resistance, 0.5306);
  // A phase of zeros only: no IP.
  std::string no_phase = fixture("prime-reciprocal.dat");
  for (const char* p : {"0.150", "-0.075", "0.300", "0.152", "-0.074", "0.301"})
    no_phase.replace(no_phase.find(p), std::string(p).size(), "0.000");
  const auto np = read_line(no_phase);
  ASSERT_TRUE(np.ok());
  EXPECT_EQ(np->meta.ip, ip_unit::none);
  EXPECT_FALSE(np->readings[0].ip);
}

// The same file as a spreadsheet or another system saves it.
std::vector<std::pair<const char*, std::string>> saved_variants(const std::string& t) {
  std::string lf, crlf, cr;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r') continue;
    lf += t[i];
  }
  for (const char c : lf) {
    if (c == '\n') {
      crlf += "\r\n";
      cr += '\r';
    } else {
      crlf += c;
      cr += c;
    }
  }
  std::string bare = lf;
  while (!bare.empty() && bare.back() == '\n') bare.pop_back();
  const std::string bom = t.substr(0, 3) == "\xEF\xBB\xBF" ? t.substr(3) : "\xEF\xBB\xBF" + t;
  return {{"LF", lf}, {"CR LF", crlf}, {"CR", cr}, {"BOM or none", bom}, {"no last line feed", bare}};
}

void expect_same_readings(const line_data& p, const line_data& q, bool values_kept = true) {
  ASSERT_EQ(p.readings.size(), q.readings.size());
  const auto place = [](const line_data& d, std::optional<std::size_t> e) {
    return e ? std::array<double, 3>{d.electrodes[*e].x, d.electrodes[*e].y, d.electrodes[*e].z}
             : std::array<double, 3>{NAN, NAN, NAN};
  };
  const auto same_place = [](const std::array<double, 3>& u, const std::array<double, 3>& v) {
    for (int k = 0; k < 3; ++k)
      if (!same_or_both_nan(u[static_cast<std::size_t>(k)], v[static_cast<std::size_t>(k)])) return false;
    return true;
  };
  for (std::size_t k = 0; k < p.readings.size(); ++k) {
    const line_reading &r = p.readings[k], &s = q.readings[k];
    SCOPED_TRACE(k);
    EXPECT_TRUE(same_place(place(p, r.a), place(q, s.a)));
    EXPECT_TRUE(same_place(place(p, r.b), place(q, s.b)));
    EXPECT_TRUE(same_place(place(p, r.m), place(q, s.m)));
    EXPECT_TRUE(same_place(place(p, r.n), place(q, s.n)));
    EXPECT_TRUE(same_or_both_nan(r.rhoa, s.rhoa)) << r.rhoa << " " << s.rhoa;
    EXPECT_EQ(r.ip, s.ip);
    if (values_kept) {
      EXPECT_EQ(r.resistance, s.resistance);
      EXPECT_EQ(r.error, s.error);
    }
  }
}

TEST(LineReaders, ReadFilesAsSystemsSaveThem) {
  for (const char* name : fixtures) {
    SCOPED_TRACE(name);
    const std::string t = fixture(name);
    const auto want = read_line(t);
    ASSERT_TRUE(want.ok());
    for (const auto& [how, text] : saved_variants(t)) {
      SCOPED_TRACE(how);
      const auto got = read_line(text);
      ASSERT_TRUE(got.ok()) << got.failure().line << ": " << got.failure().what;
      expect_same_readings(*want, *got);
    }
  }
  // A Syscal export with tabs, or with semicolons and decimal commas.
  const std::string syscal = fixture("syscal-normal-only.csv");
  const auto want = read_line(syscal);
  ASSERT_TRUE(want.ok());
  std::string tabs = syscal, semicolons = syscal;
  for (char& c : tabs)
    if (c == ',') c = '\t';
  const std::size_t body = semicolons.find('\n');
  for (std::size_t k = 0; k < semicolons.size(); ++k) {
    char& c = semicolons[k];
    if (c == ',') c = ';';
    else if (c == '.' && k > body) c = ',';
  }
  for (const auto& text : {tabs, semicolons}) {
    const auto got = read_line(text);
    ASSERT_TRUE(got.ok()) << got.failure().line << ": " << got.failure().what << "\n" << text;
    expect_same_readings(*want, *got);
  }
  // Line ends mixed within one file (CR, LF, CR LF, LF CR): each CR or LF
  // ends a line, a CR LF pair once, as a refusal's line number shows.
  const auto mixed = read_line("2\r0 0\n1 0\r\n1\r\n#a b m n rhoa\n\r1 0 2 0 x\r\n");
  ASSERT_FALSE(mixed.ok());
  EXPECT_EQ(mixed.failure().line, 7u) << mixed.failure().what;
  const auto mixed_good = read_line("2\r0 0\n1 0\r\n1\r\n#a b m n rhoa\n\r1 0 2 0 12.5\r");
  ASSERT_TRUE(mixed_good.ok()) << mixed_good.failure().what;
  EXPECT_EQ(mixed_good->readings[0].line, 7u);
  EXPECT_EQ(mixed_good->readings[0].rhoa, 12.5);
  // A decimal comma in the unified format's blank-separated numbers.
  const auto comma = read_line("2\n0 0\n1,5 0\n1\n#a b m n rhoa\n1 0 2 0 12,25\n");
  ASSERT_TRUE(comma.ok()) << comma.failure().what;
  EXPECT_EQ(comma->electrodes[1].x, 1.5);
  EXPECT_EQ(comma->readings[0].rhoa, 12.25);
}

TEST(LineReaders, RecogniseTheFormatFromTheContent) {
  for (const char* name : fixtures) {
    const auto f = recognise_line_format(fixture(name));
    ASSERT_TRUE(f.has_value()) << name;
    EXPECT_EQ(*f, format_of(name)) << name;
  }
  // The formats that say what they are in their first lines.
  const struct {
    const char* head;
    const char* format;
  } rows[] = {
      {"Advanced Geosciences, Inc. SuperSting R8/IP\nFirmware\nRecords: 712\nUnit: meter\n", "sting"},
      {"Time: 10:00\nDate: 28/10/2019\nMeasured data:\nC1[el]\tC2[el]\n", "ares"},
      {"* Data file > x.tx0\n* Electrode [  1] x y z (m) = 0 0 0\n", "lippmann"},
      {"# Original file\nline.electra\n", "electra"},
      {"time,a,b,m,n,injection_duration_[ms],vmn_[mV]\n", "ohmpi"},
      {"! Data File written by ERTLab DACQ\n#elec_start\n", "das-1"},
      {"# Prime: BGS\ncmd_file: \tx\ndata:\npt_line_number:\tpt_calc_res:\n", "prime"},
  };
  for (const auto& r : rows) {
    const auto f = recognise_line_format(r.head);
    ASSERT_TRUE(f.has_value()) << r.format;
    EXPECT_EQ(*f, r.format);
  }
  // Each fixture read as any other format is refused, by a line it has.
  for (const char* name : fixtures) {
    const std::string t = fixture(name);
    std::size_t lines = 1;
    for (const char c : t) lines += c == '\n';
    for (const auto other : line_format_names()) {
      if (other == format_of(name)) continue;
      const auto d = read_line(t, other);
      ASSERT_FALSE(d.ok()) << name << " as " << other;
      EXPECT_LE(d.failure().line, lines) << name << " as " << other;
    }
  }
  // A title or a comment is the user's text, and may name an instrument.
  EXPECT_EQ(recognise_line_format("SuperSting line 3, GeoTest cable, from x.electra\n1\n1\n1\n0\n0\n0 1 100\n"),
            "res2dinv");
  EXPECT_EQ(recognise_line_format("2 # Electrodes of the SuperSting, * Electrode [ as GeoTest has it\n0 0\n1 0\n0\n"), "bert");
  // A named format overrides the content: a unified-format file is no Res2DInv file.
  const auto forced = read_line(fixture("bert-ip.dat"), "res2dinv");
  EXPECT_FALSE(forced.ok());
  const auto named = read_line(fixture("bert-ip.dat"), "bert");
  EXPECT_TRUE(named.ok());
  const auto unknown = read_line(fixture("bert-ip.dat"), "csv");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.failure().kind, fault_kind::option);
  EXPECT_EQ(unknown.failure().what,
            "unknown format 'csv' (one of res2dinv, bert, abem-lund, sting, syscal, ares, lippmann, electra, ohmpi, "
            "das-1, prime)");
}

// A text refused, as format (empty: recognised), at the line, saying what
// says says up to its " ...".
void expect_refused(const std::string& text, const char* format, std::size_t line, const std::string& says) {
  const auto d = read_line(text, format);
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.failure().line, line) << d.failure().what;
  const std::string prefix = says.substr(0, says.find(" ..."));
  EXPECT_NE(d.failure().what.find(prefix), std::string::npos) << d.failure().what;
}

TEST(LineReaders, RefuseBrokenFilesByLine) {
  const std::string wenner = "t\n1\n1\n2\n0\n0\n0 1 100\n1 1 101\n0\n";
  const std::string ga = "t\n1\n11\n0\nType of measurement\n0\n1\n1\n0\n4 0 0 3 0 1 0 2 0 100\n0\n";
  const std::string bert = "3\n0 0\n1 0\n2 0\n1\n#a b m n rhoa\n1 0 2 3 10\n";
  const std::string sting = "Advanced Geosciences, Inc. SuperSting\nFirmware\nRecords: 2\nUnit: meter\n";
  const std::string record = "1,U,20191002,09:21:13,3.2,0,500,40,X0,0,0,0,3,0,0,1,0,0,2,0,0\n";
  const std::string ohmpi = "time,a,b,m,n,r_[Ohm],r_std_[%]\n";
  const std::string das1 = "! Data File written by ERTLab DACQ\n#elec_start\n009,01 +0 +0 +0 +0 1\n009,02 +0 +1.5 +0 +0 2\n"
                           "009,03 +0 +3 +0 +0 3\n009,04 +0 +4.5 +0 +0 4\n#elec_end\n#data_start\n";
  const std::string das1_row = "1 009,01 009,04 009,02 009,03 +10 +1 +0 +1 +0 +100 +1000 20150501_115434 CH 01 GN 1 +240\n";
  const std::string prime = "# Prime: x\ncmd_file: \tt\ndata:\npt_line_number:\tpt_calc_res:\tpt_calc_res_error:\tpt_c1_no:"
                            "\tpt_c2_no:\tpt_p1_no:\tpt_p2_no:\n";
  const struct {
    std::string text;
    const char* format;
    std::size_t line;
    const char* says;
  } rows[] = {
      {"", "", 0, "an empty file"},
      {" \r\n\t\n", "", 0, "an empty file"},
      {"hello\nworld\n", "", 1, "not a line file of any format read here (res2dinv, bert, abem-lund"},
      {"t\n1\n1\n2\n0\n0\n0 1 100\n", "", 7, "the file ends before reading 2 of 2"},
      {"t\n1\n1\n2\n0\n0\n0 1 100\n1 1 1O1\n0\n", "", 8, "'1O1' is not a number"},
      {"t\n1\n1\n2\n0\n0\n0 1 100\n1 1 101 7\n0\n", "", 8, "expected 3 numbers (x a rhoa), found 4"},
      {"t\n1\n1\n2\n0\n0\n0 1 100\n1 0 101\n0\n", "", 8, "the spacing a 0 is not positive"},
      {"t\n1\n1\n2\n0\n0\n0 1 100\n1 1 1e999\n0\n", "", 8, "'1e999' is not a number"},
      {"t\n1\n1\n2\n0\n0\n0 1 100\n1 1 nan\n0\n", "", 8, "'nan' is not a number"},
      {"t\n1\n4\n2\n0\n0\n0 1 100\n1 1 101\n0\n", "", 3, "array code 4 is not read"},
      {"t\n1\n1\n2\n0\n0\n0 1 100\n1 1\x01 101\n0\n", "", 8, "a control byte (\\x01)"},
      {"t\n1\n3\n2\n0\n0\n0 1 -1 100\n1 1 1 101\n0\n", "", 7, "n -1 is not positive"},
      {"t\n1\n1\n2.5\n0\n0\n0 1 100\n1 1 101\n0\n", "", 4, "the number of data '2.5' is not a whole number"},
      {"t\n1\n1\n2\n0\n1\nChargeability\npercent\n0,1\n0 1 100 1\n", "", 8, "the IP unit 'percent' is none of"},
      {wenner.substr(0, wenner.size() - 2) + "1\n3\n0 1\n", "", 9, "topography flag 1 (distances along the ground) is not read"},
      {"t\n1\n1\n1\n0\n0\n0 1 100\n2\n3\n0 1\n2 1\n", "", 11, "the file ends before the topography's points"},
      {ga.substr(0, ga.find("4 0 0")) + "5 0 0 3 0 1 0 2 0 100\n0\n", "", 10, "2, 3 or 4, not '5'"},
      {ga.substr(0, ga.find("4 0 0")) + "4 0 0 3 0 1 0 2 100\n0\n", "", 10, "expected 10 numbers"},
      {bert.substr(0, bert.find("1 0 2 3")) + "1 0 2 4 10\n", "", 7, "electrode '4' is none of the file's 3 electrodes"},
      {bert.substr(0, bert.find("1 0 2 3")) + "0 1 2 3 10\n", "", 7, "A cannot be remote (0)"},
      {bert.substr(0, bert.find("1 0 2 3")) + "1 0 2 3\n", "", 7, "expected 5 fields as the columns name them, found 4"},
      {"3\n0 0\n1 0\n", "bert", 3, "the file ends before electrode 3 of 3"},
      {"3\n0 0\n1 0 0 0\n2 0\n", "bert", 3, "an electrode's line holds x and z, or x, y and z; found 4 fields"},
      {"3\n0 0\n1 0\n2 0\n2\n#a b m n r\n1 0 2 3 10\n", "", 7, "the file ends before reading 2 of 2"},
      {"3\n0 0\n1 0\n2 0\n1\n#a b m n ip\n1 0 2 3 10\n", "", 7, "the columns give neither rhoa nor r"},
      {sting + record, "", 5, "the file ends before record 2 of 2"},
      {sting, "", 4, "the file ends before its first record"},
      {sting.substr(0, sting.find("Firmware")), "", 1, "the file ends before its first record"},
      {sting + "1,U,20191002,09:21:13,3.2x,0,500,40,X0,0,0,0,3,0,0,1,0,0,2,0,0\n", "", 5, "field 5 '3.2x' is not a number"},
      {sting + "1,U,20191002,09:21:13,3.2,0,500,40,X0,0,0,0,3,0,0,1,0,0,2,0,z\n", "", 5, "the coordinate 'z' is not a number"},
      {sting + record + "2,U,20191002,09:21:13,3.2,0,500,40,X0,0,0,0,3,0,0,1,0,0\n", "", 6, "a record holds at least 21"},
      {sting.substr(0, sting.find("meter")) + "furlong\n" + record, "", 4, "the unit 'furlong' is neither meter nor feet"},
      {sting + "1,U,20191002,09:21:13,3.2,0,500,40,X0,0,0,0,3,0,0,1,0,0,2,0,0,IP:,Cmd=DD\n", "", 5,
       "the field 'IP:' is followed by no chargeability"},
      {sting + record + "2,U,20191002,09:21:13,3.2,0,500,40,X0,0,0,0,3,0,0,1,0,0,2,0,0,IP: 4x,1.5\n", "", 6,
       "the chargeability '4x' after 'IP:' is not a number"},
      {ohmpi + "t,1,4,2,3,10,0\nt,0,4,2,3,10,0\n", "", 3, "the electrode a '0' is not a number from 1 to 100000"},
      {ohmpi + "t,1,4,2\n", "", 2, "the row ends before its column 'n' (4 fields)"},
      {ohmpi + "t,1,4,2,,10,0\n", "", 2, "the electrode n '' is not a number"},
      {ohmpi + "t,1,4,2,3,1O,0\n", "", 2, "the r_[Ohm] '1O' is not a number"},
      {"time,a,b,m,n,vmn_[mV],x\nt,1,4,2,3,10,0\n", "", 1, "the header names no column r_[Ohm]"},
      {"time,a,b,n,r_[Ohm]\nt,1,4,2,3\n", "ohmpi", 1, "the header names no column a, b, m or n"},
      {das1 + das1_row, "", 9, "the file ends before #data_end: the data are cut"},
      {das1.substr(0, das1.find("009,03")), "", 4, "the file ends before #elec_end"},
      {"! Data File written by ERTLab DACQ\n#data_start\n", "", 2, "the file ends before #elec_start"},
      {das1.substr(0, das1.find("#data_start")), "", 7, "the file ends before #data_start"},
      {das1 + "1 009,01 009,09 009,02 009,03 +10 +1 +0\n#data_end\n", "", 9, "electrode '009,09' is not in the electrode table"},
      {das1 + "1 009,01 009,04 009,02 009,03 +1O +1 +0\n#data_end\n", "", 9, "'+1O' is not a number"},
      {das1 + "1 009,01 009,04 009,02 009,03 +10\n#data_end\n", "", 9, "holds ID A B M N Appres V/I Std and more, found 6"},
      {"#elec_start\n009,01 +0 +0 +0 +0 1\n009,01 +0 +1 +0 +0 2\n", "das-1", 3, "electrode '009,01' is in the table twice"},
      {"#elec_start\n009,01 +a +0 +0 +0 1\n", "das-1", 2, "'+a' is not a number"},
      {prime + "1\t5.3\t4\t2\t1\t3\t4\n1\t5.3\t4\t0\t1\t3\t4\n", "", 6, "the electrode '0' is not a number from 1 to"},
      {prime + "1\t5,3x\t4\t2\t1\t3\t4\n", "", 5, "the 'pt_calc_res:' '5,3x' is not a number"},
      {prime + "1\t5.3\t4\t2\t1\n", "", 5, "the row ends before its column 'pt_p1_no:' (5 fields)"},
      {prime.substr(0, prime.find("data:")) + "set_no_of_meas: \t3\n" + prime.substr(prime.find("data:")) +
           "1\t5.3\t4\t2\t1\t3\t4\n2\t5.3\t4\t2\t1\t3\t4\n3\t5.3\t4\t2\t1\t3\t4\n1\t5.3\t4\t2\t1\t3\t4\n",
       "", 9, "the file ends at reading 1 of a set of 3 (set_no_of_meas): it is cut"},
      {prime.substr(0, prime.find("data:")) + "set_no_of_meas: \tmany\n", "", 3, "set_no_of_meas 'many' is not a whole"},
      {prime.substr(0, prime.find("data:")), "", 2, "the file ends before the line 'data:'"},
      {prime.substr(0, prime.find("pt_line")), "", 3, "the file ends before the column names"},
      {"# Prime: x\ndata:\npt_c1_no:\tpt_c2_no:\tpt_p1_no:\tpt_p2_no:\n", "", 3, "the column names give no"},
      {"", "sting", 0, "an empty file"},
      {"\n", "ohmpi", 0, "an empty file"},
      {"", "das-1", 0, "an empty file"},
      {" \n", "prime", 0, "an empty file"},
      // Counts far beyond the lines there are.
      {"t\n1\n1\n100000000\n0\n0\n0 1 100\n", "", 7, "the file ends before reading 2 of 100000000"},
      {"100000000\n0 0\n", "bert", 2, "the file ends before electrode 2 of 100000000"},
      {"t\n1\n1\n100000001\n0\n0\n0 1 100\n", "", 4, "is not a whole number from 0 to 100000000"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    expect_refused(r.text, r.format, r.line, r.says);
  }
}

TEST(LineReaders, RefuseEveryCutBeforeTheLastReading) {
  // A file cut after any of its lines before the last reading's is refused
  // at a line it holds; cut after it, the readings are all there.  Formats
  // that give no count of all their readings read the rows before a cut
  // between rows (Syscal, OhmPi, ARES, Lippmann) or between blocks (ABEM
  // Lund) or sets (PRIME, whose count is a set's, not the file's).
  for (const char* name : fixtures) {
    SCOPED_TRACE(name);
    const std::string t = fixture(name);
    const auto whole = read_line(t);
    ASSERT_TRUE(whole.ok());
    const bool countless = whole->meta.format == "syscal" || whole->meta.format == "abem-lund" ||
                           whole->meta.format == "ohmpi" || whole->meta.format == "prime" ||
                           whole->meta.format == "ares" || whole->meta.format == "lippmann";
    const std::size_t last = whole->readings.back().line;
    std::size_t lines = 0, kept = 0;
    for (std::size_t at = 0; at <= t.size(); ++at) {
      if (at < t.size() && t[at] != '\n') continue;
      ++lines;
      const auto d = read_line(t.substr(0, at), whole->meta.format);
      std::size_t before = 0;
      for (const auto& r : whole->readings) before += r.line <= lines ? 1 : 0;
      if (lines >= last) {
        if (d.ok()) {
          EXPECT_EQ(d->readings.size(), whole->readings.size());
        }
      } else if (d.ok()) {
        EXPECT_TRUE(countless) << "cut after line " << lines;
        EXPECT_EQ(d->readings.size(), before) << "cut after line " << lines;
        ++kept;
      } else {
        EXPECT_LE(d.failure().line, lines) << d.failure().what;
      }
    }
    // Syscal's and OhmPi's rows are each whole.
    if (whole->meta.format == "syscal" || whole->meta.format == "ohmpi") {
      EXPECT_EQ(kept, last - 1);
    }
  }
}

TEST(LineGeometry, FactorsOfTheNamedArraysFromPlaces) {
  // Textbook factors: Wenner 2 pi a, dipole-dipole pi n (n+1) (n+2) a,
  // pole-dipole 2 pi n (n+1) a, pole-pole 2 pi a, Schlumberger pi (L^2 - l^2) / 2l.
  const double a = 0.7, n = 3;
  const struct {
    std::vector<double> xs;  // A B M N, NaN for remote
    double k;
  } rows[] = {
      {{0, 3 * a, a, 2 * a}, 2 * pi * a},
      {{a, 0, a + n * a, 2 * a + n * a}, pi * n * (n + 1) * (n + 2) * a},
      {{0, NAN, n * a, (n + 1) * a}, 2 * pi * n * (n + 1) * a},
      {{0, NAN, a, NAN}, 2 * pi * a},
      {{-10, 10, -1, 1}, pi * (100 - 1) / 2},
      {{0, 3 * a, 2 * a, a}, -2 * pi * a},  // M and N swapped: K flips
  };
  for (const auto& r : rows) {
    line_data d;
    line_reading q;
    std::optional<std::size_t>* slot[] = {nullptr, &q.b, nullptr, &q.n};
    for (std::size_t k = 0; k < 4; ++k) {
      if (std::isnan(r.xs[k])) continue;
      d.electrodes.push_back({r.xs[k], 0, 0});
      if (k == 0) q.a = d.electrodes.size() - 1;
      else if (k == 2) q.m = d.electrodes.size() - 1;
      else *slot[k] = d.electrodes.size() - 1;
    }
    EXPECT_NEAR(line_geometric_factor(d, q), r.k, 1e-12 * std::fabs(r.k));
    // The same electrodes across the line (along y) have the same factor.
    for (auto& e : d.electrodes) std::swap(e.x, e.y);
    EXPECT_NEAR(line_geometric_factor(d, q), r.k, 1e-12 * std::fabs(r.k));
  }
  // A remote electrode placed by the file counts; none where no potential difference is measured.
  line_data d;
  d.electrodes = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  line_reading q;
  q.a = 0;
  q.m = 1;
  EXPECT_NEAR(line_geometric_factor(d, q), 2 * pi, 1e-15);
  d.meta.remote_n = point{2, 0, 0};
  EXPECT_NEAR(line_geometric_factor(d, q), 4 * pi, 1e-14);  // 1 - 1/2 - ... : the pole-dipole a = n = 1
  q.m = 0;
  EXPECT_TRUE(std::isnan(line_geometric_factor(d, q)));
  q.m = 1;
  q.b = 2;
  q.n = 0;  // N on A
  EXPECT_TRUE(std::isnan(line_geometric_factor(d, q)));
}

TEST(LineWriters, ReadBackToTheSameReadings) {
  for (const char* name : fixtures) {
    SCOPED_TRACE(name);
    auto d = read_line(fixture(name));
    ASSERT_TRUE(d.ok());
    // Res2DInv's general array takes a line along x (the DAS-1 line runs
    // along y).
    bool along_x = true;
    for (const auto& e : d->electrodes) along_x = along_x && e.y == 0;
    // A void reading is refused by its line; the others are written.
    for (std::size_t k = 0; k < d->readings.size(); ++k) {
      if (std::isfinite(d->readings[k].rhoa)) continue;
      const auto res2dinv = write_res2dinv(*d), bert = write_bert(*d);
      ASSERT_FALSE(res2dinv.ok());
      ASSERT_FALSE(bert.ok());
      if (along_x) {
        EXPECT_EQ(res2dinv.failure().line, d->readings[k].line);
      }
      EXPECT_EQ(bert.failure().line, d->readings[k].line);
      d->readings.erase(d->readings.begin() + static_cast<std::ptrdiff_t>(k--));
    }
    // Res2DInv's general array keeps places, apparent resistivities and IP.
    const auto r = write_res2dinv(*d);
    if (!along_x) {
      ASSERT_FALSE(r.ok());
      EXPECT_NE(r.failure().what.find("off the line"), std::string::npos) << r.failure().what;
    } else {
      ASSERT_TRUE(r.ok()) << r.failure().what;
      EXPECT_EQ(recognise_line_format(*r), "res2dinv");
      const auto back = read_line(*r);
      ASSERT_TRUE(back.ok()) << back.failure().line << ": " << back.failure().what << "\n" << *r;
      expect_same_readings(*d, *back, false);
      EXPECT_EQ(back->meta.ip, d->meta.ip);
      if (!d->meta.title.empty()) {
        EXPECT_EQ(back->meta.title, d->meta.title);
      }
    }
    // The unified format keeps resistances and errors too.
    const auto b = write_bert(*d);
    ASSERT_TRUE(b.ok()) << b.failure().what;
    EXPECT_EQ(recognise_line_format(*b), "bert");
    const auto again = read_line(*b);
    ASSERT_TRUE(again.ok()) << again.failure().line << ": " << again.failure().what << "\n" << *b;
    expect_same_readings(*d, *again);
    EXPECT_EQ(again->electrodes.size(), d->electrodes.size());
    EXPECT_EQ(again->meta.ip, d->meta.ip);
  }
}

TEST(LineWriters, RefuseWhatTheFormatCannotHold) {
  auto d = read_line("3\n0 1 0\n1 1 0\n2 1 0\n1\n#a b m n rhoa err\n1 0 2 3 10 0.02\n");
  ASSERT_TRUE(d.ok()) << d.failure().what;
  EXPECT_EQ(*d->readings[0].error, 0.02);
  const auto off = write_res2dinv(*d);
  ASSERT_FALSE(off.ok());
  EXPECT_NE(off.failure().what.find("off the line"), std::string::npos);
  // A void reading: no apparent resistivity.
  d->readings[0].rhoa = NAN;
  for (auto& e : d->electrodes) e.y = 0;
  for (const auto& w : {write_res2dinv(*d), write_bert(*d)}) {
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.failure().line, 7u);
  }
  // Only B remote fits Res2DInv's three electrodes.
  d->readings[0].rhoa = 10;
  d->readings[0].b = 1;
  d->readings[0].n.reset();
  const auto dipole_pole = write_res2dinv(*d);
  EXPECT_FALSE(dipole_pole.ok());
  // A percent error column reads as relative.
  const auto pct = read_line("3\n0 0\n1 0\n2 0\n1\n#a b m n rhoa err/%\n1 0 2 3 10 2.5\n");
  ASSERT_TRUE(pct.ok());
  EXPECT_EQ(*pct->readings[0].error, 0.025);
}

TEST(LineWriters, JsonNamesEveryFieldOfEveryReading) {
  const auto d = read_line(fixture("res2dinv-ga-resistance.dat"));
  ASSERT_TRUE(d.ok());
  const auto j = parse_json(line_json(*d));
  ASSERT_TRUE(j.ok()) << j.failure().what;
  EXPECT_EQ(j->find("format")->string, "res2dinv");
  ASSERT_EQ(j->find("electrodes")->items.size(), 5u);
  EXPECT_EQ(j->find("electrodes")->items[4].items[0].number, 8);
  const auto& readings = j->find("readings")->items;
  ASSERT_EQ(readings.size(), 3u);
  const json_value& r = readings[2];
  EXPECT_EQ(r.find("a")->number, 0);
  EXPECT_EQ(r.find("b")->number, 1);
  EXPECT_EQ(r.find("m")->number, 2);
  EXPECT_EQ(r.find("n")->number, 3);
  EXPECT_EQ(r.find("resistance")->number, 0.5);
  EXPECT_EQ(r.find("rhoa")->number, d->readings[2].rhoa);
  EXPECT_EQ(r.find("ip")->number, 9);
  EXPECT_EQ(r.find("ip_unit")->string, "ms");
  EXPECT_EQ(r.find("error")->type, json_value::kind::null);
  // Remote electrodes and values the file lacks are null.
  const auto p = read_line(fixture("res2dinv-polepole.dat"));
  ASSERT_TRUE(p.ok());
  const auto pj = parse_json(line_json(*p));
  ASSERT_TRUE(pj.ok());
  const json_value& q = pj->find("readings")->items[0];
  for (const char* k : {"b", "n", "resistance", "ip", "ip_unit", "error"})
    EXPECT_EQ(q.find(k)->type, json_value::kind::null) << k;
  EXPECT_EQ(q.find("rhoa")->number, 50.5);
}

}  // namespace

namespace {

TEST(LineQuality, CountsFaultsAndFitsTheReciprocalErrorModel) {
  // Six quadrupoles and their reciprocals made with |dR| = 0.001 + 0.02 |R|,
  // two of the reciprocals given with their pairs the other way round; and
  // a zero, a negative and a void reading.
  auto d = read_line(fixture("bert-reciprocal.ohm"));
  ASSERT_TRUE(d.ok()) << d.failure().what;
  const line_quality q = quality(*d);
  EXPECT_EQ(q.readings, 15u);
  EXPECT_EQ(q.faults[static_cast<std::size_t>(line_fault::void_reading)], 1u);
  EXPECT_EQ(q.faults[static_cast<std::size_t>(line_fault::negative)], 1u);
  EXPECT_EQ(q.faults[static_cast<std::size_t>(line_fault::zero)], 1u);
  EXPECT_EQ(q.reciprocal_pairs, 6u);
  ASSERT_TRUE(q.model_a && q.model_b);
  EXPECT_NEAR(*q.model_a, 0.001, 1e-12);
  EXPECT_NEAR(*q.model_b, 0.02, 1e-12);

  // Without resistances the pairs' R is rhoa / K: the same model.
  line_data no_r = *d;
  for (auto& r : no_r.readings) r.resistance.reset();
  const line_quality from_rhoa = quality(no_r);
  EXPECT_EQ(from_rhoa.reciprocal_pairs, 6u);
  ASSERT_TRUE(from_rhoa.model_b);
  EXPECT_NEAR(*from_rhoa.model_b, 0.02, 1e-9);

  // A reading alone, or one pair: no model.
  const auto one = read_line(fixture("syscal-bin.csv"));
  ASSERT_TRUE(one.ok());
  const line_quality q1 = quality(*one);
  EXPECT_EQ(q1.reciprocal_pairs, 1u);
  EXPECT_FALSE(q1.model_a);

  // Dropping by reason.
  const struct {
    const char* reasons;
    std::size_t dropped;
  } rows[] = {{"void", 1}, {"void,negative", 2}, {" zero , void ", 2}, {"all", 3}, {"negative,negative", 1}};
  for (const auto& r : rows) {
    line_data copy = *d;
    const auto n = drop_readings(copy, r.reasons);
    ASSERT_TRUE(n.ok()) << r.reasons;
    EXPECT_EQ(*n, r.dropped) << r.reasons;
    EXPECT_EQ(copy.readings.size(), 15 - r.dropped) << r.reasons;
  }
  line_data copy = *d;
  const auto bad = drop_readings(copy, "void,noisy");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.failure().field, "drop");
  EXPECT_EQ(bad.failure().what, "unknown reason 'noisy' (void, negative, zero or all)");
  EXPECT_EQ(copy.readings.size(), 15u);  // nothing dropped on a refusal
}

}  // namespace

namespace {

TEST(LineStations, EachReadingAtTheStationOfItsMidpoint) {
  // The spacing: the file's, else the median gap along x.
  const auto w = read_line(fixture("res2dinv-wenner.dat"));
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(line_spacing(*w), 1.0);
  const auto b = read_line(fixture("bert-topo.ohm"));
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(line_spacing(*b), 2.0);
  // Midpoints 1.5, 2.5, 3.5 (a = 1), 3, 4 (a = 2), 4.5 (a = 3): half a
  // metre apart, so each its own station.
  const auto st = line_stations(*w);
  ASSERT_EQ(st.size(), 6u);
  const double x[] = {1.5, 2.5, 3, 3.5, 4, 4.5};
  for (std::size_t k = 0; k < st.size(); ++k) {
    EXPECT_EQ(st[k].x, x[k]);
    EXPECT_EQ(st[k].readings.size(), 1u);
  }
  // A wider spacing groups them: within 1 m of a station's lowest midpoint.
  line_data wide = *w;
  wide.meta.spacing = 2;
  const auto grouped = line_stations(wide);
  // 1.5 | 2.5, 3 | 3.5, 4 | 4.5: a midpoint a metre above a station's lowest starts the next.
  ASSERT_EQ(grouped.size(), 4u);
  EXPECT_EQ(grouped[0].readings, (std::vector<std::size_t>{0}));
  EXPECT_EQ(grouped[1].readings, (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(grouped[1].x, 2.75);
  EXPECT_EQ(grouped[2].readings, (std::vector<std::size_t>{2, 4}));
  EXPECT_EQ(grouped[3].readings, (std::vector<std::size_t>{5}));
  // The elevation is the mean of the electrodes' (remote ones left out).
  const auto p = read_line(fixture("res2dinv-dd-topo.dat"));
  ASSERT_TRUE(p.ok());
  const auto ps = line_stations(*p);
  ASSERT_FALSE(ps.empty());
  EXPECT_EQ(ps[0].x, 3);  // C2 0, C1 2, P1 4, P2 6
  EXPECT_EQ(ps[0].elevation, (10 + 10.5 + 11 + 12) / 4);
}

TEST(LineStations, WrittenAsTheSurveyOfOneNamedArray) {
  const struct {
    const char* file;
    const char* array;
    const char* first_rows;  // the header and the first reading
  } rows[] = {
      {"res2dinv-wenner.dat", "schlumberger", "station,x,elevation,ab2,mn2,rhoa\n1.5,1.5,0,1.5,0.5,102.5\n"},
      {"res2dinv-ws-ip.dat", "schlumberger", "station,x,elevation,ab2,mn2,rhoa\n1.5,1.5,0,1.5,0.5,100\n"},
      {"res2dinv-dd-topo.dat", "dipole-dipole", "station,x,elevation,a,n,rhoa\n3,3,10.875,2,1,100.5\n"},
      {"res2dinv-pd.dat", "pole-dipole", "station,x,elevation,a,n,rhoa\n14,14,0,7,1,120.3\n"},
      {"res2dinv-polepole.dat", "pole-pole", "station,x,elevation,a,rhoa\n0.5,0.5,0,1,50.5\n"},
      {"syscal-normal-only.csv", "schlumberger", "station,x,elevation,ab2,mn2,rhoa\n1.5,1.5,0,1.5,0.5,102.3\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    const auto d = read_line(fixture(r.file));
    ASSERT_TRUE(d.ok());
    const auto s = write_survey(*d);
    ASSERT_TRUE(s.ok()) << s.failure().line << ": " << s.failure().what;
    EXPECT_EQ(s->array, r.array);
    const std::string head = "# vescurve-invert --profile FILE --array " + std::string(r.array) + "\n";
    EXPECT_EQ(s->text.substr(0, head.size() + std::string(r.first_rows).size()), head + r.first_rows);
    // One line a reading.
    std::size_t lines = 0;
    for (const char c : s->text) lines += c == '\n';
    EXPECT_EQ(lines, d->readings.size() + 2);
  }
  // A reciprocal reading is written as the array it is the reciprocal of.
  const auto wenner = read_line(fixture("res2dinv-wenner.dat"));
  ASSERT_TRUE(wenner.ok());
  line_data swapped = *wenner;
  for (auto& r : swapped.readings) {
    std::swap(r.a, r.m);
    std::swap(r.b, r.n);
  }
  EXPECT_EQ(write_survey(swapped)->text, write_survey(*wenner)->text);
  // Stations of too few readings are left out.
  const auto w = read_line(fixture("res2dinv-wenner.dat"));
  ASSERT_TRUE(w.ok());
  line_data wide = *w;
  wide.meta.spacing = 2;
  const auto few = write_survey(wide, 2);
  ASSERT_TRUE(few.ok());
  EXPECT_EQ(few->stations, 2u);
  EXPECT_EQ(few->left_out, 2u);
  // Lines of more than one family: each reading by its electrodes relative
  // to its station's x, a remote one inf, and no array named.
  const struct {
    const char* file;
    const char* first_rows;
  } mixed[] = {
      {"bert-topo.ohm", "station,x,elevation,xa,xb,xm,xn,rhoa\n3,3,110.92500000000001,-3,3,-1,1,165.07912617876053\n"},
      {"syscal-bin.csv", "station,x,elevation,xa,xb,xm,xn,rhoa,err\n1.5,1.5,10.225,-1.5,1.5,-0.5,0.5,37.7,0.003\n"},
      {"bert-ip.dat", "station,x,elevation,xa,xb,xm,xn,rhoa\n0.5,0.5,0,-0.5,inf,0.5,inf,5\n"},
  };
  for (const auto& r : mixed) {
    SCOPED_TRACE(r.file);
    const auto d = read_line(fixture(r.file));
    ASSERT_TRUE(d.ok());
    const auto s = write_survey(*d);
    ASSERT_TRUE(s.ok()) << s.failure().line << ": " << s.failure().what;
    EXPECT_TRUE(s->general);
    EXPECT_EQ(s->array, "");
    const std::string head = "# vescurve-invert --profile FILE\n";
    EXPECT_EQ(s->text.substr(0, head.size() + std::string(r.first_rows).size()), head + r.first_rows);
    std::size_t lines = 0;
    for (const char c : s->text) lines += c == '\n';
    EXPECT_EQ(lines, d->readings.size() + 2);
  }
  // Refusals by the reading's line.
  const struct {
    const char* file;
    std::size_t line;
    const char* says;
  } refused[] = {
      {"syscal-ip-semicolon.csv", 4, "a void reading (no apparent resistivity): --drop void leaves it out"},
      {"bert-reciprocal.ohm", 25, "an apparent resistivity of 0 or below"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.file);
    const auto d = read_line(fixture(r.file));
    ASSERT_TRUE(d.ok());
    const auto s = write_survey(*d);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.failure().line, r.line) << s.failure().what;
    EXPECT_NE(s.failure().what.find(r.says), std::string::npos) << s.failure().what;
  }
}

}  // namespace

TEST(LineStations, TakeALineAlongYOrObliqueByItsDirection) {
  // The same Wenner line of 10 electrodes read from DAS-1 files whose
  // electrodes stand along y (2 m apart) and along the direction (3, 4)
  // (5 m apart): as the line along x with those places, the stations and
  // the survey and Res2DInv files are those of the line along x.
  const struct {
    const char* file;
    double spacing;
  } rows[] = {{"das-1-along-y.data", 2}, {"das-1-oblique.data", 5}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const auto d = read_line(fixture(row.file));
    ASSERT_TRUE(d.ok()) << d.failure().what;
    line_data along_x = *d;
    for (std::size_t k = 0; k < along_x.electrodes.size(); ++k)
      along_x.electrodes[k] = {row.spacing * static_cast<double>(k), 0, d->electrodes[k].z};
    const auto projected = line_along_its_direction(*d);
    ASSERT_TRUE(projected.ok()) << projected.failure().what;
    for (std::size_t k = 0; k < along_x.electrodes.size(); ++k) {
      EXPECT_NEAR(projected->electrodes[k].x, along_x.electrodes[k].x, 1e-12 * row.spacing);
      EXPECT_EQ(projected->electrodes[k].y, 0);
    }
    const auto got = line_stations(*d), want = line_stations(along_x);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_GT(got.size(), 2u);
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_NEAR(got[k].x, want[k].x, 1e-12 * row.spacing);
      EXPECT_EQ(got[k].readings, want[k].readings);
    }
    const auto survey = write_survey(*d), survey_x = write_survey(along_x);
    ASSERT_TRUE(survey.ok()) << survey.failure().what;
    EXPECT_EQ(survey->stations, survey_x->stations);
    EXPECT_EQ(survey->array, "schlumberger");
    ASSERT_TRUE(write_res2dinv(*d).ok());
    // Along y the places are the y's exactly: the same files, byte for byte.
    if (row.spacing == 2) {
      EXPECT_EQ(survey->text, survey_x->text);
      EXPECT_EQ(*write_res2dinv(*d), *write_res2dinv(along_x));
    }
    // A line along x is as it was.
    const auto same = line_along_its_direction(along_x);
    ASSERT_TRUE(same.ok());
    for (std::size_t k = 0; k < along_x.electrodes.size(); ++k) EXPECT_EQ(same->electrodes[k].x, along_x.electrodes[k].x);
    // A line that bends (its middle electrode a spacing aside) is refused.
    line_data bent = *d;
    bent.electrodes[5].x += 3 * row.spacing;
    for (const auto& refused : {line_along_its_direction(bent).ok(), write_survey(bent).ok(), write_res2dinv(bent).ok()})
      EXPECT_FALSE(refused);
    const auto why = write_survey(bent);
    ASSERT_FALSE(why.ok());
    EXPECT_NE(why.failure().what.find("the line bends"), std::string::npos) << why.failure().what;
  }
  // An ARES line laid along y ("Direction: Y"): its electrodes stand at
  // the places along y, and it is written as the same line along x.
  for (const char* name : {"ares-dd.2dm", "ares-ip.2dm"}) {
    SCOPED_TRACE(name);
    std::string text = fixture(name);
    auto x = read_line(text);
    text.replace(text.find("Direction: X"), 12, "Direction: Y");
    auto y = read_line(text);
    ASSERT_TRUE(x.ok() && y.ok());
    // Their void readings set aside: the writers refuse them.
    ASSERT_TRUE(drop_readings(*x, "void").ok() && drop_readings(*y, "void").ok());
    ASSERT_EQ(x->electrodes.size(), y->electrodes.size());
    for (std::size_t k = 0; k < x->electrodes.size(); ++k) {
      EXPECT_EQ(y->electrodes[k].x, 0);
      EXPECT_EQ(y->electrodes[k].y, x->electrodes[k].x);
    }
    const auto rx = write_res2dinv(*x), ry = write_res2dinv(*y);
    ASSERT_TRUE(rx.ok() && ry.ok()) << (rx.ok() ? ry : rx).failure().what;
    EXPECT_EQ(*ry, *rx);
    const auto sx = write_survey(*x), sy = write_survey(*y);
    ASSERT_EQ(sx.ok(), sy.ok());
    if (sx.ok()) {
      EXPECT_EQ(sy->text, sx->text);
    }
    text.replace(text.find("Direction: Y"), 12, "Direction: Z");
    EXPECT_FALSE(read_line(text).ok());
  }
}

namespace {

TEST(InstrumentReaders, KeepWhatTheFilesSayOfTheirReadings) {
  // ARES: the electrode distance, R = U / I in mV and mA, St-dev in percent
  // (0: none), no R for a void row.
  const auto a = read_line(fixture("ares-dd.2dm"));
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->meta.spacing, 2.0);
  EXPECT_EQ(a->meta.ip, ip_unit::none);
  EXPECT_EQ(*a->readings[0].resistance, 128.544 / 48.213);
  EXPECT_EQ(*a->readings[2].resistance, -132.254 / 49.001);  // C1 left of C2: K < 0
  EXPECT_EQ(*a->readings[0].error, 0.003);
  EXPECT_FALSE(a->readings[1].error);
  EXPECT_FALSE(a->readings[0].ip);
  for (const std::size_t k : {4u, 5u}) {
    EXPECT_FALSE(a->readings[k].resistance) << k;
    EXPECT_FALSE(a->readings[k].error) << k;
  }
  EXPECT_EQ(a->readings[0].line, 15u);
  // The IP windows' width-weighted mean, % as mV/V (20 ms x 8, then 40 to 220 ms).
  const auto ip = read_line(fixture("ares-ip.2dm"));
  ASSERT_TRUE(ip.ok());
  EXPECT_EQ(ip->meta.ip, ip_unit::mv_per_v);
  EXPECT_EQ(ip->meta.spacing, 0.5);
  const double ares_ip[] = {3.2764, 4.9176, NAN, 1.6406};
  for (std::size_t k = 0; k < 4; ++k) {
    if (std::isnan(ares_ip[k])) EXPECT_FALSE(ip->readings[k].ip);
    else EXPECT_NEAR(*ip->readings[k].ip, ares_ip[k], 1e-12) << k;
  }
  EXPECT_EQ(*ip->readings[3].error, 0.025);
  EXPECT_EQ(ip->readings.back().line, 17u);

  // Lippmann: the separation and places from the header, phi as IP in mrad,
  // dU as the error in percent, a '-' (missing dU90) passed over.
  const auto l = read_line(fixture("lippmann-dd.tx0"));
  ASSERT_TRUE(l.ok());
  EXPECT_EQ(l->meta.spacing, 2.0);
  EXPECT_EQ(l->meta.ip, ip_unit::mrad);
  EXPECT_EQ(*l->readings[0].ip, -3.25);
  EXPECT_EQ(*l->readings[3].ip, -6.75);
  EXPECT_EQ(*l->readings[0].resistance, 65.444 / 20.5);
  EXPECT_EQ(*l->readings[3].error, 0.0105);
  EXPECT_FALSE(l->readings[1].error);
  EXPECT_EQ(*l->readings[2].error, 0.35 / 100);
  EXPECT_EQ(l->readings[0].line, 27u);
  // Decimal commas in the header and the data; elevations from the table.
  const auto c = read_line(fixture("lippmann-wenner-comma.tx0"));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->meta.spacing, 0.5);
  EXPECT_EQ(c->electrodes[3].z, 0.3);
  EXPECT_EQ(*c->readings[1].ip, 1.5);
  EXPECT_EQ(*c->readings[1].resistance, 158.757 / 10.5);
  EXPECT_EQ(*c->readings[0].error, 0.0015);

  // Electra: the original file's name, places x y z, R = V(MN) / I(AB) peak
  // to peak; no IP, no error.
  const auto e = read_line(fixture("electra-wenner.ele"));
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->meta.title, "wenner-line-2.electra");
  EXPECT_EQ(e->electrodes[5].x, 1.5);
  EXPECT_EQ(e->electrodes[5].z, -0.25);
  EXPECT_EQ(*e->readings[0].resistance, 219.7853 / 12.5);
  EXPECT_EQ(e->meta.ip, ip_unit::none);
  for (const auto& r : e->readings) {
    EXPECT_FALSE(r.ip);
    EXPECT_FALSE(r.error);
  }
  EXPECT_EQ(e->readings[0].line, 20u);
  // Its reciprocals are found as such.
  EXPECT_EQ(quality(*e).reciprocal_pairs, 2u);
}

// A fixture with its text changed: the first find replaced by put.
std::string changed(const char* name, std::string_view find, std::string_view put) {
  std::string t = fixture(name);
  const auto at = t.find(find);
  EXPECT_NE(at, std::string::npos) << find;
  if (at != std::string::npos) t.replace(at, find.size(), put);
  return t;
}

// A fixture's first lines, each with its end.
std::string first_lines(const char* name, std::size_t lines) {
  const std::string t = fixture(name);
  std::size_t at = 0;
  for (std::size_t k = 0; k < lines && at != std::string::npos; ++k) at = t.find('\n', at + (k ? 1 : 0));
  return at == std::string::npos ? t : t.substr(0, at + 1);
}

TEST(InstrumentReaders, RefuseBrokenFilesByLine) {
  const struct {
    std::string text;
    const char* format;
    std::size_t line;
    const char* says;
  } rows[] = {
      // ARES
      {first_lines("ares-dd.2dm", 16) + "0\t1\t2", "", 17, "expected 13 fields as the header names them, found 3"},
      {changed("ares-dd.2dm", "Measured data:", "Measured:"), "", 21, "no 'Measured data:' line before the file ends"},
      {changed("ares-dd.2dm", "Electrode distance: 2 m", "Electrode distance: two"), "", 7, "the electrode distance 'two'"},
      {changed("ares-dd.2dm", "Electrode distance: 2 m\n", ""), "", 12, "gives no 'Electrode distance:'"},
      {changed("ares-dd.2dm", "AppRes[Ohmm]", "AppRes"), "", 14, "names no column 'AppRes[Ohmm]'"},
      {changed("ares-dd.2dm", "98.250\t0.0\n", "98.250\n"), "", 16, "expected 13 fields as the header names them, found 12"},
      {changed("ares-dd.2dm", "101.750", "1O1.750"), "", 17, "the 'AppRes[Ohmm]' '1O1.750' is not a number"},
      {changed("ares-dd.2dm", "3*1", "3*x"), "", 16, "the electrode '3*x' of 'P1[el]' is not a number from 0"},
      {changed("ares-dd.2dm", "\n4\t3\t5", "\n-4\t3\t5"), "", 21, "the electrode '-4' of 'C1[el]'"},
      {changed("ares-ip.2dm", " 160 220", " 160"), "", 9, "the IP windows give 15 widths for 16 IP columns"},
      {changed("ares-ip.2dm", "IP windows: 20", "IP windows: 2O"), "", 9, "the IP window '2O' is not a width in ms"},
      // Lippmann
      {changed("lippmann-dd.tx0", "* Data ****", "* Dater"), "lippmann", 31, "no '* Data ***' line before the file ends"},
      {changed("lippmann-dd.tx0", "     4     5     7     6", "     4     5     9     6"), "", 31,
       "electrode '9' (M) is none of the file's 8 electrodes"},
      {changed("lippmann-dd.tx0", " 10:22:02", ""), "", 28, "expected 23 fields as the column names on line 25 give, found 22"},
      {changed("lippmann-dd.tx0", "118.70", "118,70,1"), "", 28, "the 'rho' '118,70,1' is not a number"},
      {changed("lippmann-dd.tx0", "[  3] x y z (m) =       4.000", "[  3] x y z (m) =       4.000 1"), "", 7,
       "an electrode's line is '* Electrode [n] x y z (m) = x y z'"},
      {changed("lippmann-dd.tx0", "[  3]", "[  2]"), "", 7, "electrode 2 is placed twice"},
      {changed("lippmann-dd.tx0", "*  num", "   num"), "", 25, "a reading before the data's column names"},
      {changed("lippmann-dd.tx0", "   rho     phi", "   rh0     phi"), "", 25, "the data's column names give no 'rho'"},
      // Electra
      {first_lines("electra-wenner.ele", 22), "", 22, "the file ends before reading 4 of 4"},
      {changed("electra-wenner.ele", "measurements\r\n4", "measurements\r\n3"), "", 23, "more readings than the file's 3"},
      {changed("electra-wenner.ele", "3\t2\t3\t1\t4", "3\t2\t3\t1\t7"), "", 22, "electrode '7' is none of the file's 6 electrodes"},
      {changed("electra-wenner.ele", "\t17\t", "\t"), "", 20, "expected 16 fields as the column names give, found 15"},
      {changed("electra-wenner.ele", "0.90\t0.00\t-0.15\t\r\n", ""), "", 19, "a reading before the places of all the file's 6 electrodes"},
      {changed("electra-wenner.ele", "0.90\t0.00\t-0.15", "0.90\t-0.15"), "", 9, "an electrode's place is x y z, not 2 fields"},
      {changed("electra-wenner.ele", "\tK/(2pi)\trhoa", "\tK/(2pi)\trho"), "", 18, "the column names give no 'rhoa'"},
      {changed("electra-wenner.ele", "electrodes\r\n6", "electrodes\r\nsix"), "", 4, "the total enabled electrodes 'six' is not one"},
      // Empty, for each format named.
      {"", "ares", 0, "no 'Measured data:' line"},
      {"", "lippmann", 0, "no '* Data ***' line"},
      {"", "electra", 0, "the file ends before '# Total enabled electrodes'"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.says);
    expect_refused(r.text, r.format, r.line, r.says);
  }
}

TEST(LineReaders, NoReaderTakesAnotherFormatsFile) {
  // Each fixture named as any other format is refused: the formats are told
  // apart by more than their first lines.
  for (const char* name : fixtures) {
    const std::string t = fixture(name);
    for (const auto f : line_format_names()) {
      if (f == format_of(name)) continue;
      EXPECT_FALSE(read_line(t, f).ok()) << name << " read as " << f;
    }
  }
}

TEST(LineReaders, ErrorsFromTheStackingsDeviation) {
  // Where a file prints the deviation of a reading's stacks, its relative
  // error is |deviation| / 100 (the deviation in percent), none where it
  // prints 0; none where it prints no deviation.
  const struct {
    const char* file;
    std::size_t reading;
    double error;  // NaN: none
  } rows[] = {
      {"syscal-normal-only.csv", 0, 0.002},  // Dev.
      {"syscal-normal-only.csv", 2, NAN},
      {"syscal-bin.csv", 1, 0.005},  // Dev. Rho (%)
      {"abem-lund.ohm", 1, 0.015},   // the variation coefficient
      {"abem-lund.ohm", 0, NAN},
      {"ares-dd.2dm", 2, 0.012},  // St-dev[%]
      {"ares-dd.2dm", 1, NAN},
      {"ares-ip.2dm", 0, 0.004},
      {"lippmann-dd.tx0", 4, 0.002},  // dU
      {"lippmann-dd.tx0", 1, NAN},
      {"electra-wenner.ele", 0, NAN},  // none printed
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    const auto d = read_line(fixture(r.file));
    ASSERT_TRUE(d.ok());
    const auto& e = d->readings.at(r.reading).error;
    if (std::isnan(r.error)) EXPECT_FALSE(e) << r.reading;
    else {
      ASSERT_TRUE(e) << r.reading;
      EXPECT_EQ(*e, r.error) << r.reading;
    }
  }
}

}  // namespace
