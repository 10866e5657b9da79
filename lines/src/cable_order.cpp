// Electrodes numbered cable by cable (BGS PRIME): the numbers of a line laid
// out with several cables, or with electrodes added between them, need not
// follow the line.  The readings' dipoles (A B and M N, each two electrodes
// near one another) chain the electrodes in their order along it.
#include <algorithm>

#include "parts.h"

namespace vescurve::lines {

namespace {

// The longest dipole, as a difference of the electrodes' ranks.
std::size_t longest_dipole(const line_data& d, const std::vector<std::size_t>& rank) {
  std::size_t most = 0;
  const auto span = [&](std::size_t p, std::size_t q) {
    most = std::max(most, rank[p] > rank[q] ? rank[p] - rank[q] : rank[q] - rank[p]);
  };
  for (const auto& r : d.readings) {
    if (r.b) span(r.a, *r.b);
    if (r.n) span(r.m, *r.n);
  }
  return most;
}

}  // namespace

std::optional<std::vector<std::size_t>> dipole_chain(const line_data& d, std::size_t count) {
  // The graph of the dipoles, each electrode with its partners.
  std::vector<std::vector<std::size_t>> near(count);
  std::vector<bool> used(count, false);
  const auto link = [&](std::size_t p, std::size_t q) {
    used[p] = used[q] = true;
    if (p == q) return;
    near[p].push_back(q);
    near[q].push_back(p);
  };
  for (const auto& r : d.readings) {
    if (r.b) link(r.a, *r.b);
    if (r.n) link(r.m, *r.n);
    used[r.a] = used[r.m] = true;
  }
  std::size_t electrodes = 0, start = count;
  for (std::size_t k = 0; k < count; ++k) {
    auto& v = near[k];
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    if (!used[k]) continue;
    ++electrodes;
    // An end of the line: the fewest partners, the lowest number of those.
    if (start == count || v.size() < near[start].size()) start = k;
  }
  if (electrodes < 3) return std::nullopt;
  // From the end, each next electrode the partner of the last that most of
  // those placed already are partners of (the nearest one along the line:
  // a dipole of k spacings reaches k - 1 fewer of them), then the one of the
  // fewest partners, then the lowest number.
  std::vector<std::size_t> order, placed_near(count, 0);
  std::vector<bool> placed(count, false);
  order.reserve(electrodes);
  for (std::size_t at = start;;) {
    order.push_back(at);
    placed[at] = true;
    for (const std::size_t q : near[at]) ++placed_near[q];
    if (order.size() == electrodes) break;
    std::size_t next = count;
    for (const std::size_t q : near[at]) {
      if (placed[q]) continue;
      if (next == count || placed_near[q] > placed_near[next] ||
          (placed_near[q] == placed_near[next] && near[q].size() < near[next].size()))
        next = q;
    }
    if (next == count) return std::nullopt;  // the dipoles chain no line
    at = next;
  }
  // Taken only where it shortens the longest dipole: a line numbered in its
  // order (an electrode left out, say) keeps its numbers.
  std::vector<std::size_t> by_number(count), by_chain(count, 0);
  for (std::size_t k = 0; k < count; ++k) by_number[k] = k;
  for (std::size_t k = 0; k < order.size(); ++k) by_chain[order[k]] = k;
  if (longest_dipole(d, by_chain) >= longest_dipole(d, by_number)) return std::nullopt;
  return order;
}

void place_in_chain_order(line_data& d, std::size_t count) {
  const auto order = dipole_chain(d, count);
  if (!order) {
    place_numbered(d, count);
    return;
  }
  std::vector<std::size_t> rank(count, 0);
  for (std::size_t k = 0; k < order->size(); ++k) rank[(*order)[k]] = k;
  for (auto& r : d.readings) {
    r.a = rank[r.a];
    r.m = rank[r.m];
    if (r.b) r.b = rank[*r.b];
    if (r.n) r.n = rank[*r.n];
  }
  place_numbered(d, order->size());
}

}  // namespace vescurve::lines
