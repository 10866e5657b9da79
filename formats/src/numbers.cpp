// Shortest round-trip numbers: std::to_chars, which takes no locale.
#include <charconv>
#include <cmath>

#include "vescurve/formats.h"

namespace vescurve {

namespace {

template <class T>
void append(std::string& s, T v) {
  // NaN and the infinities are spelled out here, so to_chars sees finite values only.
  if (std::isnan(v)) return s.append("nan"), void();
  if (std::isinf(v)) return s.append(v > 0 ? "inf" : "-inf"), void();
  // The longest shortest form of a double, such as -1.7976931348623157e+308, takes 24 characters,
  // so to_chars cannot run out of room.
  char buf[32];
  s.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

}  // namespace

void append_shortest(std::string& s, double v) { append(s, v); }
void append_shortest(std::string& s, float v) { append(s, v); }

std::string shortest(double v) {
  std::string s;
  append(s, v);
  return s;
}

std::string shortest(float v) {
  std::string s;
  append(s, v);
  return s;
}

}  // namespace vescurve
