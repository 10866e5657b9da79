// Constraints at a profile's stations: a constraints file as spreadsheets
// save it reads as a plain one, its refusals name the line, the command
// line's spelling takes a station name with colons, and with lateral 0 a
// constrained station is the sounding inverted alone with its constraint,
// to the bit.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vescurve/inversion.h"
#include "vescurve/profile.h"

namespace {

using namespace vescurve;

// Writes one pair of constraints in six ways and expects the same two results: plain commas; a
// byte order mark with semicolons, decimal commas and CRLF; tabs; quoted cells with a comment row
// and rows shorter or longer than the header; reversed columns; padded upper-case headings with a
// unit and no last newline. Decimal commas appear where the separator is a semicolon or a tab.
TEST(ConstraintsFile, SpreadsheetFormsReadAlike) {
  const char* forms[] = {
      "station,parameter,value,lo,hi\nS12,z2,14.5,,\nS3,rho1,,80,120.5\n",
      "\xEF\xBB\xBFstation;parameter;value;lo;hi\r\nS12;z2;14,5;;\r\n\r\nS3;rho1;;80;120,5\r\n",
      "station\tparameter\tvalue\tlo\thi\nS12\tz2\t14,5\t\t\nS3\trho1\t\t80\t120,5\n",
      "\"Station\",\"Parameter\",\"Value\",\"Lo\",\"Hi\"\n\"S12\",\"z2\",\"14.5\"\n# a comment\n\"S3\",\"rho1\",,\"80\",\"120.5\",,\n",
      "hi,lo,value,parameter,station\n,,14.5,z2,S12\n120.5,80,,rho1,S3\n",
      "STATION , PARAMETER , VALUE (m) , LOW , HIGH\n S12 , z2 , 14.5 , , \nS3,rho1,,80,120.5",
  };
  for (const char* text : forms) {
    const auto c = parse_constraints(text);
    ASSERT_TRUE(c) << text << ": " << c.failure().what;
    ASSERT_EQ(c->size(), 2u) << text;
    const station_constraint &a = (*c)[0], &b = (*c)[1];
    EXPECT_EQ(a.station, "S12") << text;
    EXPECT_EQ(a.parameter.name, "z2") << text;
    EXPECT_EQ(a.parameter.constraint.fixed, 14.5) << text;
    EXPECT_FALSE(a.parameter.constraint.low) << text;
    EXPECT_EQ(b.station, "S3") << text;
    EXPECT_EQ(b.parameter.name, "rho1") << text;
    EXPECT_FALSE(b.parameter.constraint.fixed) << text;
    EXPECT_EQ(b.parameter.constraint.low, 80.0) << text;
    EXPECT_EQ(b.parameter.constraint.high, 120.5) << text;
    EXPECT_EQ(a.line, 2u) << text;
  }
}

TEST(ConstraintsFile, RefusalsNameTheLine) {
  const struct {
    const char* text;
    std::size_t line;
    const char* says;
  } cases[] = {
      {"", 0, "empty constraints file"},
      {"station parameter value lo hi\n", 1, "separated by commas"},
      {"station,parameter,value,lo\n", 1, "must name the columns"},
      {"station,parameter,value,lo,hi,depth\n", 1, "unknown column 'depth'"},
      {"station,parameter,value,value,lo,hi\n", 1, "named twice"},
      {"station,parameter,value,lo,hi\nS1,z2,,,\n", 2, "either value"},
      {"station,parameter,value,lo,hi\nS1,z2,3,1,5\n", 2, "either value"},
      {"station,parameter,value,lo,hi\nS1,z2,,1,\n", 2, "both lo and hi"},
      {"station,parameter,value,lo,hi\n\nS1,z2,3\n,z2,3\n", 4, "no station"},
      {"station,parameter,value,lo,hi\nS1,,3\n", 2, "no parameter"},
      {"station,parameter,value,lo,hi\nS1,z2,3,,,7\n", 2, "expected 5 cells"},
      {"station,parameter,value,lo,hi\nS1,z2,1e999\n", 2, "not a finite number"},
      {"station;parameter;value;lo;hi\nS1;z2;;1,5;x\n", 2, "hi 'x' is not a finite number"},
      {"station,parameter,value,lo,hi\nS1,z2\x01,3\n", 2, "control character"},
  };
  for (const auto& c : cases) {
    const auto k = parse_constraints(c.text);
    ASSERT_FALSE(k) << c.text;
    EXPECT_EQ(k.failure().line, c.line) << c.text << ": " << k.failure().what;
    // The expected words are a fragment, looked for anywhere in the message. In the semicolon case
    // they name the cell 'x', which also shows that 1,5 before it was read as a number and not
    // split at its comma.
    EXPECT_NE(k.failure().what.find(c.says), std::string::npos) << c.text << ": " << k.failure().what;
  }
}

TEST(StationConstraint, TheCommandLinesSpelling) {
  const auto a = parse_station_constraint("Line 2:S:12:z2=14.5", false);
  ASSERT_TRUE(a) << a.failure().what;
  EXPECT_EQ(a->station, "Line 2:S:12");
  EXPECT_EQ(a->parameter.name, "z2");
  EXPECT_EQ(a->parameter.constraint.fixed, 14.5);
  const auto b = parse_station_constraint("S1:h1=1e-1:2", true);
  ASSERT_TRUE(b) << b.failure().what;
  EXPECT_EQ(b->parameter.constraint.low, 0.1);
  EXPECT_EQ(b->parameter.constraint.high, 2.0);
  for (const char* bad : {"z2=3", ":z2=3", "S1:=3", "S1:z2", "S1:z2=", "S1:z2=3,5", "S1:z2=inf", "S1:z2=nan"}) {
    const auto c = parse_station_constraint(bad, false);
    ASSERT_FALSE(c) << bad;
    EXPECT_EQ(c.failure().kind, fault_kind::fix) << bad;
  }
  // A bound needs exactly two numbers: one alone, a missing side and a third number are refused.
  // The fault's kind follows the flag and not the text, so S1:z2=3 is a bound fault here.
  for (const char* bad : {"S1:z2=3", "S1:z2=3:", "S1:z2=:3", "S1:z2=1:2:3"}) {
    const auto c = parse_station_constraint(bad, true);
    ASSERT_FALSE(c) << bad;
    EXPECT_EQ(c.failure().kind, fault_kind::bound) << bad;
  }
}

TEST(ProfileRequest, ConstraintsAsJsonAreTheOptionsOnes) {
  const auto q = profile_request_from_json(
      R"({"fix": {"S12": {"z2": 14.5}}, "bounds": {"S3": {"rho1": [80, 120.5]}},)"
      R"( "constraints": "station;parameter;value;lo;hi\r\nS7;h1;2,5;;\r\n"})");
  ASSERT_TRUE(q) << q.failure().what;
  const auto& c = q->options.constraints;
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].station, "S12");
  EXPECT_EQ(c[0].parameter.constraint.fixed, 14.5);
  EXPECT_EQ(c[1].parameter.constraint.low, 80.0);
  EXPECT_EQ(c[1].parameter.constraint.high, 120.5);
  EXPECT_EQ(c[2].station, "S7");
  EXPECT_EQ(c[2].parameter.constraint.fixed, 2.5);
  EXPECT_EQ(c[2].file, "constraints");
  EXPECT_EQ(c[2].line, 2u);
  for (const char* bad : {R"({"fix": 3})", R"({"fix": {"S1": 3}})", R"({"fix": {"S1": {"z1": "3"}}})",
                          R"({"bounds": {"S1": {"z1": 3}}})", R"({"bounds": {"S1": {"z1": [1, 2, 3]}}})",
                          R"({"constraints": 3})", R"({"constraints": "station,parameter\n"})"}) {
    const auto r = profile_request_from_json(bad);
    EXPECT_FALSE(r) << bad;
  }
  const auto r = profile_request_from_json(R"({"constraints": "station,parameter,value,lo,hi\nS1,z1\n"})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.failure().what, "constraints:2: give either value (fixed) or lo and hi (bounded)");
}

