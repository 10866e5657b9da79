// Item framing: finding the answer, null answers, repeat factors and finishing
// the line.  The token grammars are in scan.h, the conversion in decimal.h.
#include <bit>
#include <limits>
#include <optional>

#include "decimal.h"
#include "scan.h"
#include "vescurve/reader.h"

namespace vescurve {

namespace {

using namespace scan;

constexpr std::uint64_t max_repeat = 200'000'000;

constexpr outcome value{outcome_kind::value, nullptr};
constexpr outcome null{outcome_kind::null, nullptr};
constexpr outcome fail(const char* m) { return {outcome_kind::failure, m}; }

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

// Finds the answer's first character; the step's outcome when there is none.
// Blank lines are passed over; on the first line after them a leading comma
// (with its blanks, and the lines after it if nothing else follows) or a
// leading slash is passed over too.
std::optional<outcome> begin_item(input& in) {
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
  if (c == eoi) return fail(msg::end_of_file);
  if (separator(c)) return finish(in, null);
  return std::nullopt;
}

// One try at a value: the step's outcome, or (done false) a repeat factor
// whose asterisk is next.
struct attempt {
  attempt(outcome o) : done(true), result(o) {}  // NOLINT: an outcome ends the step
  attempt(bool d, std::uint64_t n) : done(d), repeat(n) {}
  bool done;
  outcome result{outcome_kind::null, nullptr};
  std::uint64_t repeat = 0;
};

attempt repeat(std::uint64_t n) { return {false, n}; }

// Past a repeat factor's asterisk: the step's outcome when it ends there, or
// nothing when the value follows.
std::optional<outcome> after_repeat(input& in, std::uint64_t count) {
  if (count == 0) return fail(msg::zero_repeat);
  if (count > max_repeat) return fail(msg::repeat_overflow);
  take(in);
  const int c = peek(in);
  if (c == eoi) return fail(msg::end_of_file);
  if (separator(c)) return finish(in, null);
  return std::nullopt;
}

// A step: the answer, perhaps behind one repeat factor.
template <class Value>
outcome step(input& in, Value value_of) {
  if (auto o = begin_item(in)) return *o;
  for (bool factor = true;; factor = false) {
    const attempt a = value_of(in, factor);
    if (a.done) return a.result;
    if (auto o = after_repeat(in, a.repeat)) return *o;
  }
}

attempt integer(input& in, bool factor, std::int32_t& v) {
  const signed_ s = optional_sign(in);
  if (s.present && peek(in) == eoi) return fail(msg::end_of_file);
  if (s.present && !digit(peek(in))) return fail(msg::bad_integer);
  const count n = digits(in);
  const int c = peek(in);
  if (c == '*' && n.any && !s.present && factor) return repeat(n.value);
  // Scanned whole before the range is checked: 99999999999x is a bad integer.
  if (!ends_answer(c)) return fail(msg::bad_integer);
  if (n.value > (s.negative ? 2147483648ull : 2147483647ull)) return fail(msg::integer_overflow);
  v = static_cast<std::int32_t>(s.negative ? -static_cast<std::int64_t>(n.value)
                                           : static_cast<std::int64_t>(n.value));
  return finish(in, value);
}

outcome infinity_or_nan(input& in, bool negative, float& v) {
  float r = 0.0f;
  switch (special(in)) {
    case keyword::bad: return fail(msg::bad_real);
    case keyword::end: return fail(msg::end_of_file);
    case keyword::infinity:
      r = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
      break;
    case keyword::nan: r = std::bit_cast<float>(negative ? 0xFFC00000u : 0x7FC00000u); break;
  }
  if (!ends_answer(peek(in))) return fail(msg::bad_real);
  v = r;
  return finish(in, value);
}

attempt real(input& in, bool factor, float& v) {
  const signed_ s = optional_sign(in);
  int c = peek(in);
  if (s.present && c == eoi) return fail(msg::end_of_file);
  if (lower(c) == 'i' || lower(c) == 'n') return infinity_or_nan(in, s.negative, v);
  decimal d;
  d.negative = s.negative;
  const count n = mantissa(in, d);
  c = peek(in);
  if (c == '*' && factor && !s.present && !d.seen_point && n.any) return repeat(n.value);
  const bool at_end = ends_answer(c);
  if (!at_end && !exponent_letter(c) && !sign(c)) return fail(msg::bad_real);
  if (!d.any_digit) return fail(msg::float_read);
  if (!at_end) {
    const status e = exponent(in, d);
    if (e == status::end) return fail(msg::end_of_file);
    if (e == status::bad || !ends_answer(peek(in))) return fail(msg::bad_real);
  }
  v = to_float(d);
  return finish(in, value);
}

attempt name(input& in, bool factor, name25& v) {
  int c = peek(in);
  name25 s;
  if (c == '\'' || c == '"') {
    quoted(in, s);
    if (!ends_answer(peek(in))) return fail(msg::bad_string);
    v = s;
    return finish(in, value);
  }
  // Unquoted, up to a separator; leading digits and an asterisk are a repeat
  // factor.
  s.fill(' ');
  std::size_t len = 0;
  std::uint64_t count = 0;
  bool digits_only = true;
  for (; !ends_answer(c); c = peek(in)) {
    if (c == '*' && factor && digits_only && len > 0) return repeat(count);
    if (digit(c))
      accumulate(count, c);
    else
      digits_only = false;
    if (len < s.size()) s[len++] = static_cast<char>(c);
    take(in);
  }
  v = s;
  return finish(in, value);
}

}  // namespace

outcome read_integer(input& in, std::int32_t& v) {
  return step(in, [&v](input& i, bool factor) { return integer(i, factor, v); });
}

outcome read_real(input& in, float& v) {
  return step(in, [&v](input& i, bool factor) { return real(i, factor, v); });
}

outcome read_name(input& in, name25& v) {
  return step(in, [&v](input& i, bool factor) { return name(i, factor, v); });
}

}  // namespace vescurve
