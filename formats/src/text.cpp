// Text for messages.
#include "vescurve/formats.h"

namespace vescurve {

// max is compared with the escaped output before each byte, so a final escape may overshoot it,
// and the dots come on top.
std::string shown(std::string_view t, std::size_t max) {
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (s.size() >= max) return s + "...";
    const char c = t[i];
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      s += "\\x";
      s += hex[u >> 4];
      s += hex[u & 15];
    } else {
      s += c;
    }
  }
  return s;
}

}  // namespace vescurve