// Three stations over one two-layer earth, their spacings not exact in float.
survey three_stations() {
  std::string text = "station,x,ab2,rhoa\n";
  // The same twelve readings serve the three stations, so differences between their fits come from
  // constraints and ties, not from data. AB/2 grows as the square of k + 1, from 1.3 / 3 = 0.433
  // to 1.3 * 144 / 3 = 62.4.
  const double rhoa[] = {101, 103, 108, 121, 143, 176, 214, 251, 283, 304, 318, 326};
  for (const char* st : {"A,0", "B,10.1", "C,20.2"})
    for (int k = 0; k < 12; ++k) text += std::string(st) + "," + std::to_string(1.3 * (k + 1) * (k + 1) / 3.0) + "," + std::to_string(rhoa[k]) + "\n";
  auto s = parse_survey(text, default_error);
  EXPECT_TRUE(s) << s.failure().what;
  return std::move(*s);
}

TEST(Profile, AloneAConstrainedStationIsItsSoundingsFit) {
  const survey s = three_stations();
  profile_options o;
  o.layers = 2;
  o.lateral = 0;
  o.constraints = {{"B", {"z1", {5.5, {}, {}, {}}}, {}, 0}, {"C", {"rho2", {{}, 200, 250, {}}}, {}, 0}};
  const auto r = invert_profile(s, o);
  ASSERT_TRUE(r) << r.failure().what;
  for (std::size_t k = 0; k < 3; ++k) {
    invert_options one;
    one.layers = 2;
    if (k == 1) one.constraints = {o.constraints[0].parameter};
    if (k == 2) one.constraints = {o.constraints[1].parameter};
    const auto alone = invert(s.stations[k].readings, one);
    ASSERT_TRUE(alone) << alone.failure().what;
    const auto& a = r->stations[k].fit.layers;
    ASSERT_EQ(a.size(), alone->layers.size());
    for (std::size_t l = 0; l < a.size(); ++l) {
      EXPECT_EQ(std::memcmp(&a[l].rho, &alone->layers[l].rho, sizeof(double)), 0) << k << " " << l;
      EXPECT_EQ(std::memcmp(&a[l].depth, &alone->layers[l].depth, sizeof(double)), 0) << k << " " << l;
    }
  }
  // z1 is the depth at which the second layer begins, hence layers[1].depth. A fixed value comes
  // back exactly; a bounded one may lie on its limits.
  EXPECT_EQ(r->stations[1].fit.layers[1].depth, 5.5);
  EXPECT_GE(r->stations[2].fit.layers[1].rho, 200.0);
  EXPECT_LE(r->stations[2].fit.layers[1].rho, 250.0);
}

