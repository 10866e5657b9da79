// Sampled starts: the sampler's best models of a layer count, as starting
// models for the fit.
#include <algorithm>
#include <vector>

#include "core/cancellation.h"
#include "search/search.h"
#include "vescurve/earth.h"

namespace vescurve::stages {

// Pools the models of exactly nl layers from the sampler's chains and returns up to count distinct
// ones by rising chi2, each as its ln rho values followed by its ln thicknesses. The result is
// shorter than count, or empty, where the chains hold too few.
std::vector<std::vector<double>> sampled_models(const std::vector<obs>& data, const invert_options& o, int nl,
                                                        std::size_t count) {
  sample_options so;
  so.samples = o.sampled_starts;
  so.thin = 1;
  so.max_layers = nl;
  so.threads = 1;
  so.cancelled = o.cancelled;
  const std::vector<chain_outcome> chains = run_chains(make_sampling(data, so)).chains;
  poll(o.cancelled);
  // These point into chains, which must stay alive and unchanged until out is filled.
  std::vector<const posterior_sample*> found;
  for (const auto& c : chains) {
    if (c.best.rho.size() == static_cast<std::size_t>(nl)) found.push_back(&c.best);
    for (const auto& k : c.kept)
      if (k.rho.size() == static_cast<std::size_t>(nl)) found.push_back(&k);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto* a, const auto* b) { return a->chi2 < b->chi2; });
  std::vector<std::vector<double>> out;
  for (const auto* k : found) {
    if (out.size() == count) break;
    const earth e = earth::from_depths(k->rho, k->depth);
    std::vector<double> x = e.log_rho();
    for (const double h : e.log_thk()) x.push_back(h);
    // A model pooled both as a chain's best and as a kept one takes only one of the count places;
    // only exactly equal values match.
    if (std::find(out.begin(), out.end(), x) == out.end()) out.push_back(std::move(x));
  }
  return out;
}

}  // namespace vescurve::stages
