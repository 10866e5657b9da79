// The result file, written exactly and read back strictly.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "vescurve/formats.h"

namespace vescurve {

void render_fixed12(float x, char out[field_width]) {
  constexpr std::size_t width = field_width;
  const auto right = [out](const char* text, std::size_t n) {
    std::memset(out, ' ', width - n);
    std::memcpy(out + width - n, text, n);
  };
  if (std::isnan(x)) return right("NaN", 3);
  if (std::isinf(x)) return x < 0 ? right("-Infinity", 9) : right("Infinity", 8);
  // From 2^20 on, 7 integer digits and the 6 of the fraction never fit.
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
  if (magnitude >= 0x49800000u) return std::memset(out, '*', width), void();
  // |x| = m 2^-shift, and |x| 10^5 = m 10^5 2^-shift exactly, m 10^5 < 2^41:
  // rounded to an integer, ties to even, it is the five-decimal value.
  const std::uint32_t biased = magnitude >> 23;
  // Normal numbers get their implicit leading bit back; subnormals have none and share the fixed
  // shift of 149.
  const std::uint64_t m = biased ? (magnitude & 0x7FFFFFu) | 0x800000u : magnitude;
  const unsigned shift = biased ? 150u - biased : 149u;  // at least 4 below 2^20
  std::uint64_t q = 0;
  // From shift 64 on the value is far below half of 0.00001, so q stays 0; shifting a 64-bit
  // integer that far would be undefined.
  if (shift < 64) {
    const std::uint64_t p = m * 100000u;
    q = p >> shift;
    const std::uint64_t rest = p & ((std::uint64_t{1} << shift) - 1), half = std::uint64_t{1} << (shift - 1);
    // 0.015625 is 1562.5 units, a tie with q even, and stays 0.01562; 0.046875 is 4687.5 and goes
    // up to 0.04688.
    q += rest > half || (rest == half && (q & 1));
  }
  char text[16];
  char* end = text + sizeof text;
  char* p = end;
  std::uint64_t whole = q / 100000u, fraction = q % 100000u;
  // Digits are laid down from the right, and the fraction always gets five, so 0.00012 keeps its
  // zeros.
  for (int i = 0; i < 5; ++i, fraction /= 10) *--p = static_cast<char>('0' + fraction % 10);
  *--p = '.';
  do *--p = static_cast<char>('0' + whole % 10);
  while ((whole /= 10) != 0);
  if (bits >> 31) *--p = '-';  // also for -0 and what rounds to zero
  const auto n = static_cast<std::size_t>(end - p);
  // 999999.5 just fits with 12 characters; 1000000 needs 13 and becomes asterisks, as does
  // -100000.
  if (n > width) return std::memset(out, '*', width), void();
  right(p, n);
}

// rhoa must have at least as many values as ab, and text room for ab.size() lines; no NUL is
// added.
void render_result(std::span<const float> ab, std::span<const float> rhoa, char* text) {
  for (std::size_t k = 0; k < ab.size(); ++k, text += line_length) {
    render_fixed12(ab[k], text);
    render_fixed12(rhoa[k], text + field_width);
    text[2 * field_width] = '\n';
  }
}

std::string result_text(std::span<const float> ab, std::span<const float> rhoa) {
  std::string s(ab.size() * line_length, ' ');
  render_result(ab, rhoa, s.data());
  return s;
}

namespace {

// One field: blanks, then what render_fixed12 writes.
bool read_field(std::string_view f, float& v) {
  const auto b = f.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  f = f.substr(b);
  // A field of asterisks lost its value when written, so it reads back as NaN.
  if (f.find_first_not_of('*') == std::string_view::npos || f == "NaN") return v = std::numeric_limits<float>::quiet_NaN(), true;
  if (f == "Infinity") return v = std::numeric_limits<float>::infinity(), true;
  if (f == "-Infinity") return v = -std::numeric_limits<float>::infinity(), true;
  // [-]digits.digits, nothing else
  const std::size_t sign = f[0] == '-', dot = f.find('.');
  if (dot == std::string_view::npos || dot == sign || dot + 1 == f.size() ||
      f.find_first_not_of("0123456789", sign) != dot || f.find_first_not_of("0123456789", dot + 1) != std::string_view::npos)
    return false;
  const char* s = f.data();
  const char* e = s + f.size();
  const auto r = std::from_chars(s, e, v);
  return r.ec == std::errc() && r.ptr == e;
}

}  // namespace

// Line numbers in faults count from 1. The line count is checked on both sides: a surplus line
// fails as soon as it is met, a shortage after the last line.
expected<result_table> parse_result(std::string_view text, std::size_t lines) {
  result_table t;
  const std::string form = " lines of two 12-character fields and a line feed";
  const std::string expected = std::to_string(lines) + form;
  if (text.empty()) return fault("an empty file is not a result file (" + expected + ")", 1);
  std::size_t line = 0;
  while (!text.empty()) {
    ++line;
    if (line > lines) return fault("more than " + expected, line);
    // The size test must come first, since it keeps the index of the line feed inside text. It
    // also refuses a last line without its line feed.
    if (text.size() < line_length || text[2 * field_width] != '\n')
      return fault("not a result line (two 12-character fields and a line feed)", line);
    float ab = 0, rhoa = 0;
    if (!read_field(text.substr(0, field_width), ab) || !read_field(text.substr(field_width, field_width), rhoa))
      return fault("not a result line (two 12-character fields and a line feed)", line);
    t.ab2.push_back(ab);
    t.rhoa.push_back(rhoa);
    text.remove_prefix(line_length);
  }
  if (line != lines) return fault(counted(line, "line") + ", not " + expected, line);
  return t;
}

}  // namespace vescurve
