// The misfit of a given model: at the model an inversion fitted, the
// inversion's own figures; elsewhere, what a changed model costs.
#include "vescurve/misfit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "example_file.h"

namespace {

using namespace vescurve;

struct fitted_model {
  std::vector<double> rho, thk;
};
fitted_model model_of(const inversion_result& r) {
  fitted_model m;
  for (std::size_t k = 0; k < r.layers.size(); ++k) {
    m.rho.push_back(r.layers[k].rho);
    if (k + 1 < r.layers.size()) m.thk.push_back(r.layers[k].thk);
  }
  return m;
}

// Ideal readings (the 70-point path), segments of MN/2 (the general model),
// with and without static shifts, and a dipole-dipole sounding: the fit's
// values bit for bit, its chi2 and RMS misfit to rounding.
TEST(Misfit, AtTheFittedModelIsTheInversions) {
  const struct {
    const char* file;
    array_kind array;
    bool shifts;
  } cases[] = {
      {"field-sounding.dat", array_kind::schlumberger, false},
      {"segmented-sounding.dat", array_kind::schlumberger, false},
      {"segmented-sounding.dat", array_kind::schlumberger, true},
      {"dipole-sounding.dat", array_kind::dipole_dipole, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.shifts ? " with shifts" : ""));
    const auto d = parse_data(example(c.file), default_error, {}, c.array);
    ASSERT_TRUE(d);
    invert_options o;
    o.array = c.array;
    o.segment_shift = c.shifts;
    const auto r = invert(d->readings, o);
    ASSERT_TRUE(r) << r.failure().what;
    if (c.shifts) {
      ASSERT_FALSE(r->shifts.empty());
    }
    const auto m = model_of(*r);
    const auto got = misfit_of(c.array, d->readings, m.rho, m.thk, r->shifts);
    ASSERT_TRUE(got) << got.failure().what;
    EXPECT_EQ(got->n, r->n);
    // The fit sums its misfit its own way (its solver's norm): the same to rounding.
    EXPECT_NEAR(got->rms_percent, r->rms_percent, 1e-12 * r->rms_percent);
    EXPECT_NEAR(got->chi2, r->chi2, 1e-12 * r->chi2);
    EXPECT_EQ(got->chi2_per_n, got->chi2 / static_cast<double>(got->n));
    ASSERT_EQ(got->response.size(), r->response.size());
    for (std::size_t i = 0; i < got->response.size(); ++i) {
      EXPECT_EQ(got->response[i], r->response[i]) << "reading " << i + 1;
      const auto& x = d->readings[i];
      EXPECT_NEAR(got->residuals[i], std::log(got->response[i] / x.rhoa) / x.error, 1e-9);
    }
  }
}

// A model moved away from the fit misfits more; a reading the model cannot
// reach, and a model or reading out of range, are said, not guessed.
TEST(Misfit, ElsewhereAndRefused) {
  const auto d = parse_data(example("field-sounding.dat"), default_error);
  ASSERT_TRUE(d);
  const auto r = invert(d->readings, invert_options{});
  ASSERT_TRUE(r);
  auto m = model_of(*r);
  m.rho[0] *= 2;
  const auto moved = misfit_of(array_kind::schlumberger, d->readings, m.rho, m.thk);
  ASSERT_TRUE(moved);
  EXPECT_GT(moved->chi2, 1.5 * r->chi2);
  EXPECT_GT(moved->rms_percent, r->rms_percent);

  // A two-layer model and its curve's value at 10 m, checked by hand: one
  // reading exactly on it, one 10% above.
  const std::vector<double> rho{10, 100}, thk{10};
  const auto on = misfit_of(array_kind::schlumberger, {{10, 1, 0.05}}, rho, thk);
  ASSERT_TRUE(on);
  const double v = on->response[0];
  const auto two = misfit_of(array_kind::schlumberger, {{10, v, 0.05}, {10, v * 1.1, 0.05}}, rho, thk);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->residuals[0], 0);
  EXPECT_NEAR(two->residuals[1], -std::log(1.1) / 0.05, 1e-12);
  EXPECT_NEAR(two->rms_percent, 100 * std::log(1.1) / std::sqrt(2.0), 1e-9);

  EXPECT_FALSE(misfit_of(array_kind::schlumberger, {}, rho, thk));
  EXPECT_FALSE(misfit_of(array_kind::schlumberger, {{10, 50, 0.05}}, {10, -1}, thk));
  EXPECT_FALSE(misfit_of(array_kind::schlumberger, {{10, 50, 0.05}}, rho, {}));
  const auto bad = misfit_of(array_kind::schlumberger, {{10, 50, 0.05}, {20, 0, 0.05}}, rho, thk);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.failure().line, 2u);
}

}  // namespace
