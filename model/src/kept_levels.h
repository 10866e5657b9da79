// Which kernel levels a model shares with an earlier one: the levels from
// the first layer down to which the two agree, bit for bit, from the
// basement up (the memo of the ideal path, and the general model's levels
// of recent models).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vescurve {

inline bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
inline bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The first k such that layers k .. nl - 1 of (rho, thk) are those of the
// earlier model's last layers (the basement's resistivity, and the
// resistivities and thicknesses above it): levels k .. nl - 2 are the
// earlier model's levels k + old - nl.  nl - 1 where none are shared.
template <class T>
std::size_t first_kept_level(std::span<const T> rho, std::span<const T> thk, std::span<const T> old_rho,
                             std::span<const T> old_thk) {
  const std::size_t nl = rho.size(), old = old_rho.size();
  std::size_t keep = nl - 1;
  if (old < 2 || !same_bits(rho[nl - 1], old_rho[old - 1])) return keep;
  while (keep > 0) {
    const std::size_t k = keep - 1;
    if (k + old < nl) break;  // no old layer at k
    const std::size_t j = k + old - nl;
    if (!same_bits(rho[k], old_rho[j]) || !same_bits(thk[k], old_thk[j])) break;
    keep = k;
  }
  return keep;
}

}  // namespace vescurve
