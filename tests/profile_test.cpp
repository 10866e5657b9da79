// The survey file and the profile inversion: the reader's refusals name the
// line at fault, spreadsheet files read as plain ones, a lateral strength of
// 0 is each station alone to the bit, and on the synthetic profile of the
// examples the constraints bring the interfaces closer to the truth.
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vescurve/arrays.h"
#include "vescurve/formats.h"
#include "vescurve/profile.h"
#include "example_file.h"

namespace {

using namespace vescurve;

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

// Two surveys' stations alike, reading by reading; b's lines later by offset.
void expect_same_stations(const survey& a, const survey& b, std::size_t offset) {
  ASSERT_EQ(a.stations.size(), b.stations.size());
  for (std::size_t s = 0; s < a.stations.size(); ++s) {
    const auto &p = a.stations[s], &q = b.stations[s];
    EXPECT_EQ(p.name, q.name);
    EXPECT_EQ(p.x, q.x);
    EXPECT_EQ(p.elevation, q.elevation);
    EXPECT_EQ(p.has_y, q.has_y);
    ASSERT_EQ(p.readings.size(), q.readings.size());
    ASSERT_EQ(p.readings.size(), 2u);
    for (std::size_t i = 0; i < p.readings.size(); ++i) {
      EXPECT_EQ(p.readings[i].spacing, q.readings[i].spacing);
      EXPECT_EQ(p.readings[i].rhoa, q.readings[i].rhoa);
      EXPECT_EQ(p.readings[i].error, q.readings[i].error);
      EXPECT_EQ(p.lines[i] + offset, q.lines[i]);
    }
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
  expect_same_stations(*a, *b, 0);
  EXPECT_EQ(a->stations[1].readings[1].error, 0.05);
  // Without an error column, every reading takes the one given.
  const auto c = parse_survey("station x ab2 rhoa\nA 0 1,5 100\nA 0 3 90\n", 0.07);
  ASSERT_TRUE(c) << c.failure().what;
  EXPECT_EQ(c->stations[0].readings[0].spacing, 1.5);
  EXPECT_EQ(c->stations[0].readings[1].error, 0.07);
  EXPECT_EQ(a->stations[1].lines[1], 4u);
}

TEST(Survey, ALineFileReadsAsTheStationsOfItsMidpoints) {
  // A Wenner-Schlumberger line as Res2DInv's general array, saved on
  // Windows: two midpoints (x = 5 and x = 7) of three readings each, a
  // negative reading, spacings not exact in float32.  Each station holds
  // its readings by AB/2 and MN/2, each with its line in the file.
  const std::string file =
      "WS line\r\n0.7\r\n11\r\n7\r\nType of measurement (0=app. resistivity,1=resistance)\r\n0\r\n7\r\n1\r\n0\r\n"
      "4 4.3 0 5.7 0 4.65 0 5.35 0 101.5\r\n"     // line 10: x = 5, AB/2 0.7, MN/2 0.35
      "4 3.6 0 6.4 0 4.65 0 5.35 0 97.25\r\n"     // x = 5, AB/2 1.4
      "4 5.6 0 8.4 0 6.65 0 7.35 0 99.5\r\n"      // x = 7
      "4 2.9 0 7.1 0 4.65 0 5.35 0 -3\r\n"        // line 13: negative, set aside
      "4 2.9 0 7.1 0 4.65 0 5.35 0 90.1\r\n"      // x = 5, AB/2 2.1
      "4 4.9 0 9.1 0 6.65 0 7.35 0 93.75\r\n"     // x = 7
      "4 4.2 0 9.8 0 6.65 0 7.35 0 88\r\n"        // line 16: x = 7, AB/2 2.8
      "0\r\n0\r\n0\r\n0\r\n";
  const auto s = survey_from_line(file, default_error);
  ASSERT_TRUE(s) << s.failure().what;
  ASSERT_TRUE(s->array && s->line);
  EXPECT_EQ(*s->array, array_kind::schlumberger);
  EXPECT_EQ(s->line->format, "res2dinv");
  EXPECT_EQ(s->line->readings, 7u);
  EXPECT_EQ(s->line->negative, 1u);
  ASSERT_EQ(s->stations.size(), 2u);
  EXPECT_EQ(s->stations[0].x, 5);
  EXPECT_EQ(s->stations[1].x, 7);
  ASSERT_EQ(s->stations[0].readings.size(), 3u);
  EXPECT_NEAR(s->stations[0].readings[2].spacing, 2.1, 1e-12);  // differences of places: to rounding
  EXPECT_NEAR(s->stations[0].readings[2].second, 0.35, 1e-12);
  EXPECT_EQ(s->stations[0].readings[0].rhoa, 101.5);
  EXPECT_EQ(s->stations[0].lines, (std::vector<std::size_t>{10, 11, 14}));
  EXPECT_EQ(s->stations[1].lines, (std::vector<std::size_t>{12, 15, 16}));
  EXPECT_EQ(line_summary(*s), "a res2dinv line of 7 readings, 1 negative set aside: 2 stations of 6 schlumberger readings");
  // Stations of fewer readings than asked for are left out, and a line
  // with none left says what it has.
  const auto strict = survey_from_line(file, default_error, {}, 4);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.failure().what, "no station of the line has the 4 readings the inversion needs of each (the most is 3)");
  // A refusal of the line's reader names its line in the file.
  std::string cut = file;
  cut.replace(cut.find("4 5.6"), 5, "4 x.6");
  const auto bad = survey_from_line(cut, default_error);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.failure().line, 12u);
  // The surveys of the examples are no line files.
  EXPECT_FALSE(parse_survey(example("profile-survey.csv"), default_error)->array);
}

