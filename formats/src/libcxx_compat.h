// What Emscripten 3.1.6's libc++ lacks, for the WebAssembly build only:
// std::bit_cast, and std::to_chars and std::from_chars for float and double.
//
// The conversions stand on the C library's, which in WebAssembly has only the
// "C" locale and whose printf and strtod are exact (musl):
//  - shortest round trip: the fewest significant digits p for which %.(p-1)e
//    reads back to the value.  %e rounds correctly, so that string is the
//    closest p-digit decimal, as to_chars chooses; then fixed or scientific,
//    whichever is shorter, fixed on a tie, a whole number in fixed form with
//    all its digits;
//  - to_chars with chars_format::general and a precision is %.(precision)g;
//  - from_chars scans the general grammar first (an optional minus, digits
//    with an optional point, an optional exponent, or inf, infinity, nan,
//    nan(...)), then lets strtod convert just that much.
// tests/web_compat_test.cpp proves them against libstdc++'s on random values.
#pragma once

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <version>

namespace vescurve_compat {

template <class T>
T read_back(const char* s) {
  if constexpr (sizeof(T) == sizeof(float))
    return std::strtof(s, nullptr);
  else
    return std::strtod(s, nullptr);
}

template <class T>
std::to_chars_result shortest(char* first, char* last, T v) {
  char s[64];
  std::size_t n = 0;
  if (std::signbit(v)) s[n++] = '-';
  if (std::isnan(v) || std::isinf(v)) {
    std::strcpy(s + n, std::isnan(v) ? "nan" : "inf");
    n += 3;
  } else if (v == 0) {
    s[n++] = '0';
  } else {
    const T a = std::fabs(v);
    char e[40];
    int p = 1;
    for (; p < 17; ++p) {
      std::snprintf(e, sizeof e, "%.*e", p - 1, static_cast<double>(a));
      if (read_back<T>(e) == a) break;
    }
    if (p == 17) std::snprintf(e, sizeof e, "%.*e", p - 1, static_cast<double>(a));
    // e: d[.ddd]e(+|-)XX
    char digits[20];
    int nd = 0;
    const char* c = e;
    for (; *c != 'e'; ++c)
      if (*c != '.') digits[nd++] = *c;
    const int exp10 = std::atoi(c + 1);
    std::string sci(e), fixed;
    if (exp10 >= 0) {
      if (nd <= exp10 + 1) {
        // A whole number in fixed form is written exactly, as %.0f does.
        char w[400];
        std::snprintf(w, sizeof w, "%.0f", static_cast<double>(a));
        fixed = w;
      } else {
        fixed.assign(digits, static_cast<std::size_t>(exp10 + 1));
        fixed += '.';
        fixed.append(digits + exp10 + 1, static_cast<std::size_t>(nd - exp10 - 1));
      }
    } else {
      fixed = "0.";
      fixed.append(static_cast<std::size_t>(-exp10 - 1), '0');
      fixed.append(digits, static_cast<std::size_t>(nd));
    }
    const std::string& best = fixed.size() <= sci.size() ? fixed : sci;
    std::memcpy(s + n, best.data(), best.size());
    n += best.size();
  }
  if (static_cast<std::size_t>(last - first) < n) return {last, std::errc::value_too_large};
  std::memcpy(first, s, n);
  return {first + n, std::errc()};
}

inline std::to_chars_result general(char* first, char* last, double v, int precision) {
  char s[400];
  const int n = std::snprintf(s, sizeof s, "%.*g", precision, v);
  if (n < 0 || last - first < n) return {last, std::errc::value_too_large};
  std::memcpy(first, s, static_cast<std::size_t>(n));
  return {first + n, std::errc()};
}

// The end of the longest prefix in the general grammar, or first.
inline const char* scan(const char* first, const char* last) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  const auto word = [&](const char* w) {
    const char* q = p;
    for (; *w; ++w, ++q)
      if (q == last || (*q | 0x20) != *w) return static_cast<const char*>(nullptr);
    return q;
  };
  if (const char* q = word("inf")) {
    p = q;
    const char* r = word("inity");
    return r ? r : q;
  }
  if (const char* q = word("nan")) {
    if (q != last && *q == '(') {
      const char* r = q + 1;
      while (r != last && (std::isalnum(static_cast<unsigned char>(*r)) || *r == '_')) ++r;
      if (r != last && *r == ')') return r + 1;
    }
    return q;
  }
  const char* digits = p;
  while (p != last && *p >= '0' && *p <= '9') ++p;
  bool any = p != digits;
  if (p != last && *p == '.') {
    const char* f = ++p;
    while (p != last && *p >= '0' && *p <= '9') ++p;
    any = any || p != f;
  }
  if (!any) return first;
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    const char* x = q;
    while (q != last && *q >= '0' && *q <= '9') ++q;
    if (q != x) p = q;
  }
  return p;
}

template <class T>
std::from_chars_result parse(const char* first, const char* last, T& value) {
  const char* end = scan(first, last);
  if (end == first) return {first, std::errc::invalid_argument};
  const std::string s(first, end);
  const std::size_t sign = s[0] == '-';
  if ((s[sign] | 0x20) == 'n') {  // no payload, whatever the C library makes of one
    value = sign ? -std::numeric_limits<T>::quiet_NaN() : std::numeric_limits<T>::quiet_NaN();
    return {end, std::errc()};
  }
  errno = 0;
  const T v = read_back<T>(s.c_str());
  if (errno == ERANGE && (std::isinf(v) || v == 0)) return {end, std::errc::result_out_of_range};
  value = v;
  return {end, std::errc()};
}

}  // namespace vescurve_compat

#if defined(__EMSCRIPTEN__) && !defined(VESCURVE_COMPAT_ONLY)
namespace std {
#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif
inline to_chars_result to_chars(char* first, char* last, double v) { return vescurve_compat::shortest(first, last, v); }
inline to_chars_result to_chars(char* first, char* last, float v) { return vescurve_compat::shortest(first, last, v); }
inline to_chars_result to_chars(char* first, char* last, double v, chars_format, int precision) {
  return vescurve_compat::general(first, last, v, precision);
}
inline from_chars_result from_chars(const char* first, const char* last, double& v) {
  return vescurve_compat::parse(first, last, v);
}
inline from_chars_result from_chars(const char* first, const char* last, float& v) {
  return vescurve_compat::parse(first, last, v);
}
}  // namespace std
#endif
