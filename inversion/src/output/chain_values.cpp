// A fixed run's chain as numbers and back (vescurve/sampler.h): counts and
// integers as doubles, each exact, then the values themselves, so that a
// chain passes between workers with every bit.
//
//   number, steps, thin, curves, moves, proposed..., accepted..., best,
//   kept count, each kept sample
// and a sample: chain, layers, rho..., interfaces, depth..., chi2, noise,
// shifts count, shifts...
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "vescurve/sampler.h"

namespace vescurve {

namespace {

void put_sample(std::vector<double>& v, const posterior_sample& s) {
  v.push_back(s.chain);
  v.push_back(static_cast<double>(s.rho.size()));
  v.insert(v.end(), s.rho.begin(), s.rho.end());
  v.push_back(static_cast<double>(s.depth.size()));
  v.insert(v.end(), s.depth.begin(), s.depth.end());
  v.push_back(s.chi2);
  v.push_back(s.noise);
  v.push_back(static_cast<double>(s.shifts.size()));
  v.insert(v.end(), s.shifts.begin(), s.shifts.end());
}

// Reads the values in order, every count checked against what is left.
struct reader {
  const std::vector<double>& v;
  std::size_t at = 0;
  bool ok = true;

  double next() {
    if (at >= v.size()) {
      ok = false;
      return 0;
    }
    return v[at++];
  }
  // A whole number from 0 to most.
  long whole(double most) {
    const double x = next();
    if (!(x >= 0 && x <= most && std::floor(x) == x)) {
      ok = false;
      return 0;
    }
    return static_cast<long>(x);
  }
  std::vector<double> list() {
    const auto n = static_cast<std::size_t>(whole(static_cast<double>(v.size() - std::min(at, v.size()))));
    std::vector<double> out;
    for (std::size_t i = 0; ok && i < n; ++i) out.push_back(next());
    return out;
  }
  posterior_sample sample() {
    posterior_sample s;
    s.chain = static_cast<int>(whole(max_chains));
    s.rho = list();
    s.depth = list();
    s.chi2 = next();
    s.noise = next();
    s.shifts = list();
    ok = ok && !s.rho.empty() && s.depth.size() + 1 == s.rho.size();
    return s;
  }
};

}  // namespace

std::vector<double> chain_values(const sampled_chain& c) {
  std::vector<double> v{static_cast<double>(c.number), static_cast<double>(c.steps), static_cast<double>(c.thin),
                        static_cast<double>(c.curves), static_cast<double>(c.proposed.size())};
  for (const long p : c.proposed) v.push_back(static_cast<double>(p));
  for (const long a : c.accepted) v.push_back(static_cast<double>(a));
  put_sample(v, c.best);
  v.push_back(static_cast<double>(c.kept.size()));
  for (const auto& s : c.kept) put_sample(v, s);
  return v;
}

expected<sampled_chain> chain_of_values(const std::vector<double>& v) {
  constexpr double most = 9007199254740992.0;  // 2^53: every whole number below it exact
  reader r{v};
  sampled_chain c;
  c.number = static_cast<int>(r.whole(max_chains - 1));
  c.steps = r.whole(most);
  c.thin = static_cast<int>(r.whole(most));
  c.curves = r.whole(most);
  const auto moves = static_cast<std::size_t>(r.whole(static_cast<double>(v.size())));
  for (std::size_t i = 0; r.ok && i < moves; ++i) c.proposed.push_back(r.whole(most));
  for (std::size_t i = 0; r.ok && i < moves; ++i) c.accepted.push_back(r.whole(most));
  if (r.ok) c.best = r.sample();
  const auto kept = static_cast<std::size_t>(r.ok ? r.whole(static_cast<double>(v.size())) : 0);
  for (std::size_t i = 0; r.ok && i < kept; ++i) c.kept.push_back(r.sample());
  if (!r.ok || r.at != v.size()) return fault("not a chain of a run: its values end early, or run past its counts");
  return c;
}

}  // namespace vescurve
