// The token grammars of the answer reader, one entry each over the stream.  A
// scanner starts at its token's first character and stops at the first one
// that does not belong to it, which it leaves unread.
#pragma once

#include <cstdint>

#include "decimal.h"
#include "vescurve/reader.h"

namespace vescurve::scan {

constexpr int eoi = end_of_input;

inline bool blank(int c) { return c == ' ' || c == '\t' || c == '\r'; }
inline bool separator(int c) { return blank(c) || c == '\n' || c == ',' || c == ';' || c == '/'; }
inline bool ends_answer(int c) { return c == eoi || separator(c); }
inline bool digit(int c) { return c >= '0' && c <= '9'; }
inline bool sign(int c) { return c == '+' || c == '-'; }
inline int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
inline bool exponent_letter(int c) { return lower(c) == 'e' || lower(c) == 'd' || lower(c) == 'q'; }

inline void skip_blanks(input& in) {
  while (blank(peek(in))) take(in);
}
// Up to and including the next line feed, or to the end of input.
void discard_line(input& in);

struct signed_ {
  bool present;
  bool negative;
};
inline signed_ optional_sign(input& in) {
  const int c = peek(in);
  if (!sign(c)) return {false, false};
  take(in);
  return {true, c == '-'};
}

// A run of digits as a number, saturating above every limit the reader checks.
constexpr std::uint64_t saturated = 10'000'000'000;
inline void accumulate(std::uint64_t& n, int c) {
  if (n < saturated) n = n * 10 + static_cast<unsigned>(c - '0');
}
struct count {
  std::uint64_t value;
  bool any;
};
inline count digits(input& in) {
  count n{0, false};
  for (int c = peek(in); digit(c); c = peek(in)) {
    accumulate(n.value, c);
    n.any = true;
    take(in);
  }
  return n;
}

// Digits with at most one point among them, into d.  The count is their value
// should they turn out to be a repeat factor.
inline count mantissa(input& in, decimal& d) {
  count n{0, false};
  for (int c = peek(in);; take(in), c = peek(in)) {
    if (digit(c)) {
      add_digit(d, static_cast<char>(c));
      accumulate(n.value, c);
      n.any = true;
    } else if (c == '.' && !d.seen_point) {
      d.seen_point = true;
    } else {
      return n;
    }
  }
}

enum class status { ok, bad, end };  // end: the input ended inside the token

// An exponent: a letter, an optional sign and digits, or a sign and digits.
// The letter or the sign is next.
status exponent(input& in, decimal& d);

// INF, INFINITY or NAN in any case, NAN with an optional parenthesised text
// that holds no separator.  The first letter is next.
enum class keyword { infinity, nan, bad, end };
keyword special(input& in);

// A quoted text, its opening mark next, up to the lone closing mark or the end
// of input.  Doubled marks stand for one; line feeds and carriage returns are
// dropped.  The first name_length characters go to v, padded with spaces.
void quoted(input& in, name25& v);

}  // namespace vescurve::scan
