// The fit's two searches on problems whose answers are known: the sparse
// descent's stops and its solution of a small banded least-squares
// problem, and the Occam weight search's choice on scripted misfits.
#include <cmath>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "fit/occam.h"
#include "fit/sparse_descent.h"

namespace {

using namespace vescurve::stages;
using vescurve::stop_status;

// r_i = exp(z_i) - c_i, and tie rows w (z_i - z_(i+1)): banded normal
// equations, as a profile's.  The cost's minimum is found by the descent
// and checked against its gradient.
struct chain_problem {
  std::vector<double> c;
  double w = 0.5;
  bool broken = false;  // a cost that is not a number
  VectorXd at;

  double cost(const VectorXd& z) const {
    double f = 0;
    for (Eigen::Index i = 0; i < z.size(); ++i) f += std::pow(std::exp(z[i]) - c[static_cast<std::size_t>(i)], 2);
    for (Eigen::Index i = 0; i + 1 < z.size(); ++i) f += std::pow(w * (z[i] - z[i + 1]), 2);
    return broken ? std::nan("") : f;
  }
  VectorXd gradient(const VectorXd& z) const {
    VectorXd g = VectorXd::Zero(z.size());
    for (Eigen::Index i = 0; i < z.size(); ++i) g[i] += (std::exp(z[i]) - c[static_cast<std::size_t>(i)]) * std::exp(z[i]);
    for (Eigen::Index i = 0; i + 1 < z.size(); ++i) {
      g[i] += w * w * (z[i] - z[i + 1]);
      g[i + 1] -= w * w * (z[i] - z[i + 1]);
    }
    return g;
  }
  void normal_equations(const VectorXd& z, sparse_matrix& A, VectorXd& g) const {
    std::vector<Eigen::Triplet<double>> t;
    for (Eigen::Index i = 0; i < z.size(); ++i) t.emplace_back(i, i, std::exp(2 * z[i]));
    for (Eigen::Index i = 0; i + 1 < z.size(); ++i) {
      t.emplace_back(i, i, w * w), t.emplace_back(i + 1, i + 1, w * w);
      t.emplace_back(i, i + 1, -w * w), t.emplace_back(i + 1, i, -w * w);
    }
    A.resize(z.size(), z.size());
    A.setFromTriplets(t.begin(), t.end());
    g = gradient(z);
  }
  sparse_descent_problem calls() {
    return {[this](const VectorXd& z, bool with_jacobian) {
              if (with_jacobian) at = z;
              return cost(z);
            },
            [this](const VectorXd& z, sparse_matrix& A, VectorXd& g) {
              EXPECT_EQ(z, at) << "the normal equations away from the last point with its Jacobian";
              normal_equations(z, A, g);
            }};
  }
};

TEST(SparseDescent, StopsAsItsStatusSays) {
  const std::vector<double> c{1, 3, 2, 8, 5, 5, 0.5, 2};
  chain_problem p;
  p.c = c;
  sparse_descent_options o;
  VectorXd z0 = VectorXd::Zero(8);
  // From afar: the minimum, where the gradient vanishes, in a few steps.
  int calls = 0;
  const descent_summary s = sparse_descent(p.calls(), z0, o, [&](int done) { EXPECT_EQ(done, ++calls); });
  EXPECT_EQ(s.status, stop_status::misfit_settled);
  EXPECT_TRUE(converged(s.status));
  EXPECT_GT(s.iterations, 2);
  EXPECT_LT(s.iterations, 30);
  EXPECT_EQ(calls, s.iterations);
  EXPECT_LT(p.gradient(s.z).norm(), 1e-2 * p.gradient(z0).norm());
  EXPECT_EQ(s.cost, p.cost(s.z));
  // The same problem, the same bits.
  const descent_summary again = sparse_descent(p.calls(), z0, o);
  EXPECT_EQ(again.z, s.z);
  EXPECT_EQ(again.iterations, s.iterations);

  const struct {
    const char* what;
    int max_iterations;
    double relative_gain, absolute_gain;
    bool from_the_end, broken;
    stop_status want;
    int iterations;
  } cases[] = {
      {"one iteration allowed", 1, 1e-6, 0, false, false, stop_status::iteration_cap, 1},
      {"none allowed", 0, 1e-6, 0, false, false, stop_status::iteration_cap, 0},
      {"every gain under the absolute tolerance", 50, 0, 1e9, false, false, stop_status::misfit_settled, 1},
      {"nothing left to gain", 50, 0, 0, true, false, stop_status::no_better_step, -1},
      {"a cost that is not a number", 50, 1e-6, 0, false, true, stop_status::not_finite, 0},
  };
  for (const auto& k : cases) {
    chain_problem q;
    q.c = c;
    q.broken = k.broken;
    sparse_descent_options ok = o;
    ok.max_iterations = k.max_iterations;
    ok.relative_gain = k.relative_gain;
    ok.absolute_gain = k.absolute_gain;
    const descent_summary t = sparse_descent(q.calls(), k.from_the_end ? s.z : z0, ok);
    EXPECT_EQ(t.status, k.want) << k.what;
    EXPECT_EQ(converged(t.status), k.want == stop_status::misfit_settled || k.want == stop_status::no_better_step) << k.what;
    if (k.iterations >= 0) {
      EXPECT_EQ(t.iterations, k.iterations) << k.what;
    }
    if (k.from_the_end) {
      EXPECT_LE(t.cost, s.cost) << k.what;
    }
  }
  EXPECT_STRNE(words(stop_status::no_better_step), words(stop_status::misfit_settled));
  EXPECT_STRNE(words(stop_status::iteration_cap), words(stop_status::not_finite));
}

// The search on a table of misfits by weight: it sees only what solve_at
// returns, and asks each fit from the one it says.
struct scripted {
  double (*chi2)(double log10_weight);
  std::vector<occam_trial> asked;
  double operator()(const occam_trial& t) {
    EXPECT_EQ(t.number, asked.size());
    asked.push_back(t);
    return chi2(t.log10_weight);
  }
};

TEST(Occam, ChoosesTheSmoothestThatMeetsTheGoal) {
  const double n = 100;
  const struct {
    const char* what;
    double (*chi2)(double);
    occam_options o;
    double want_weight;
    bool reached;
    std::size_t asked;
  } cases[] = {
      // chi2 falls as the weight does and reaches N at 10^0.
      {"reached on the grid", [](double w) { return w > 0.25 ? 300.0 : 90.0; }, {}, 0, true, 9},
      // Never under 150: the smoothest within 5% of the least (150 at w <= 1; 155 at w = 1.5).
      {"out of reach", [](double w) { return w > 1.75 ? 400.0 : w > 1.25 ? 155.0 : 150.0; }, {}, 1.5, false, 17},
      // 102 (within 5% of 99) comes before 99 reaches N: the profile's rule takes it.
      {"within 5% also when reached", [](double w) { return w > 2.25 ? 300.0 : w > 1.75 ? 102.0 : 99.0; },
       {4, -4, 0.5, 1.05, true, 0}, 2, true, 6},
      {"the sounding's rule there", [](double w) { return w > 2.25 ? 300.0 : w > 1.75 ? 102.0 : 99.0; }, {}, 1.5, true, 6},
  };
  for (const auto& k : cases) {
    scripted s{k.chi2, {}};
    const occam_choice c = occam_search(k.o, n, std::ref(s));
    EXPECT_EQ(c.log10_weight, k.want_weight) << k.what;
    EXPECT_EQ(c.reached, k.reached) << k.what;
    ASSERT_EQ(s.asked.size(), k.asked) << k.what;
    EXPECT_EQ(s.asked[c.chosen].log10_weight, c.log10_weight) << k.what;
    for (std::size_t i = 0; i < s.asked.size(); ++i) {
      EXPECT_EQ(s.asked[i].log10_weight, 4 - 0.5 * static_cast<double>(i)) << k.what;
      EXPECT_EQ(s.asked[i].from, i == 0 ? occam_trial::npos : i - 1) << k.what;
    }
  }
  // Bisected: between 10^0.5 (300) and 10^0 (90), the edge at 10^0.3.
  occam_options o;
  o.bisections = 6;
  scripted s{[](double w) { return w > 0.3 ? 300.0 : 90.0; }, {}};
  const occam_choice c = occam_search(o, n, std::ref(s));
  ASSERT_EQ(s.asked.size(), 9u + 6u);
  EXPECT_NEAR(c.log10_weight, 0.3, 0.5 / 64);
  EXPECT_LE(c.log10_weight, 0.3);
  EXPECT_EQ(s.asked[c.chosen].log10_weight, c.log10_weight);
  std::size_t chosen = 8;  // each halving starts from the fit chosen so far
  for (std::size_t i = 9; i < s.asked.size(); ++i) {
    EXPECT_TRUE(s.asked[i].bisection);
    EXPECT_EQ(s.asked[i].from, chosen);
    if (s.asked[i].log10_weight <= 0.3) chosen = i;
  }
  EXPECT_EQ(c.chosen, chosen);
}

}  // namespace
