/*
 * Scans tokens with one character of lookahead and no way back, so a failed scan leaves what it
 * matched consumed.
 */
#include "scan.h"

namespace vescurve::scan {

void discard_line(input& in) {
  for (int c = peek(in); c != eoi; c = peek(in)) {
    take(in);
    if (c == '\n') return;
  }
}

status exponent(input& in, decimal& d) {
  int c = peek(in);
  if (exponent_letter(c)) {
    take(in);
    c = peek(in);
    if (c == eoi) return status::end;
  }
  // The letter is optional before a sign: 1.5+3 reads as 1.5e+3.
  if (sign(c)) {
    d.negative_exponent = c == '-';
    take(in);
    c = peek(in);
    if (c == eoi) return status::end;
  }
  if (!digit(c)) return status::bad;
  for (; digit(c); take(in), c = peek(in)) add_exponent_digit(d, static_cast<char>(c));
  return status::ok;
}

namespace {

bool word(input& in, const char* w) {
  for (; *w; ++w) {
    if (lower(peek(in)) != *w) return false;
    take(in);
  }
  return true;
}

}  // namespace

keyword special(input& in) {
  if (lower(peek(in)) == 'i') {
    if (!word(in, "inf")) return keyword::bad;
    // A further i commits to the long form: infin is bad, but infx returns infinity with x unread.
    if (lower(peek(in)) == 'i' && !word(in, "inity")) return keyword::bad;
    return keyword::infinity;
  }
  if (!word(in, "nan")) return keyword::bad;
  if (peek(in) == '(') {
    take(in);
    for (int c = peek(in); c != ')'; c = peek(in)) {
      if (c == eoi) return keyword::end;
      if (separator(c)) return keyword::bad;
      take(in);
    }
    take(in);
  }
  return keyword::nan;
}

void quoted(input& in, name25& v) {
  v.fill(' ');
  std::size_t n = 0;
  const int mark = peek(in);
  take(in);
  for (int c = peek(in); c != eoi; c = peek(in)) {
    take(in);
    if (c == mark) {
      // Only the character after a mark tells a closing one from a doubled one: 'it''s' gives
      // it's.
      if (peek(in) != mark) return;
      take(in);
    } else if (c == '\n' || c == '\r') {
      continue;
    }
    // Characters past the 25th are still consumed, to reach the closing mark.
    if (n < v.size()) v[n++] = static_cast<char>(c);
  }
}

}  // namespace vescurve::scan