TEST(Profile, ATiedStationHeldAtADepthTiesItsNeighbours) {
  const survey s = three_stations();
  profile_options o;
  o.layers = 2;
  o.lateral = 20;
  const auto free = invert_profile(s, o);
  ASSERT_TRUE(free) << free.failure().what;
  const double held_at = 2 * free->stations[0].fit.layers[1].depth;
  o.constraints = {{"A", {"z1", {held_at, {}, {}, {}}}, {}, 0}};
  const auto held = invert_profile(s, o);
  ASSERT_TRUE(held) << held.failure().what;
  EXPECT_NEAR(held->stations[0].fit.layers[1].depth, held_at, 1e-9 * held_at);
  // B's data are A's: the ties alone draw it deeper, a third of the way at
  // least (the tie of A's thickness above the held depth, not its
  // resistivities' alone), and C less so.
  const double b0 = free->stations[1].fit.layers[1].depth, b1 = held->stations[1].fit.layers[1].depth;
  const double c0 = free->stations[2].fit.layers[1].depth, c1 = held->stations[2].fit.layers[1].depth;
  // If the free depths of A and B were both 5, A would be held at 10 and B would have to pass 5 +
  // 5 / 3 = 6.67. C, twice as far from A, must move less than B.
  EXPECT_GT(b1 - b0, (held_at - b0) / 3);
  EXPECT_GT(b1 - b0, c1 - c0);
  EXPECT_GT(held->constraint_chi2, free->constraint_chi2);
}