TEST(Survey, ColumnsGatherAsTheFileDoes) {
  // The spreadsheet's survey above as a data frame's columns: the same
  // stations in order of x, each reading named by its row.
  survey_columns c;
  c.station = {"east side", "west", "east side", "west"};
  c.x = {20.5, 0, 20.5, 0};
  c.ab2 = {1.1, 1.1, 3.3, 3.3};
  c.rhoa = {98.7, 120.5, 80.25, 101.1};
  c.err = std::vector<double>{0.03, 0.03, 0.05, 0.05};
  c.elevation = std::vector<double>{101.25, 100, 101.25, 100};
  const auto a = survey_from_columns(c, default_error);
  const auto b = parse_survey("station,x,elevation,ab2,rhoa,err (%)\n"
                              "east side,20.5,101.25,1.1,98.7,3\nwest,0,100,1.1,120.5,3\n"
                              "east side,20.5,101.25,3.3,80.25,5\nwest,0,100,3.3,101.1,5\n",
                              default_error);
  ASSERT_TRUE(a) << a.failure().what;
  ASSERT_TRUE(b) << b.failure().what;
  ASSERT_EQ(a->stations.size(), 2u);
  expect_same_stations(*a, *b, 1);  // rows from 1; the file's lines count its header
  c.err.reset();
  EXPECT_EQ(survey_from_columns(c, 0.07)->stations[0].readings[1].error, 0.07);
}

TEST(Survey, ColumnRefusalsNameTheReading) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::vector<std::string> station;
    std::vector<double> x, ab2, rhoa;
    std::size_t line;
    const char* says;
  } cases[] = {
      {{"A", "A", "A"}, {0, 0, 1}, {1, 2, 3}, {10, 11, 12}, 3, "station 'A' stands at another place than on its reading 1"},
      {{"A", "B"}, {0, inf}, {1, 2}, {10, 11}, 2, "x inf is not a finite number"},
      {{"A", "A", "B", "B"}, {0, 0, 5, 5}, {1, 2, 1, 2}, {10, 11, 12, -3}, 4,
       "station 'B': rhoa and its error must be positive and finite"},
      {{"A", "A"}, {0, 0}, {1, -2}, {10, 11}, 2, "station 'A': AB/2 -2 must be positive and finite"},
      {{std::string(201, 'n')}, {0}, {1}, {10}, 1, "a station name of over 200 characters"},
      {{"A", "A"}, {0}, {1, 2}, {10, 11}, 0, "column x must hold one number a reading, as station does"},
      {{}, {}, {}, {}, 0, "no stations"},
  };
  for (const auto& c : cases) {
    survey_columns s;
    s.station = c.station;
    s.x = c.x;
    s.ab2 = c.ab2;
    s.rhoa = c.rhoa;
    const auto v = survey_from_columns(s, default_error);
    ASSERT_FALSE(v) << c.says;
    EXPECT_EQ(v.failure().line, c.line) << v.failure().what;
    EXPECT_EQ(v.failure().kind, c.line ? fault_kind::reading : fault_kind::none) << v.failure().what;
    EXPECT_NE(v.failure().what.find(c.says), std::string::npos) << v.failure().what;
  }
  // The station cap, as the file's: max_stations, and one more refused at its row.
  survey_columns many;
  for (std::size_t k = 0; k <= max_stations; ++k) {
    many.station.push_back(std::to_string(k));
    many.x.push_back(static_cast<double>(k));
    many.ab2.push_back(1);
    many.rhoa.push_back(10);
  }
  const auto v = survey_from_columns(many, default_error);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.failure().line, max_stations + 1);
  EXPECT_EQ(v.failure().what, "more than 5000 stations");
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

