// Designs the J0 Hankel filter of the general array model by least squares,
// and prints it as a C++ table (model/src/j0_filter.h).
//
//   integral f(lambda) J0(lambda r) dlambda  ~  (1/r) sum_i w_i f(lambda_i / r),
//   lambda_i = 10^(lo + i / per_decade)
//
// The weights fit, in relative error, the pairs exp(-a lambda) <->
// 1 / sqrt(r^2 + a^2) for a / r from 10^-3.5 to 10^6.5, and f = 1 <-> 1 / r:
// the layered kernel less its top resistivity is a sum of such exponentials
// (its images), so the filter serves every layered model.  The least squares
// run in long double: in double they stall near 1e-8, and an apparent
// resistivity that is a small difference of large images (a conductive
// basement, a short MN) needs the weights good to parts in 1e12.
// The general model samples the kernel on a finer grid, four points to each of
// the filter's steps, so that every distance of a curve shares one set of
// samples; the table gives the grid's steps within a decade.
//   design_j0_filter            the table on standard output
#include <cmath>
#include <cstdio>
#include <vector>

#include <Eigen/Dense>

int main() {
  constexpr int per_decade = 15;
  constexpr double lo = -8, hi = 4;
  const double d = std::log(10.0) / per_decade;
  const int n = static_cast<int>((hi - lo) * per_decade) + 1;
  std::vector<long double> lam(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) lam[static_cast<std::size_t>(i)] = std::exp((long double)lo * std::log(10.0L) + i * (long double)d);
  std::vector<double> as;
  for (double e = -3.5; e <= 6.5; e += 0.01) as.push_back(std::pow(10.0, e));
  Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic> A(static_cast<Eigen::Index>(as.size() + 1), n);
  Eigen::Matrix<long double, Eigen::Dynamic, 1> b(static_cast<Eigen::Index>(as.size() + 1));
  for (std::size_t j = 0; j < as.size(); ++j) {
    const long double want = 1 / std::sqrt(1 + (long double)as[j] * as[j]);
    for (int i = 0; i < n; ++i) A(static_cast<Eigen::Index>(j), i) = std::exp(-(long double)as[j] * lam[static_cast<std::size_t>(i)]) / want;
    b[static_cast<Eigen::Index>(j)] = 1;
  }
  for (int i = 0; i < n; ++i) A(static_cast<Eigen::Index>(as.size()), i) = 1;
  b[static_cast<Eigen::Index>(as.size())] = 1;
  const Eigen::Matrix<long double, Eigen::Dynamic, 1> w = A.completeOrthogonalDecomposition().solve(b);
  double worst = 0;
  for (double e = -3.5; e <= 6.5; e += 0.00137) {
    const double a = std::pow(10.0, e), want = 1 / std::sqrt(1 + a * a);
    double s = 0;
    for (int i = 0; i < n; ++i) s += (double)w[i] * std::exp(-a * (double)lam[static_cast<std::size_t>(i)]);
    worst = std::fmax(worst, std::fabs(s / want - 1));
  }
  std::printf("// Made by tools/design_j0_filter: %d weights, %d a decade from 1e%g; worst relative\n", n, per_decade, lo);
  std::printf("// error %.2e on the exponential pairs it was fitted to.\n", worst);
  std::printf("#pragma once\n\nnamespace vescurve::j0_filter {\n\n");
  std::printf("constexpr int count = %d;\n\n", n);
  std::printf("// lambda_i and w_i.\nconstexpr double abscissa[count] = {\n");
  for (int i = 0; i < n; ++i) std::printf("    %a,\n", (double)lam[static_cast<std::size_t>(i)]);
  std::printf("};\n\nconstexpr double weight[count] = {\n");
  for (int i = 0; i < n; ++i) std::printf("    %a,\n", (double)w[i]);
  std::printf("};\n\n// The sample grid: lambda_j = 10^(first_decade + j / (lattice per_decade)), made as\n");
  std::printf("// step[j mod %d] times a power of ten.\n", 4 * per_decade);
  std::printf("constexpr int per_decade = %d, lattice = 4;\nconstexpr int first_decade = %d;\n", per_decade, (int)lo);
  std::printf("constexpr double step[lattice * per_decade] = {\n");
  for (int q = 0; q < 4 * per_decade; ++q) std::printf("    %a,\n", (double)std::pow(10.0L, q / (4.0L * per_decade)));
  std::printf("};\n\n}  // namespace vescurve::j0_filter\n");
}
