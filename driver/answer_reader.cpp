#include "answer_reader.h"

#include <bit>
#include <limits>

#include "decimal.h"

namespace vescurve {

namespace {

constexpr int eoi = end_of_input;
constexpr std::uint64_t saturated = 10000000000ull;  // above every limit checked
constexpr std::uint64_t max_repeat = 200000000;

bool blank(int c) { return c == ' ' || c == '\t' || c == '\r'; }
bool separator(int c) { return blank(c) || c == '\n' || c == ',' || c == ';' || c == '/'; }
bool ends_answer(int c) { return c == eoi || separator(c); }
bool digit(int c) { return c >= '0' && c <= '9'; }
bool sign(int c) { return c == '+' || c == '-'; }
int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
bool exponent_letter(int c) { return lower(c) == 'e' || lower(c) == 'd' || lower(c) == 'q'; }

void accumulate(std::uint64_t& n, int c) {
  if (n < saturated) n = n * 10 + static_cast<unsigned>(c - '0');
}

constexpr outcome value{outcome_kind::value, nullptr};
constexpr outcome null{outcome_kind::null, nullptr};
constexpr outcome fail(const char* m) { return {outcome_kind::failure, m}; }

void skip_blanks(input& in) {
  while (blank(peek(in))) take(in);
}

void discard_line(input& in) {
  for (int c = peek(in); c != eoi; c = peek(in)) {
    take(in);
    if (c == '\n') return;
  }
}

// Finishes the line after a value or a null answer: consumes the separator
// that follows, and discards the rest of the line unless a line end was taken.
outcome finish(input& in, outcome o) {
  skip_blanks(in);
  int c = peek(in);
  if (c == '\n') take(in);
  if (c == '\n' || c == eoi) return o;
  if (c == '/') {
    take(in);
    if (peek(in) == eoi) return fail(msg::end_of_file);  // the one look past a slash
  } else if (c == ',' || c == ';') {
    take(in);
    skip_blanks(in);
    c = peek(in);
    if (c == '\n') take(in);
    if (c == '\n' || c == eoi) return o;
  }
  discard_line(in);
  return o;
}

enum class found { answer, null, end };

// Finds the answer's first character.  Blank lines are passed over; on the
// first line after them a leading comma (with its blanks, and the lines after
// it if nothing else follows) or a leading slash is passed over too.
found find(input& in) {
  skip_blanks(in);
  int c = peek(in);
  if (c == '\n') {
    for (;;) {
      take(in);
      skip_blanks(in);
      c = peek(in);
      if (c == ',') {
        take(in);
        skip_blanks(in);
        c = peek(in);
      } else if (c == '/') {
        take(in);
        c = peek(in);
        break;
      }
      if (c != '\n') break;
    }
  }
  if (c == eoi) return found::end;
  return separator(c) ? found::null : found::answer;
}

// After a repeat factor of count: the asterisk is next.  Returns true when the
// step is over (a failure, or the null answer of a separator), with its outcome.
bool repeat_factor(input& in, std::uint64_t count, outcome& o) {
  if (count == 0) return o = fail(msg::zero_repeat), true;
  if (count > max_repeat) return o = fail(msg::repeat_overflow), true;
  take(in);
  const int c = peek(in);
  if (c == eoi) return o = fail(msg::end_of_file), true;
  if (separator(c)) return o = finish(in, null), true;
  return false;
}

// An optional sign; returns the character after it.
int optional_sign(input& in, bool& negative, bool& signed_) {
  int c = peek(in);
  negative = c == '-';
  signed_ = sign(c);
  if (signed_) {
    take(in);
    c = peek(in);
  }
  return c;
}

outcome start(input& in, bool& go_on) {
  go_on = false;
  switch (find(in)) {
    case found::end: return fail(msg::end_of_file);
    case found::null: return finish(in, null);
    case found::answer: break;
  }
  go_on = true;
  return value;
}

// INF, INFINITY or NAN with an optional parenthesised text, any case; the
// first letter is next.
outcome keyword(input& in, bool negative, float& v) {
  const auto expect = [&in](const char* word) {
    for (; *word; ++word) {
      if (lower(peek(in)) != *word) return false;
      take(in);
    }
    return true;
  };
  float r;
  if (lower(peek(in)) == 'i') {
    if (!expect("inf")) return fail(msg::bad_real);
    if (lower(peek(in)) == 'i' && !expect("inity")) return fail(msg::bad_real);
    r = std::numeric_limits<float>::infinity();
    if (negative) r = -r;
  } else {
    if (!expect("nan")) return fail(msg::bad_real);
    if (peek(in) == '(') {
      take(in);
      for (int c = peek(in); c != ')'; c = peek(in)) {
        if (c == eoi) return fail(msg::end_of_file);
        if (separator(c)) return fail(msg::bad_real);
        take(in);
      }
      take(in);
    }
    r = std::bit_cast<float>(negative ? 0xFFC00000u : 0x7FC00000u);
  }
  if (!ends_answer(peek(in))) return fail(msg::bad_real);
  v = r;
  return finish(in, value);
}

}  // namespace

outcome read_integer(input& in, std::int32_t& v) {
  bool go_on;
  outcome o = start(in, go_on);
  if (!go_on) return o;
  for (bool factor = true;; factor = false) {
    bool negative, signed_;
    int c = optional_sign(in, negative, signed_);
    if (signed_ && c == eoi) return fail(msg::end_of_file);
    if (signed_ && !digit(c)) return fail(msg::bad_integer);
    std::uint64_t n = 0;
    bool any = false;
    for (; digit(c); c = peek(in)) {
      accumulate(n, c);
      any = true;
      take(in);
    }
    if (c == '*' && any && !signed_ && factor) {
      if (repeat_factor(in, n, o)) return o;
      continue;
    }
    // Scanned whole before the range is checked: 99999999999x is a bad integer.
    if (!ends_answer(c)) return fail(msg::bad_integer);
    if (n > (negative ? 2147483648ull : 2147483647ull)) return fail(msg::integer_overflow);
    v = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(n) : static_cast<std::int64_t>(n));
    return finish(in, value);
  }
}

