// What the model takes: one wording for every face, and no reading or model
// it accepts gives a value that is not finite.
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vescurve/arrays.h"
#include "vescurve/earth.h"

namespace {

using namespace vescurve;

// As a spacing this is refused; as the position of B or N it stands for a remote electrode.
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(Validate, ReadingsOfEachArray) {
  // The limits apply to the whole layout, not just to the numbers given: pole-dipole with a = 1e25
  // and n = 1e6 needs n a = 1e31, and Wenner with a = 1e30 spans 3 a = 3e30, so both are refused
  // although a alone is in range. The least MN/2 beside AB/2 is inclusive: 1 beside 1e8 is taken.
  // Zero is the ideal array, so it escapes the lower limit that refuses 1e-310.
  const struct {
    array_kind a;
    placement p;
    const char* refusal;  // nullptr: taken
  } rows[] = {
      {array_kind::schlumberger, {10, 0}, nullptr},  // the ideal array
      {array_kind::schlumberger, {10.1, 0.3}, nullptr},
      {array_kind::schlumberger, {10, 10}, "MN/2 10 must be at least 0 and less than AB/2 10"},
      {array_kind::schlumberger, {10, -1}, "MN/2 -1 must be at least 0 and less than AB/2 10"},
      {array_kind::schlumberger, {0, 0}, "AB/2 0 must be positive and finite"},
      {array_kind::schlumberger, {NAN, 0}, "AB/2 nan must be positive and finite"},
      {array_kind::schlumberger, {inf, 0}, "AB/2 inf must be positive and finite"},
      {array_kind::schlumberger, {1e31, 0}, "AB/2 1e+31 is outside the lengths the model takes (1e-30 to 1e30)"},
      {array_kind::schlumberger, {1e-300, 0}, "AB/2 1e-300 is outside the lengths the model takes (1e-30 to 1e30)"},
      {array_kind::schlumberger, {1, 1e-310}, "MN/2 1e-310 is outside the lengths the model takes (1e-30 to 1e30)"},
      // Found by the fuzzer: an MN/2 so short beside AB/2 that nothing is left of the difference.
      {array_kind::schlumberger, {3.1e29, 1}, "MN/2 1 is too short beside AB/2 3.1e+29 to measure (at least 1e-8 of it; 0 is the ideal array)"},
      {array_kind::schlumberger, {1e8, 1}, nullptr},
      {array_kind::dipole_dipole, {5, 1e7}, "dipole-dipole takes n up to 1e6, not 1e+07"},
      {array_kind::wenner, {5, 0}, nullptr},
      {array_kind::wenner, {5, 1}, "wenner takes no second spacing"},
      {array_kind::wenner, {1e30, 0}, "a 1e+30 is outside the lengths the model takes (1e-30 to 1e30)"},
      {array_kind::pole_pole, {5, 2}, "pole-pole takes no second spacing"},
      {array_kind::dipole_dipole, {5, 3}, nullptr},
      {array_kind::dipole_dipole, {5, 0}, "dipole-dipole needs n > 0, not 0"},
      {array_kind::pole_dipole, {5, inf}, "pole-dipole needs n > 0, not inf"},
      {array_kind::pole_dipole, {1e25, 1e6},
       "a 1e+25 and n 1e+06 place electrodes outside the lengths the model takes (1e-30 to 1e30)"},
  };
  const std::vector<double> rho = {10, 100}, thk = {5};
  for (const auto& r : rows) {
    const auto v = validate(r.a, r.p);
    if (!r.refusal) {
      ASSERT_TRUE(v.ok()) << v.failure().what;
      double value = 0;
      // Acceptance is checked against the model too: a taken reading must give a finite, positive
      // value. The spans of length one wrap the single placement and the single result.
      apparent_resistivity_curve(r.a, {&r.p, 1}, rho, thk, {&value, 1});
      EXPECT_TRUE(std::isfinite(value) && value > 0) << array_name(r.a) << " " << r.p.spacing;
    } else {
      ASSERT_FALSE(v.ok()) << r.refusal;
      EXPECT_EQ(v.failure().what, r.refusal);
    }
  }
}

TEST(Validate, ElectrodesByPosition) {
  // Positions stand in the order A, B, M, N. With A at 0, B at 10, M at 5 and N remote, M is 5
  // from both current electrodes, so their potentials cancel, 1/5 - 1/5 = 0, and N adds nothing:
  // there is no difference to turn into a resistivity.
  const struct {
    electrodes e;
    const char* refusal;
  } rows[] = {
      {{-10, 10, -1, 1}, nullptr},
      {{0, inf, 5, inf}, nullptr},
      {{0, 0, 5, 10}, "A and B stand at one place: no current flows"},
      {{0, 10, 5, 5}, "M and N stand at one place: there is no potential difference"},
      {{0, 10, 5, inf}, "the electrodes measure no potential difference over a uniform earth"},
      {{0, 10, 0, 3}, "a current electrode stands where a potential electrode does"},
      {{inf, 10, 0, 3}, "A and M must be on the line; only B and N may be remote (inf)"},
      {{0, NAN, 1, 3}, "a position is not a number"},
      {{0, 1e31, 1, 3}, "position 1e+31 is outside the lengths the model takes (1e-30 to 1e30)"},
  };
  for (const auto& r : rows) {
    const auto v = validate(r.e);
    if (!r.refusal) {
      EXPECT_TRUE(v.ok()) << v.failure().what;
      EXPECT_TRUE(std::isfinite(apparent_resistivity_filter(std::vector<double>{10, 100}, std::vector<double>{5}, r.e)));
    } else {
      ASSERT_FALSE(v.ok()) << r.refusal;
      EXPECT_EQ(v.failure().what, r.refusal);
    }
  }
}

TEST(Validate, TheLayeredEarth) {
  // Both ends of the range are taken: 1e-30 and 1e30 pass. A zero thickness passes but 1e-310 does
  // not, being neither zero nor in range. The limit of 100 layers counts the basement, so 101
  // resistivities with 100 thicknesses fail. Those vectors are built with parentheses, a count and
  // a value; braces would make two elements.
  const struct {
    std::vector<double> rho, thk;
    const char* refusal;
  } rows[] = {
      {{10}, {}, nullptr},
      {{10, 100}, {0}, nullptr},  // a layer of no thickness is harmless
      {{1e-30, 1e30}, {1e30}, nullptr},
      {{}, {}, "0 layers: the model takes 1 to 100, counting the basement"},
      {std::vector<double>(101, 10), std::vector<double>(100, 1), "101 layers: the model takes 1 to 100, counting the basement"},
      {{10, 100}, {}, "2 resistivities need 1 thickness, not 0"},
      {{10}, {1}, "1 resistivity needs 0 thicknesses, not 1"},
      {{10, -1}, {1}, "resistivity 2 (-1) must be positive and finite"},
      {{10, 1e39}, {1}, "resistivity 2 (1e+39) is outside the values the model takes (1e-30 to 1e30)"},
      {{FLT_MIN, 10}, {1}, "resistivity 1 (1.1754943508222875e-38) is outside the values the model takes (1e-30 to 1e30)"},
      {{10, 100}, {-0.5}, "thickness 1 (-0.5) must be finite and not negative"},
      {{10, 100}, {NAN}, "thickness 1 (nan) must be finite and not negative"},
      {{10, 100}, {1e-310}, "thickness 1 (1e-310) is outside the values the model takes (1e-30 to 1e30)"},
  };
  for (const auto& r : rows) {
    const auto v = validate_earth(r.rho, r.thk);
    if (!r.refusal) {
      EXPECT_TRUE(v.ok()) << v.failure().what;
    } else {
      ASSERT_FALSE(v.ok()) << r.refusal;
      EXPECT_EQ(v.failure().what, r.refusal);
    }
  }
  // A value at fault is located, and its reason stands alone for a face that
  // names the value its own way.
  const auto v = validate_earth(std::vector<double>{10, 20, 30}, std::vector<double>{1, -2});
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.failure().field, "thk");
  EXPECT_EQ(v.failure().line, 2u);
  // The second argument says whether zero is allowed, as for a thickness, or not, as for a
  // resistivity, and the wording changes with it.
  EXPECT_EQ(validate_value(-2, true).failure().what, "must be finite and not negative");
  EXPECT_EQ(validate_value(0, false).failure().what, "must be positive and finite");
  EXPECT_TRUE(validate_value(0, true).ok());
  EXPECT_EQ(validate_earth(std::vector<double>{10, 20}, std::vector<double>{}).failure().line, 0u);
}

