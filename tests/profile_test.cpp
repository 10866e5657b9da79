// The survey file and the profile inversion: the reader's refusals name the
// line at fault, spreadsheet files read as plain ones, a lateral strength of
// 0 is each station alone to the bit, and on the synthetic profile of the
// examples the constraints bring the interfaces closer to the truth.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vescurve/profile.h"

namespace {

using namespace vescurve;

std::string example(const char* name) {
  std::ifstream f(std::string(VESCURVE_EXAMPLES) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(Survey, RefusalsNameTheLine) {
  const struct {
    const char* text;
    std::size_t line;
    const char* says;
  } cases[] = {
      {"", 0, "empty survey"},
      {"# only a comment\n", 0, "empty survey"},
      {"station,x,ab2,rhoa\n", 0, "header alone"},
      {"x,ab2,rhoa\n0,1,10\n", 1, "station and x"},
      {"station,x,x,ab2,rhoa\n", 1, "named twice"},
      {"station,x,elevation\nA,0,5\n", 1, "no data columns"},
      {"station,x,file,rhoa\n", 1, "station table"},
      {"station,x,ab2,rhoa\nA,0,1,10\nA,0,2\n", 3, "expected 4 fields"},
      {"station,x,ab2,rhoa\nA,zero,1,10\n", 2, "x 'zero' is not a finite number"},
      {"station,x,ab2,rhoa\nA,1e999,1,10\n", 2, "not a finite number"},
      {"station,x,elevation,ab2,rhoa\nA,0,5,1,10\nA,0,6,2,12\n", 3, "another place than on its line 2"},
      {"station,x,ab2,rhoa\nA,0,1,10\n\nB,5,1,-3\n", 4, "station 'B': "},
      {"station,x,ab2,rhoa\nA,0,1,10\nB,5\x01,1,3\n", 3, "control character"},
      {"station,x,file\nA,0,a.dat\nA,0,b.dat\n", 3, "named twice in the table"},
  };
  for (const auto& c : cases) {
    const auto s = parse_survey(c.text, default_error);
    ASSERT_FALSE(s) << c.text;
    EXPECT_EQ(s.failure().line, c.line) << c.text << ": " << s.failure().what;
    EXPECT_NE(s.failure().what.find(c.says), std::string::npos) << c.text << ": " << s.failure().what;
  }
}

TEST(Survey, SpreadsheetFilesReadAsPlainOnes) {
  // Spacings that are not exact in float32, a percent error column, a name
  // with a blank, and the stations out of order of x: read the same from a
  // plain file and from a spreadsheet's (a BOM, CR LF, semicolons, decimal
  // commas and a last empty field).
  const std::string plain =
      "station,x,elevation,ab2,rhoa,err (%)\n"
      "east side,20.5,101.25,1.1,98.7,3\n"
      "west,0,100,1.1,120.5,3\n"
      "east side,20.5,101.25,3.3,80.25,5\n"
      "west,0,100,3.3,101.1,5\n";
  const std::string sheet =
      "\xEF\xBB\xBFstation;x;elevation;ab2;rhoa;err (%)\r\n"
      "east side;20,5;101,25;1,1;98,7;3\r\n"
      "west;0;100;1,1;120,5;3\r\n"
      "east side;20,5;101,25;3,3;80,25;5\r\n"
      "west;0;100;3,3;101,1;5;\r\n";
  const auto a = parse_survey(plain, default_error), b = parse_survey(sheet, default_error);
  ASSERT_TRUE(a) << a.failure().what;
  ASSERT_TRUE(b) << b.failure().what;
  ASSERT_EQ(a->stations.size(), 2u);
  EXPECT_EQ(a->stations[0].name, "west");  // in order of x
  EXPECT_EQ(a->stations[1].name, "east side");
  for (std::size_t s = 0; s < 2; ++s) {
    const auto &p = a->stations[s], &q = b->stations[s];
    EXPECT_EQ(p.name, q.name);
    EXPECT_EQ(p.x, q.x);
    EXPECT_EQ(p.elevation, q.elevation);
    ASSERT_EQ(p.readings.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(p.readings[i].spacing, q.readings[i].spacing);
      EXPECT_EQ(p.readings[i].rhoa, q.readings[i].rhoa);
      EXPECT_EQ(p.readings[i].error, q.readings[i].error);
      EXPECT_EQ(p.lines[i], q.lines[i]);
    }
  }
  EXPECT_EQ(a->stations[1].readings[1].error, 0.05);
  EXPECT_EQ(a->stations[1].lines[1], 4u);
}

struct depth_error {
  double independent, constrained;
};

// The RMS relative error of both interfaces' depths over the stations, against
// the synthetic profile's truth: the clay's top dips from 4 to 16 m, the
// basement steps from 28 to 44 m at x = 150.
double rms_depth_error(const profile_result& r) {
  double sum = 0;
  for (const auto& st : r.stations) {
    const double truth[2] = {4.0 + st.x * 12.0 / 290.0, st.x < 150 ? 28.0 : 44.0};
    for (int k = 0; k < 2; ++k) sum += std::pow(st.fit.layers[static_cast<std::size_t>(k + 1)].depth / truth[k] - 1, 2);
  }
  return std::sqrt(sum / (2.0 * static_cast<double>(r.stations.size())));
}

TEST(Profile, ConstraintsBringTheInterfacesCloserToTheTruth) {
  const auto s = parse_survey(example("profile-survey.csv"), default_error);
  ASSERT_TRUE(s) << s.failure().what;
  ASSERT_EQ(s->stations.size(), 30u);
  profile_options o;
  o.layers = 3;
  o.lateral = 0;
  const auto alone = invert_profile(*s, o);
  o.lateral = default_lateral;
  const auto tied = invert_profile(*s, o);
  ASSERT_TRUE(alone && tied);
  const double e0 = rms_depth_error(*alone), e1 = rms_depth_error(*tied);
  std::printf("RMS depth error: %.1f%% alone, %.1f%% with lateral %g\n", 100 * e0, 100 * e1, default_lateral);
  EXPECT_LT(e1, 0.5 * e0);
  EXPECT_LT(e1, 0.08);
  // The data still fit to their noise, and the ties cost little of it.
  EXPECT_LT(tied->chi2 / static_cast<double>(tied->n), 1.2);
  EXPECT_GE(tied->chi2, alone->chi2);
  EXPECT_TRUE(tied->converged) << tied->reason;
  // The joint covariance is tighter than each station's own.
  double narrower = 0;
  for (std::size_t i = 0; i < 30; ++i) {
    const auto &a = alone->stations[i].fit.layers[2].depth_i, &b = tied->stations[i].fit.layers[2].depth_i;
    narrower += (b.high / b.low < a.high / a.low);
  }
  EXPECT_GE(narrower, 25);
}

TEST(Profile, LateralZeroIsEachStationAloneAndStrengthTradesMisfit) {
  const auto s = parse_survey(example("profile-survey.csv"), default_error);
  ASSERT_TRUE(s);
  survey few = *s;
  few.stations.resize(6);
  profile_options o;
  o.layers = 3;
  o.lateral = 0;
  const auto alone = invert_profile(few, o);
  ASSERT_TRUE(alone);
  for (std::size_t i = 0; i < few.stations.size(); ++i) {
    invert_options one;
    one.layers = 3;
    const auto r = invert(few.stations[i].readings, one);
    ASSERT_TRUE(r);
    EXPECT_EQ(to_json(*r), to_json(alone->stations[i].fit)) << "station " << i;
  }
  double previous_data = 0, previous_ties = HUGE_VAL;
  for (const double lateral : {1.0, 10.0, 100.0}) {
    o.lateral = lateral;
    const auto r = invert_profile(few, o);
    ASSERT_TRUE(r);
    const double ties = r->constraint_chi2 / (lateral * lateral);  // the neighbours' squared log differences
    EXPECT_GE(r->chi2, previous_data * 0.999) << lateral;
    EXPECT_LT(ties, previous_ties) << lateral;
    previous_data = r->chi2;
    previous_ties = ties;
  }
  // The same input, the same bits.
  EXPECT_EQ(to_json(*invert_profile(few, o)), to_json(*invert_profile(few, o)));
}

TEST(Profile, RefusesWhatItCannotInvert) {
  const auto s = parse_survey("station,x,ab2,rhoa\nA,0,1,10\nA,0,2,12\nB,5,1,10\nB,5,2,11\n", default_error);
  ASSERT_TRUE(s);
  profile_options o;
  o.layers = 3;  // 5 free parameters from 2 readings
  const auto r = invert_profile(*s, o);
  ASSERT_FALSE(r);
  EXPECT_NE(r.failure().what.find("station 'A'"), std::string::npos) << r.failure().what;
  for (const double bad : {-1.0, std::nan(""), HUGE_VAL, 2e6}) {
    o.lateral = bad;
    EXPECT_FALSE(invert_profile(*s, o)) << bad;
  }
  o.lateral = 1;
  o.layers = 0;
  EXPECT_FALSE(invert_profile(*s, o));
}

}  // namespace
