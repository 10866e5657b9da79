// Data and survey files that carry apparent chargeability: the column's
// names and units, its error, the files spreadsheets and instruments save,
// and the refusals.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vescurve/inversion.h"
#include "vescurve/profile.h"

namespace {

using namespace vescurve;

// Each text goes through parse_data with the same defaults; only the ms to mV/V ratio differs. A
// reading in mV/V is stored divided by 1000, so 12.5 becomes 0.0125.
TEST(ChargeabilityData, ColumnsReadAsFractions) {
  const struct {
    const char* text;
    // Zero where the column is in mV/V and no ratio is needed. With 4, a reading of 50 ms is 50 /
    // 4 = 12.5 mV/V, or 0.0125, and its error of 2 ms is 0.5 mV/V, or 0.0005.
    double ms_per_mv;
    // A plain err column belongs to the resistivity, so the third case still expects
    // default_ip_error; only ma_err sets this one.
    double ma, ma_error;  // the first reading's, fractions
  } cases[] = {
      {"ab2 rhoa ma\n1.3 100 12.5\n2.4 90 14\n", 0, 0.0125, default_ip_error},
      {"AB/2 (m)\tApp. Res. (Ohm m)\tM (mV/V)\n1.3\t100\t12.5\n2.4\t90\t14\n", 0, 0.0125, default_ip_error},
      {"ab2,rhoa,chargeability,err\n1.3,100,7,0.05\n2.4,90,8,0.05\n", 0, 0.007, default_ip_error},
      {"ab2 rhoa IP [mV/V] ma_err\n1.3 100 7 0.5\n2.4 90 8 0.5\n", 0, 0.007, 0.0005},
      // Integral chargeability in ms, 4 ms to the mV/V, and its error too.
      {"ab2 rhoa ma (ms) ma_err (ms)\n1.3 100 50 2\n2.4 90 60 2\n", 4, 0.0125, 0.0005},
      // A spreadsheet's: BOM, CR LF, semicolons and decimal commas.
      {"\xEF\xBB\xBF" "AB/2;rhoa;ma;ma_err\r\n1,3;100,5;12,5;0,8\r\n2,4;90;14;0,8\r\n", 0, 0.0125, 0.0008},
      // Tab-separated with decimal commas.
      {"ab2\trhoa\tma\n1,3\t100,5\t12,5\n2,4\t90\t14\n", 0, 0.0125, default_ip_error},
      // Below zero, as dipole arrays read over a chargeable body's flank.
      {"ab2 rhoa ma\n1.3 100 -3.5\n2.4 90 14\n", 0, -0.0035, default_ip_error},
  };
  for (const auto& c : cases) {
    // Built afresh for each case so that no ratio carries over; its fallback error stays at the
    // default the table expects.
    chargeability_reading ip;
    ip.ms_per_mv = c.ms_per_mv;
    const auto d = parse_data(c.text, default_error, {}, array_kind::schlumberger, ip);
    ASSERT_TRUE(d) << c.text << ": " << d.failure().what;
    EXPECT_TRUE(d->chargeability) << c.text;
    ASSERT_EQ(d->readings.size(), 2u) << c.text;
    // The tolerance leaves room for rounding in the unit conversion. The spacing below is not
    // converted, so 1,3 must give the very double that 1.3 does.
    EXPECT_NEAR(d->readings[0].ma, c.ma, 1e-15) << c.text;
    EXPECT_NEAR(d->readings[0].ma_error, c.ma_error, 1e-15) << c.text;
    EXPECT_EQ(d->readings[0].spacing, 1.3) << c.text;
  }
  // The fallback error is the caller's; --columns names them too.
  chargeability_reading ip;
  ip.fallback_error = 0.002;
  const auto d = parse_data("1.3 100 9\n", default_error, {"ab2", "rhoa", "ip"}, array_kind::wenner, ip);
  ASSERT_TRUE(d) << d.failure().what;
  EXPECT_EQ(d->readings[0].ma, 0.009);
  // The fallback is already a fraction and arrives unscaled, unlike the column's 9, which is
  // divided by 1000.
  EXPECT_EQ(d->readings[0].ma_error, 0.002);
}

TEST(ChargeabilityData, ResistivityAloneCarriesNone) {
  // In the first text the third field stands on one line only and has no header: it must not be
  // taken for chargeability.
  for (const char* text : {"1 100\n2 90 0.05\n", "ab2 rhoa\n1 100\n2 90\n", "ab2 mn2 rhoa err\n1 0.2 100 0.05\n2 0.2 90 0.05\n"}) {
    const auto d = parse_data(text, default_error);
    ASSERT_TRUE(d) << text;
    EXPECT_FALSE(d->chargeability) << text;
    // With no such column the error stays zero too; the fallback is not filled in.
    for (const auto& r : d->readings) EXPECT_TRUE(r.ma == 0 && r.ma_error == 0) << text;
  }
}

TEST(ChargeabilityData, RefusalsNameTheLine) {
  const struct {
    const char* text;
    std::size_t line;
    const char* says;
  } cases[] = {
      {"ab2 rhoa ma (ms)\n1 100 5\n", 1, "is integral chargeability in ms: give --ms-per-mv"},
      {"ab2 rhoa ma (%)\n1 100 5\n", 1, "chargeability is read in mV/V or ms, not %"},
      {"ab2 rhoa ma\n1 100 5\n2 90 1000\n", 3, "ma '1000' must lie above -1000 and below 1000 mV/V"},
      {"ab2 rhoa ma\n1 100 -1000\n", 2, "must lie above -1000 and below 1000 mV/V"},
      {"ab2 rhoa ma\n1 100 x\n", 2, "ma 'x' is not a number"},
      {"ab2 rhoa ma\n1 100 inf\n", 2, "ma 'inf' is not finite"},
      {"ab2 rhoa ma ma_err\n1 100 5 0\n", 2, "ma_err '0' must be positive"},
      {"ab2 rhoa ma ma_err\r\n1 100 5 -1\r\n", 2, "ma_err '-1' must be positive"},
      {"ab2 rhoa ma\n1 100\n", 2, "expected 3 fields as the columns name them, found 2"},
  };
  for (const auto& c : cases) {
    const auto d = parse_data(c.text, default_error);
    ASSERT_FALSE(d) << c.text;
    EXPECT_EQ(d.failure().line, c.line) << c.text;
    EXPECT_NE(d.failure().what.find(c.says), std::string::npos) << c.text << " says: " << d.failure().what;
  }
  // Here the names come from the caller and not from a header, so the fault's kind is checked
  // instead of a line.
  const auto named = parse_data("1 100 5\n", default_error, {"ab2", "rhoa", "ma_err"});
  ASSERT_FALSE(named);
  EXPECT_EQ(named.failure().kind, fault_kind::columns);
  EXPECT_NE(named.failure().what.find("ma_err needs a column of apparent chargeability"), std::string::npos);
  const auto ms = parse_data("1 100 5\n", default_error, {"ab2", "rhoa", "ma (ms)"});
  ASSERT_FALSE(ms);
  EXPECT_EQ(ms.failure().kind, fault_kind::columns);
}

TEST(ChargeabilityData, RepeatsAverageTheirChargeability) {
  const auto d = parse_data("ab2 rhoa ma ma_err\n10 100 10 1\n10 100 14 1\n20 90 8 1\n", default_error);
  ASSERT_TRUE(d);
  // The two readings at 10 merge into one with the mean (10 + 14) / 2 = 12 mV/V. Their deviations
  // of 2 either way give a sample deviation of sqrt(8 / 1) = 2.83, against 1 / sqrt(2) = 0.71 from
  // the stated errors.
  const auto r = average_repeats(d->readings);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0].ma, 0.012, 1e-15);
  // Their scatter (2.83 mV/V) outweighs the stated error over root 2.
  EXPECT_NEAR(r[0].ma_error, std::sqrt(8.0) * 1e-3, 1e-15);
  // A spacing read once keeps its value and its stated error exactly.
  EXPECT_EQ(r[1].ma, 0.008);
  EXPECT_EQ(r[1].ma_error, 0.001);
}