// A station's name in the CSV never starts a spreadsheet's formula: the
// triggers =, +, -, @, tab and carriage return are written after an
// apostrophe, and a field with a separator or a quote is quoted.
TEST(ProfileCsv, ANameNeverStartsAFormula) {
  const struct {
    const char* name;
    const char* field;
  } cases[] = {
      {"S01", "S01"},           {"=1+2", "'=1+2"},           {"+1", "'+1"},
      {"-1", "'-1"},            {"@SUM(A1)", "'@SUM(A1)"},   {"\t=1+2", "'\t=1+2"},
      {"\r=1+2", "\"'\r=1+2\""}, {"a,b", "\"a,b\""},          {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"x=1", "x=1"},           {"1-2", "1-2"},
  };
  for (const auto& c : cases) {
    profile_result r;
    station_result st;
    st.name = c.name;
    st.fit.layers.push_back(layer_estimate{});
    r.stations.push_back(st);
    const std::string csv = profile_csv(r);
    const auto row = csv.substr(csv.find('\n') + 1);
    EXPECT_EQ(row.substr(0, row.rfind(",0,,0,1,")), c.field) << shown(c.name);
  }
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

TEST(Profile, SmoothSectionFitsAndFindsTheClay) {
  const auto s = parse_survey(example("profile-survey.csv"), default_error);
  ASSERT_TRUE(s);
  profile_options o;
  o.smooth = true;
  const auto r = invert_profile(*s, o);
  ASSERT_TRUE(r) << r.failure().what;
  EXPECT_EQ(r->layers, default_smooth_layers);
  EXPECT_GT(r->roughness_weight, 0);
  const double per_reading = r->chi2 / static_cast<double>(r->n);
  EXPECT_GT(per_reading, 0.6);
  EXPECT_LT(per_reading, 1.05);
  // The least resistive cell of every station lies in the clay.
  for (const auto& st : r->stations) {
    const auto& l = st.fit.layers;
    std::size_t least = 0;
    for (std::size_t k = 1; k < l.size(); ++k)
      if (l[k].rho < l[least].rho) least = k;
    const double middle = l[least].depth + l[least].thk / 2, clay = 4.0 + st.x * 12.0 / 290.0, basement = st.x < 150 ? 28.0 : 44.0;
    EXPECT_GT(middle, clay) << st.name;
    EXPECT_LT(middle, basement) << st.name;
  }
  EXPECT_NE(to_json(*r).find("\"smooth\": true, \"roughness_weight\": "), std::string::npos);
}

// Stations of another array, with MN/2 segments and a static shift on the
// second segment of each: the profile recovers the earth and the shifts.
TEST(Profile, EveryArrayAndSegmentShifts) {
  const std::vector<double> rho{80, 8, 400}, thk{6, 20};
  survey wenner, segmented;
  for (int k = 0; k < 6; ++k) {
    station a, b;
    a.name = b.name = std::string("S") + std::to_string(k);
    a.x = b.x = 20.0 * k;
    std::vector<placement> at, sch;
    for (int i = 0; i < 16; ++i) at.push_back({1.1 * std::pow(1.35, i)});
    for (int i = 0; i < 18; ++i) sch.push_back({1.7 * std::pow(1.35, i), i < 10 ? 0.5 : 5.0});
    std::vector<double> va(at.size()), vs(sch.size());
    apparent_resistivity_curve(array_kind::wenner, at, rho, thk, va);
    apparent_resistivity_curve(array_kind::schlumberger, sch, rho, thk, vs);
    for (std::size_t i = 0; i < at.size(); ++i) a.readings.push_back({at[i].spacing, va[i], 0.03}), a.lines.push_back(i + 2);
    // The second segment reads 12% high, as a static shift does.
    for (std::size_t i = 0; i < sch.size(); ++i)
      b.readings.push_back({sch[i].spacing, vs[i] * (sch[i].second > 1 ? 1.12 : 1.0), 0.03, sch[i].second}), b.lines.push_back(i + 2);
    wenner.stations.push_back(a);
    segmented.stations.push_back(b);
  }
  profile_options o;
  o.array = array_kind::wenner;
  const auto w = invert_profile(wenner, o);
  ASSERT_TRUE(w) << w.failure().what;
  for (const auto& st : w->stations) {
    EXPECT_NEAR(st.fit.layers[1].rho / 8, 1, 0.05) << st.name;
    EXPECT_NEAR(st.fit.layers[2].depth / 26, 1, 0.05) << st.name;
  }
  o.array = array_kind::schlumberger;
  o.segment_shift = true;
  const auto g = invert_profile(segmented, o);
  ASSERT_TRUE(g) << g.failure().what;
  for (const auto& st : g->stations) {
    ASSERT_EQ(st.fit.shifts.size(), 1u) << st.name;
    EXPECT_NEAR(st.fit.shifts[0].factor, 1.12, 0.01) << st.name;
    EXPECT_NEAR(st.fit.layers[1].rho / 8, 1, 0.05) << st.name;
  }
  EXPECT_LT(g->chi2 / static_cast<double>(g->n), 0.01);
}

// Stations with different counts of shifted segments: the first one shift
// (MN/2 0.5 and 5), one further on two (0.5, 2 and 5).  The common start
// once took its length from the first station and read past the others'
// parameters (a build with -D_GLIBCXX_ASSERTIONS stopped there).
TEST(Profile, SegmentShiftsOfUnequalCountsAcrossStations) {
  const std::vector<double> rho{80, 8, 400}, thk{6, 20};
  survey sv;
  for (int k = 0; k < 6; ++k) {
    station st;
    st.name = std::string("S") + std::to_string(k);
    st.x = 20.0 * k;
    const bool three = k == 2;
    std::vector<placement> at;
    for (int i = 0; i < 18; ++i) at.push_back({1.7 * std::pow(1.35, i), three && i >= 7 && i < 12 ? 2.0 : i < 10 ? 0.5 : 5.0});
    std::vector<double> v(at.size());
    apparent_resistivity_curve(array_kind::schlumberger, at, rho, thk, v);
    // MN/2 5 reads 12% high, MN/2 2 7% low; a percent of noise on every
    // reading, which the smooth model's roughness takes partly for shifts.
    for (std::size_t i = 0; i < at.size(); ++i) {
      const double shift = at[i].second == 5.0 ? 1.12 : at[i].second == 2.0 ? 0.93 : 1.0;
      st.readings.push_back({at[i].spacing, v[i] * shift * (1 + 0.01 * std::sin(7.0 * static_cast<double>(i) + k)), 0.03, at[i].second});
      st.lines.push_back(i + 2);
    }
    sv.stations.push_back(st);
  }
  profile_options o;
  o.segment_shift = true;
  for (const bool smooth : {false, true}) {
    o.smooth = smooth;
    const auto r = invert_profile(sv, o);
    ASSERT_TRUE(r) << r.failure().what;
    for (const auto& st : r->stations) {
      const std::vector<double> want = st.name == "S2" ? std::vector<double>{0.93, 1.12} : std::vector<double>{1.12};
      ASSERT_EQ(st.fit.shifts.size(), want.size()) << st.name;
      ASSERT_EQ(st.fit.covariance.size(), (2 * st.fit.layers.size() - 1 + want.size()) * (2 * st.fit.layers.size() - 1 + want.size())) << st.name;
      for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(st.fit.shifts[i].factor / want[i], 1, smooth ? 0.08 : 0.02) << st.name << " shift " << i;
        EXPECT_LT(st.fit.shifts[i].factor_i.low, st.fit.shifts[i].factor) << st.name;
        EXPECT_GT(st.fit.shifts[i].factor_i.high, st.fit.shifts[i].factor) << st.name;
      }
      if (!smooth) {
        EXPECT_NEAR(st.fit.layers[1].rho / 8, 1, 0.08) << st.name;
      }
    }
    EXPECT_LT(r->chi2 / static_cast<double>(r->n), smooth ? 1.05 : 0.1) << smooth;
  }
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
