// Many curves over threads.  The abscissae are made once; each thread takes
// the next run of models until none is left, so the work spreads evenly
// whatever the layer counts.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "vescurve/model.h"

namespace vescurve {

void appres_many(const filter& f, std::span<const layered_model> models, std::span<const float> ab,
                 std::span<float> rhoa, unsigned threads) {
  if (models.empty() || ab.empty()) return;
  const spacing_grid grid = make_grid(f, ab);
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  constexpr std::size_t chunk = 64;
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, (models.size() + chunk - 1) / chunk));
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (;;) {
      const std::size_t a = next.fetch_add(chunk);
      if (a >= models.size()) return;
      for (std::size_t k = a; k < std::min(models.size(), a + chunk); ++k)
        appres(grid, models[k].rho, models[k].thk, rhoa.subspan(k * ab.size(), ab.size()));
    }
  };
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
}

}  // namespace vescurve