outcome read_real(input& in, float& v) {
  bool go_on;
  outcome o = start(in, go_on);
  if (!go_on) return o;
  for (bool factor = true;; factor = false) {
    bool negative, signed_;
    int c = optional_sign(in, negative, signed_);
    if (signed_ && c == eoi) return fail(msg::end_of_file);
    if (lower(c) == 'i' || lower(c) == 'n') return keyword(in, negative, v);

    decimal d;
    std::uint64_t n = 0;  // the digits, should they turn out to be a repeat factor
    for (;; take(in), c = peek(in)) {
      if (digit(c)) {
        add_digit(d, static_cast<char>(c));
        accumulate(n, c);
      } else if (c == '.' && !d.seen_point) {
        d.seen_point = true;
      } else {
        break;
      }
    }
    if (c == '*' && factor && !signed_ && !d.seen_point && d.any_digit) {
      if (repeat_factor(in, n, o)) return o;
      continue;
    }
    const bool at_end = ends_answer(c);
    if (!at_end && !exponent_letter(c) && !sign(c)) return fail(msg::bad_real);
    if (!d.any_digit) return fail(msg::float_read);
    bool negative_exponent = false;
    if (!at_end) {
      if (exponent_letter(c)) {
        take(in);
        c = peek(in);
        if (c == eoi) return fail(msg::end_of_file);
      }
      if (sign(c)) {
        negative_exponent = c == '-';
        take(in);
        c = peek(in);
        if (c == eoi) return fail(msg::end_of_file);
      }
      if (!digit(c)) return fail(msg::bad_real);
      for (; digit(c); take(in), c = peek(in)) add_exponent_digit(d, static_cast<char>(c));
      if (!ends_answer(c)) return fail(msg::bad_real);
    }
    v = to_float(d, negative, negative_exponent);
    return finish(in, value);
  }
}

outcome read_name(input& in, name25& v) {
  bool go_on;
  outcome o = start(in, go_on);
  if (!go_on) return o;
  name25 s;
  std::size_t n = 0;
  const auto put = [&](int c) {
    if (n < s.size()) s[n++] = static_cast<char>(c);
  };
  for (bool factor = true;; factor = false) {
    s.fill(' ');
    n = 0;
    int c = peek(in);
    if (c == '\'' || c == '"') {
      const int mark = c;
      take(in);
      for (c = peek(in); c != eoi; c = peek(in)) {
        take(in);
        if (c == mark) {
          if (peek(in) != mark) break;
          take(in);
        } else if (c == '\n' || c == '\r') {
          continue;
        }
        put(c);
      }
      if (!ends_answer(peek(in))) return fail(msg::bad_string);
      v = s;
      return finish(in, value);
    }
    std::uint64_t count = 0;
    bool digits_only = true;
    for (; !ends_answer(c); c = peek(in)) {
      if (c == '*' && factor && digits_only && n > 0) break;
      if (digit(c))
        accumulate(count, c);
      else
        digits_only = false;
      put(c);
      take(in);
    }
    if (c == '*') {
      if (repeat_factor(in, count, o)) return o;
      continue;
    }
    v = s;
    return finish(in, value);
  }
}

}  // namespace vescurve