// First and second spacings are paired: lists of equal length go together, a list of one is
// repeated to the other's length, on either side, and an empty second list gives 0. So 10, 20, 30
// with 1 makes three readings, and 2.5 with 1, 2 makes two.
TEST(Validate, OneValueOrOneForEachReading) {
  const auto sch = array_kind::schlumberger;
  const auto both = placements(sch, std::vector<double>{10, 20, 30}, std::vector<double>{1});
  ASSERT_TRUE(both.ok());
  ASSERT_EQ(both->size(), 3u);
  EXPECT_EQ((*both)[2].spacing, 30);
  EXPECT_EQ((*both)[2].second, 1);  // the one value serves every reading
  const auto one = placements(array_kind::dipole_dipole, std::vector<double>{2.5}, std::vector<double>{1, 2});
  ASSERT_TRUE(one.ok());
  EXPECT_EQ((*one)[1].spacing, 2.5);
  EXPECT_EQ((*one)[1].second, 2);
  const auto alone = placements(array_kind::wenner, std::vector<double>{1, 2}, {});
  ASSERT_TRUE(alone.ok());
  EXPECT_EQ((*alone)[1].second, 0);
  const struct {
    std::vector<double> first, second;
    fault_kind kind;
    const char* field;
    std::size_t line;
    const char* what;
  } refusals[] = {
      {{10, 20}, {1, 2, 3}, fault_kind::value, "lengths", 0, "one value, or one for each reading"},
      {{10, 20, 30}, {1, 2}, fault_kind::value, "lengths", 0, "one value, or one for each reading"},
      {{10, 20}, {1, 25}, fault_kind::reading, "", 2, "MN/2 25 must be at least 0 and less than AB/2 20"},
      {{10, -1}, {}, fault_kind::reading, "", 2, "AB/2 -1 must be positive and finite"},
  };
  for (const auto& r : refusals) {
    const auto p = placements(sch, r.first, r.second);
    ASSERT_FALSE(p.ok()) << r.what;
    EXPECT_EQ(p.failure().kind, r.kind);
    EXPECT_EQ(p.failure().field, r.field);
    EXPECT_EQ(p.failure().line, r.line);
    EXPECT_EQ(p.failure().what, r.what);
  }
}

TEST(Names, EveryArrayByNameAndNumber) {
  // The number of an array is its index in array_kinds, so reordering that list changes what a
  // number means. With five kinds, 0 to 4 are valid, and -1 and 5 give nullopt. Names match by
  // exact case: Wenner is not found.
  for (std::size_t k = 0; k < std::size(array_kinds); ++k) {
    EXPECT_EQ(array_named(array_name(array_kinds[k])), array_kinds[k]);
    EXPECT_EQ(array_numbered(static_cast<int>(k)), array_kinds[k]);
  }
  EXPECT_EQ(array_numbered(-1), std::nullopt);
  EXPECT_EQ(array_numbered(5), std::nullopt);
  EXPECT_EQ(array_named("Wenner"), std::nullopt);
  EXPECT_EQ(array_name_list(), "schlumberger, wenner, dipole-dipole, pole-dipole or pole-pole");
}

}  // namespace