// The report and the CSV say which parameters a station was held at, in
// words, and each station's depth of investigation; a bound beside a fixed
// value is the fixed one's.
TEST(Profile, ReportAndCsvMarkTheHeldParameters) {
  const survey s = three_stations();
  profile_options o;
  o.layers = 2;
  o.lateral = 20;
  // A has two constraints on z1. The fixed 6.5 lies within the bound 5 to 8, so the pair is
  // accepted, and the outputs show the fixed one.
  o.constraints = {{"A", {"z1", {6.5, {}, {}, {}}}, {}, 0},
                   {"A", {"z1", {{}, 5.0, 8.0, {}}}, {}, 0},
                   {"C", {"rho2", {{}, 20.0, 400.0, {}}}, {}, 0}};
  const auto r = invert_profile(s, o);
  ASSERT_TRUE(r) << r.failure().what;
  ASSERT_EQ(r->stations.size(), 3u);
  const std::string report = profile_report(*r), csv = profile_csv(*r);
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; at < report.size(); at = next + 1) {
    next = report.find('\n', at);
    lines.push_back(report.substr(at, next - at));
  }
  ASSERT_GE(lines.size(), 4u);
  EXPECT_NE(lines[0].find("DOI (m)   held"), std::string::npos) << lines[0];
  const struct {
    std::size_t line;
    const char* held;  // the line's end
  } stations[] = {{1, "   z1 fixed at 6.5"}, {2, ""}, {3, "   rho2 bounded 20 to 400"}};
  for (const auto& x : stations) {
    const std::string& l = lines[x.line];
    const auto& st = r->stations[x.line - 1];
    EXPECT_GT(st.fit.doi.likely, 0);
    ASSERT_GT(l.size(), std::strlen(x.held));
    // For B the expected ending is empty, so this comparison cannot fail. What shows that B has no
    // held text is the step after it, which reads the line's last word as a number and needs it to
    // be the depth of investigation.
    EXPECT_EQ(l.substr(l.size() - std::strlen(x.held)), x.held) << l;
    const std::string head = l.substr(0, l.size() - std::strlen(x.held));  // ends with the DOI
    EXPECT_NEAR(std::stod(head.substr(head.rfind(' ') + 1)), st.fit.doi.likely, 1e-3 * st.fit.doi.likely) << l;
  }
  EXPECT_NE(csv.find(",doi_likely,doi_possible,held\n"), std::string::npos);
  // Rows by station and layer: z1 is the first layer's bottom, rho2 the
  // basement's resistivity.
  const std::string rows[] = {"A,", "A,", "B,", "B,", "C,", "C,"};
  const char* held[] = {",z1 fixed\n", ",\n", ",\n", ",\n", ",\n", ",rho2 bounded\n"};
  std::size_t at = csv.find('\n') + 1;
  for (std::size_t k = 0; k < 6; ++k) {
    // One past the newline, so a row keeps its newline and the expected endings can include it;
    // that pins held as the last column.
    const std::size_t end = csv.find('\n', at) + 1;
    const std::string row = csv.substr(at, end - at);
    EXPECT_EQ(row.substr(0, 2), rows[k]) << row;
    EXPECT_EQ(row.substr(row.size() - std::strlen(held[k])), held[k]) << row;
    at = end;
  }
}

TEST(Profile, StationConstraintsAreRefusedInOneWording) {
  const survey s = three_stations();
  const struct {
    // A file and line given with the constraint go in front of the message, as in c.csv:7, and are
    // left out when empty. The kind follows what was given: a fixed value makes a fix fault, the
    // other forms a bound fault. Two layers have one boundary, so z1 and h1 exist and z2 does not.
    const char *station, *name;
    parameter_constraint given;
    const char* file;
    std::size_t line;
    fault_kind kind;
    const char* says;
  } cases[] = {
      {"D", "z1", {5.0, {}, {}, {}}, "", 0, fault_kind::fix, "station 'D': no station of the survey has this name"},
      {"B", "z2", {5.0, {}, {}, {}}, "", 0, fault_kind::fix, "station 'B': z2: a model of 2 layers has no such parameter"},
      {"B", "rho1", {{}, 9.0, 3.0, {}}, "", 0, fault_kind::bound, "station 'B': rho1: the bounds must satisfy 0 < LOW < HIGH"},
      {"B", "h1", {0.0, {}, {}, {}}, "c.csv", 7, fault_kind::fix, "c.csv:7: station 'B': h1: the value must be positive"},
      {"B", "h1", {{}, {}, {}, 3.0}, "", 0, fault_kind::bound, "station 'B': h1: a station's constraint is a fixed value"},
  };
  for (const auto& c : cases) {
    profile_options o;
    o.layers = 2;
    o.constraints.push_back({c.station, {c.name, c.given}, c.file, c.line});
    const auto r = invert_profile(s, o);
    ASSERT_FALSE(r) << c.says;
    EXPECT_EQ(r.failure().kind, c.kind) << r.failure().what;
    EXPECT_EQ(r.failure().what.find(c.says), 0u) << r.failure().what;
    EXPECT_EQ(r.failure().line, c.line) << r.failure().what;
  }
  profile_options o;
  o.layers = 2;
  // Two constraints on one parameter are checked against each other: 9 is above the upper bound 6,
  // whereas the fixed 6.5 within 5 to 8 passes in the report's test.
  o.constraints = {{"B", {"z1", {9.0, {}, {}, {}}}, {}, 0}, {"B", {"z1", {{}, 3.0, 6.0, {}}}, {}, 0}};
  const auto r = invert_profile(s, o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.failure().what, "station 'B': z1: the fixed value 9 lies outside its bound 3:6");
}

}  // namespace
