// Designs the J0 Hankel filters of the general array model by least squares,
// and prints each as a C++ table.
//
//   integral f(lambda) J0(lambda r) dlambda  ~  (1/r) sum_i w_i f(lambda_i / r),
//   lambda_i = 10^(lo + i / per_decade)
//
// The weights fit, in relative error, the pairs exp(-a lambda) <->
// 1 / sqrt(r^2 + a^2) for a / r from 10^-3.5 to 10^(-1.5 - lo), and f = 1 <-> 1 / r:
// the layered kernel less its top resistivity is a sum of such exponentials
// (its images), so the filter serves every layered model.  The least squares
// run in long double: in double they stall near 1e-8, and an apparent
// resistivity that is a small difference of large images (a conductive
// basement, a short MN) needs the weights good to parts in 1e12.
// The general model samples the kernel on a finer grid, four points to each of
// the filter's steps, so that every distance of a curve shares one set of
// samples; the table gives the grid's steps within a decade.
//
// The long filter reaches ten decades further down, for kernels whose
// structure lies far below the short one's first abscissa (a contrast of
// 1e5 and more).  Its unknowns are the weights over min(1, lambda_i): a low
// abscissa's weight is of the order of lambda_i itself, and unscaled the
// least squares lose those columns to rounding (the short filter, whose
// table predates the scaling, fits to 2.8e-12; scaled, the long one to 3e-15).
//   design_j0_filter            the short table (model/src/j0_filter.h)
//   design_j0_filter long       the long table (model/src/j0_long_filter.h)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <Eigen/Dense>

int main(int argc, char** argv) {
  const bool long_filter = argc > 1 && std::strcmp(argv[1], "long") == 0;
  constexpr int per_decade = 15;
  const double lo = long_filter ? -18 : -8, hi = 4;
  const double top = -1.5 - lo;  // the fitted a / r end at 10^top
  const double d = std::log(10.0) / per_decade;
  const int n = static_cast<int>((hi - lo) * per_decade) + 1;
  std::vector<long double> lam(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) lam[static_cast<std::size_t>(i)] = std::exp((long double)lo * std::log(10.0L) + i * (long double)d);
  std::vector<double> as;
  for (double e = -3.5; e <= top; e += 0.01) as.push_back(std::pow(10.0, e));
  Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic> A(static_cast<Eigen::Index>(as.size() + 1), n);
  Eigen::Matrix<long double, Eigen::Dynamic, 1> b(static_cast<Eigen::Index>(as.size() + 1));
  for (std::size_t j = 0; j < as.size(); ++j) {
    const long double want = 1 / std::sqrt(1 + (long double)as[j] * as[j]);
    for (int i = 0; i < n; ++i) A(static_cast<Eigen::Index>(j), i) = std::exp(-(long double)as[j] * lam[static_cast<std::size_t>(i)]) / want;
    b[static_cast<Eigen::Index>(j)] = 1;
  }
  for (int i = 0; i < n; ++i) A(static_cast<Eigen::Index>(as.size()), i) = 1;
  b[static_cast<Eigen::Index>(as.size())] = 1;
  std::vector<long double> scale(static_cast<std::size_t>(n), 1);
  if (long_filter)
    for (int i = 0; i < n; ++i) {
      scale[static_cast<std::size_t>(i)] = std::min((long double)1, lam[static_cast<std::size_t>(i)]);
      A.col(i) *= scale[static_cast<std::size_t>(i)];
    }
  Eigen::Matrix<long double, Eigen::Dynamic, 1> w = A.completeOrthogonalDecomposition().solve(b);
  for (int i = 0; i < n; ++i) w[i] *= scale[static_cast<std::size_t>(i)];
  double worst = 0;
  for (double e = -3.5; e <= top; e += 0.00137) {
    const double a = std::pow(10.0, e), want = 1 / std::sqrt(1 + a * a);
    double s = 0;
    for (int i = 0; i < n; ++i) s += (double)w[i] * std::exp(-a * (double)lam[static_cast<std::size_t>(i)]);
    worst = std::fmax(worst, std::fabs(s / want - 1));
  }
  std::printf("// Made by tools/design_j0_filter%s: %d weights, %d a decade from 1e%g; worst relative\n",
              long_filter ? " long" : "", n, per_decade, lo);
  std::printf("// error %.2e on the exponential pairs it was fitted to.\n", worst);
  if (long_filter)
    std::printf("// It samples j0_filter's grid, and ends where that filter ends.\n");
  std::printf("#pragma once\n\nnamespace vescurve::%s {\n\n", long_filter ? "j0_long_filter" : "j0_filter");
  std::printf("constexpr int count = %d;\n", n);
  if (long_filter)
    std::printf("// The first abscissa's grid point below j0_filter's first.\nconstexpr int below = %d;\n",
                static_cast<int>((-8 - lo) * 4 * per_decade));
  std::printf("\n");
  if (!long_filter) {
    std::printf("// lambda_i and w_i.\nconstexpr double abscissa[count] = {\n");
    for (int i = 0; i < n; ++i) std::printf("    %a,\n", (double)lam[static_cast<std::size_t>(i)]);
    std::printf("};\n\n");
  } else {
    std::printf("// w_i.\n");
  }
  std::printf("constexpr double weight[count] = {\n");
  for (int i = 0; i < n; ++i) std::printf("    %a,\n", (double)w[i]);
  std::printf("};\n\n");
  if (!long_filter) {
    std::printf("// The sample grid: lambda_j = 10^(first_decade + j / (lattice per_decade)), made as\n");
    std::printf("// step[j mod %d] times a power of ten.\n", 4 * per_decade);
    std::printf("constexpr int per_decade = %d, lattice = 4;\nconstexpr int first_decade = %d;\n", per_decade, (int)lo);
    std::printf("constexpr double step[lattice * per_decade] = {\n");
    for (int q = 0; q < 4 * per_decade; ++q) std::printf("    %a,\n", (double)std::pow(10.0L, q / (4.0L * per_decade)));
    std::printf("};\n\n");
  }
  std::printf("}  // namespace vescurve::%s\n", long_filter ? "j0_long_filter" : "j0_filter");
}
