// Many curves over threads.  The abscissae are made once; each thread takes
// the next run of models until none is left, so the work spreads evenly
// whatever the layer counts.
#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "vescurve/arrays.h"
#include "vescurve/model.h"

namespace vescurve {

namespace {

// fn(k) for k < count, runs of models to each thread as it comes free.
template <class F>
void over_threads(std::size_t count, unsigned threads, F fn) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  constexpr std::size_t chunk = 64;
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, (count + chunk - 1) / chunk));
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (;;) {
      const std::size_t a = next.fetch_add(chunk);
      if (a >= count) return;
      for (std::size_t k = a; k < std::min(count, a + chunk); ++k) fn(k);
    }
  };
  // Threads the system will not make are not needed: the ones made, and
  // this one, take all the work between them.
  std::vector<std::thread> pool;
  try {
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
  } catch (const std::system_error&) {
  }
  work();
  for (auto& t : pool) t.join();
}

}  // namespace

void appres_many(const filter& f, std::span<const layered_model> models, std::span<const float> ab,
                 std::span<float> rhoa, unsigned threads) {
  if (models.empty() || ab.empty()) return;
  const spacing_grid grid = make_grid(f, ab);
  over_threads(models.size(), threads, [&](std::size_t k) {
    appres(grid, models[k].rho, models[k].thk, rhoa.subspan(k * ab.size(), ab.size()));
  });
}

void apparent_resistivity_many(std::span<const earth_model> models, std::span<const electrodes> readings,
                               std::span<double> rhoa, unsigned threads) {
  if (models.empty() || readings.empty()) return;
  over_threads(models.size(), threads, [&](std::size_t k) {
    apparent_resistivity_filter(models[k].rho, models[k].thk, readings, rhoa.subspan(k * readings.size(), readings.size()));
  });
}

}  // namespace vescurve
