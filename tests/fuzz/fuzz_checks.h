// What every fuzz target holds its unit to.
#pragma once

#include <cstdlib>

#include "vescurve/error.h"

namespace fuzz {

inline void require(bool ok) {
  if (!ok) std::abort();
}

// A refusal is one printable line of reasonable length.
inline void one_line(const vescurve::error& e) {
  require(!e.what.empty() && e.what.size() < 400);
  for (const char c : e.what) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

}  // namespace fuzz