TEST(ChargeabilityData, SurveysTakeTheColumns) {
  chargeability_reading ip;
  ip.ms_per_mv = 2;
  const auto s = parse_survey("\xEF\xBB\xBF" "station;x;ab2;rhoa;ma (ms)\r\nA;0;1,5;100;20\r\nA;0;3;90;24\r\nB;10;1,5;80;6\r\n",
                              default_error, array_kind::schlumberger, ip);
  ASSERT_TRUE(s) << s.failure().what;
  ASSERT_EQ(s->stations.size(), 2u);
  ASSERT_EQ(s->stations[0].readings.size(), 2u);
  // 24 ms at 2 ms to the mV/V is 12 mV/V; the same ratio turns station B's 6 ms into 0.003.
  EXPECT_EQ(s->stations[0].readings[1].ma, 0.012);
  EXPECT_EQ(s->stations[1].readings[0].ma, 0.003);
  EXPECT_EQ(s->stations[1].readings[0].ma_error, default_ip_error);
  // No ratio is passed this time, and the unit must be recognised even with no space before its
  // bracket.
  const auto refused = parse_survey("station x ab2 rhoa ma(ms)\nA 0 1 100 20\n", default_error);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.failure().what.find("--ms-per-mv"), std::string::npos) << refused.failure().what;
}

}  // namespace
