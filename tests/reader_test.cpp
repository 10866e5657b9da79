// The answer reader, one table per kind of answer.  Each row gives the input
// bytes and what the step gives: a value and the offset at which the next
// step starts, a null answer and that offset, or a failure.  Every row is also
// read again from its consumed bytes alone: a step must reach the same outcome
// without looking past its line (the terminal rule).
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decimal.h"
#include "vescurve/reader.h"

namespace {

using namespace vescurve;

constexpr auto V = outcome_kind::value;
constexpr auto N = outcome_kind::null;
constexpr auto F = outcome_kind::failure;

template <class T>
struct expected {
  outcome_kind kind;
  T value{};
  const char* message = nullptr;
  // Offset of the next step's first byte, counted from the start of the input. It has no meaning
  // for a failure, where check() does not compare it.
  std::size_t next = 0;
};

template <class T>
expected<T> ok(T v, std::size_t next) {
  return {V, v, nullptr, next};
}
// Without this overload a literal would make T const char*, and the result would not convert to
// expected<std::string>.
expected<std::string> ok(const char* v, std::size_t next) { return {V, v, nullptr, next}; }

// The conversion template lets one null_at(3) stand in the integer, real and name tables alike.
// The value it fills in is not compared, since a null answer must leave the variable as it was.
struct null_at {
  explicit null_at(std::size_t n) : next(n) {}
  std::size_t next;
  template <class T>
  operator expected<T>() const {
    return {N, T{}, nullptr, next};
  }
};

struct fails {
  explicit fails(const char* m) : message(m) {}
  const char* message;
  template <class T>
  operator expected<T>() const {
    return {F, T{}, message, 0};
  }
};

// What a step leaves to be checked. ended tells whether the reader ran into the end of the input,
// which shows if it looked further than it had to.
struct step_result {
  outcome o;
  std::uint64_t consumed;
  bool ended;
};

// size may be smaller than the text, so that check() can offer the same bytes cut after the line
// feed. A new input per call keeps one reading from influencing the next.
template <class T, class Read>
step_result read_from(const std::string& text, std::size_t size, Read read, T& v) {
  input in;
  open_text(in, {reinterpret_cast<const unsigned char*>(text.data()), size});
  const outcome o = read(in, v);
  return {o, in.consumed, in.ended};
}

// want holds the value as stored, start what the variable holds before.
template <class T, class Read>
void check(const std::string& text, outcome_kind kind, const char* message, const T& want,
           std::size_t next, Read read, T start) {
  SCOPED_TRACE("input \"" + text + "\"");
  T v = start;
  const step_result r = read_from(text, text.size(), read, v);
  ASSERT_EQ(r.o.kind, kind) << (r.o.message ? r.o.message : "");
  if (kind == F) {
    EXPECT_STREQ(r.o.message, message);
    return;
  }
  EXPECT_EQ(r.consumed, next);
  // Bytes are compared because == would take -0 for 0 and would find a NaN unequal to itself. For
  // a null answer the variable must still hold start.
  EXPECT_EQ(std::memcmp(&v, kind == V ? &want : &start, sizeof v), 0)
      << (kind == N ? "a null answer stores nothing" : "wrong value");
  // Nothing beyond the consumed line feed is ever needed.
  if (next > 0 && text[next - 1] == '\n') {
    T again = start;
    const step_result r2 = read_from(text, next, read, again);
    EXPECT_EQ(r2.o.kind, kind);
    EXPECT_FALSE(r2.ended) << "looked past the line feed";
    EXPECT_EQ(std::memcmp(&again, &v, sizeof v), 0);
  }
}

struct int_row {
  std::string in;
  expected<std::int32_t> want;
};

TEST(ReadInteger, Table) {
  // Neighbouring rows mark where one rule gives way to another. 200000000 is the largest repeat
  // factor accepted. 99999999999x is a bad integer and not an overflow, so the item must be read
  // on before its size is judged. A comma on the first line is a null answer, but after an empty
  // line it is passed over and the search goes on: "\n\n,5\n" gives 5, while a semicolon in that
  // place still gives null.
  const int_row rows[] = {
      {"3\n", ok(3, 2)},
      {"3", ok(3, 1)},
      {"3 100 5\n7\n", ok(3, 8)},
      {" \t3\r\n", ok(3, 5)},
      {"+7\n", ok(7, 3)},
      {"-0\n", ok(0, 3)},
      {"0000000000000000000000042\n", ok(42, 26)},
      {"2147483647\n", ok(2147483647, 11)},
      {"-2147483648\n", ok(-2147483647 - 1, 12)},
      {"5x\n", fails(msg::bad_integer)},
      {"3.0\n", fails(msg::bad_integer)},
      {"3e0\n", fails(msg::bad_integer)},
      {"*5\n", fails(msg::bad_integer)},
      {"++1\n", fails(msg::bad_integer)},
      {"-x\n", fails(msg::bad_integer)},
      {"+\n", fails(msg::bad_integer)},
      {"+", fails(msg::end_of_file)},
      {"2147483648\n", fails(msg::integer_overflow)},
      {"-2147483649\n", fails(msg::integer_overflow)},
      {"99999999999999999999999999\n", fails(msg::integer_overflow)},
      {"99999999999x\n", fails(msg::bad_integer)},
      // Repeat factors.
      {"2*5\n", ok(5, 4)},
      {"200000000*5\n", ok(5, 12)},
      {"0*5\n", fails(msg::zero_repeat)},
      {"0*", fails(msg::zero_repeat)},
      {"000*5\n", fails(msg::zero_repeat)},
      {"200000001*5\n", fails(msg::repeat_overflow)},
      {"99999999999999999999*5\n", fails(msg::repeat_overflow)},
      {"3*\n", null_at(3)},
      {"3* 7\n", null_at(5)},
      {"3*", fails(msg::end_of_file)},
      {"2*3*4\n", fails(msg::bad_integer)},
      {"+2*5\n", fails(msg::bad_integer)},
      {"2*-4\n", ok(-4, 5)},
      // Finding the answer, null answers and the end of input.
      {"", fails(msg::end_of_file)},
      {"   ", fails(msg::end_of_file)},
      {"\n \t\r\n\n", fails(msg::end_of_file)},
      {",\n5\n", null_at(2)},
      {";  \n5\n", null_at(4)},
      {"  /\n5\n", null_at(4)},
      {",x\n5\n", null_at(3)},
      {"/", fails(msg::end_of_file)},
      {"\n\n  \n9\n", ok(9, 7)},
      {"\n\n,5\n", ok(5, 5)},
      {"\n  , \n\n 5\n", ok(5, 10)},
      {"\n/5\n", ok(5, 4)},
      {"\n/ 5\n", null_at(5)},
      {"\n;5\n", null_at(4)},
      {"\n,,5\n", null_at(5)},
      {"\n,\n", fails(msg::end_of_file)},
      {"\n/", fails(msg::end_of_file)},
      // Finishing the line.
      {"5/\n", ok(5, 3)},
      {"5/", fails(msg::end_of_file)},
      {"5 / junk\n6\n", ok(5, 9)},
      {"5, \n6\n", ok(5, 4)},
      {"5 ,x\n6\n", ok(5, 5)},
      {"5;\n", ok(5, 3)},
      {"5\t\r\n", ok(5, 4)},
      {"5,", ok(5, 2)},
  };
  // No row expects -99, so a step that stored nothing cannot pass for one that stored its value.
  for (const auto& [in, w] : rows) check<std::int32_t>(in, w.kind, w.message, w.value, w.next, read_integer, -99);
}

// Expected values are bit patterns, so that the sign of a zero and the bits of a NaN are part of
// the check.
struct real_row {
  std::string in;
  expected<std::uint32_t> want;  // the bits stored
};

constexpr std::uint32_t b(float x) { return std::bit_cast<std::uint32_t>(x); }
constexpr std::uint32_t inf = 0x7F800000u, ninf = 0xFF800000u;
constexpr std::uint32_t fmax = 0x7F7FFFFFu, least = 0x00000001u;
const std::string tie_least =  // 2^-150, exactly half the least subnormal
    "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094"
    "181060791015625e-46";

TEST(ReadReal, Table) {
  // 1.000000059604644775390625 is 1 + 2^-24, halfway between 1 and the next float, and goes to the
  // even 1; one nonzero digit far behind it tips it upwards, so no digit may be dropped unseen. In
  // the same way the integer ending in 447 stays finite and the one ending in 448 is infinite. An
  // exponent needs no letter: 15-1 is 15 * 10^-1 = 1.5. A blank ends the number, so "1.5 E2" is
  // 1.5.
  const real_row rows[] = {
      {"100\n", ok(b(100.0f), 4)},
      {"1.5D2\n", ok(b(150.0f), 6)},
      {"1.5e+2\n", ok(b(150.0f), 7)},
      {"1.5q2\n", ok(b(150.0f), 6)},
      {"1.5+2\n", ok(b(150.0f), 6)},
      {"15-1\n", ok(b(1.5f), 5)},
      {"1.5d-2\n", ok(b(0.015f), 7)},
      {".5\n", ok(b(0.5f), 3)},
      {"5.\n", ok(b(5.0f), 3)},
      {"-0\n", ok(0x80000000u, 3)},
      {"+0.0e7\n", ok(0u, 7)},
      {"1.3\n", ok(b(1.3f), 4)},
      {"1.5 E2\n", ok(b(1.5f), 7)},
      {"1,5\n", ok(b(1.0f), 4)},
      {"2*2.5\n", ok(b(2.5f), 6)},
      {"2*-inf\n", ok(ninf, 7)},
      // Rounding: ties to even, however many digits.
      {"1.000000059604644775390625\n", ok(0x3F800000u, 27)},
      {"1.000000059604644775390625000000000000000000000000000000000001\n", ok(0x3F800001u, 63)},
      {"1.000000178813934326171875\n", ok(0x3F800002u, 27)},
      {tie_least + "\n", ok(0u, tie_least.size() + 1)},
      {"7.0064923216240853546186479164495806564013097093825788587853414194489554134293030074331909"
       "41810607910156250000000000000000000000000000000000000000000000000000000000000000000000001e-46\n",
       ok(least, 184)},
      {"-1e-45\n", ok(0x80000001u, 7)},
      {"7e-46\n", ok(0u, 6)},
      {"1.17549435e-38\n", ok(0x00800000u, 15)},
      {"340282356779733661637539395458142568447\n", ok(fmax, 40)},
      {"340282356779733661637539395458142568448\n", ok(inf, 40)},
      {"1e39\n", ok(inf, 5)},
      {"-1e39\n", ok(ninf, 6)},
      {"1e-50\n", ok(0u, 6)},
      {"-1e-50\n", ok(0x80000000u, 7)},
      {"1e99999999999999999999999\n", ok(inf, 26)},
      {"1e-99999999999999999999999\n", ok(0u, 27)},
      {"0e99999999999999999999999\n", ok(0u, 26)},
      {"0.00000000000000000000000000000000000000000000000000001e55\n", ok(b(100.0f), 59)},
      // Infinity and not-a-number.
      {"-inf\n", ok(ninf, 5)},
      {"INFINITY\n", ok(inf, 9)},
      {"+InFiNiTy", ok(inf, 9)},
      {"inf", ok(inf, 3)},
      {"NaN\n", ok(0x7FC00000u, 4)},
      {"-nan(x)\n", ok(0xFFC00000u, 8)},
      {"nan()\n", ok(0x7FC00000u, 6)},
      {"infinit\n", fails(msg::bad_real)},
      {"infx\n", fails(msg::bad_real)},
      {"in\n", fails(msg::bad_real)},
      {"nax\n", fails(msg::bad_real)},
      {"nan(x y)\n", fails(msg::bad_real)},
      {"nan(\n)\n", fails(msg::bad_real)},
      {"nan(x)y\n", fails(msg::bad_real)},
      {"nan(abc", fails(msg::end_of_file)},
      // Mantissas without a digit.
      {".\n", fails(msg::float_read)},
      {".", fails(msg::float_read)},
      {"-.\n", fails(msg::float_read)},
      {".e5\n", fails(msg::float_read)},
      {"e5\n", fails(msg::float_read)},
      {"+\n", fails(msg::float_read)},
      {".e\n", fails(msg::float_read)},
      {"-+1\n", fails(msg::float_read)},
      // Other departures.
      {"1.2.3\n", fails(msg::bad_real)},
      {"1.5E\n", fails(msg::bad_real)},
      {"1.5E 2\n", fails(msg::bad_real)},
      {"1.5E+\n", fails(msg::bad_real)},
      {"1.5e2x\n", fails(msg::bad_real)},
      {"1.5e2.\n", fails(msg::bad_real)},
      {"1x\n", fails(msg::bad_real)},
      {"x\n", fails(msg::bad_real)},
      {".x\n", fails(msg::bad_real)},
      {"1.5*2\n", fails(msg::bad_real)},
      {"+3*2\n", fails(msg::bad_real)},
      {"2*3*4\n", fails(msg::bad_real)},
      {"0*1\n", fails(msg::zero_repeat)},
      {"3*\n", null_at(3)},
      {",\n", null_at(2)},
      // End of input inside an unfinished answer.
      {"-", fails(msg::end_of_file)},
      {"1.5E", fails(msg::end_of_file)},
      {"1.5E+", fails(msg::end_of_file)},
      {"1.5+", fails(msg::end_of_file)},
      {"2*", fails(msg::end_of_file)},
  };
  for (const auto& [in, w] : rows)
    check<float>(in, w.kind, w.message, std::bit_cast<float>(w.value), w.next, read_real, -42.0f);
}

struct name_row {
  std::string in;
  expected<std::string> want;
};

TEST(ReadName, Table) {
  // Unquoted names end at a separator, so out/run1.txt gives out; quoted ones keep separators,
  // lose line breaks and may be ended by the end of input. Names are cut to 25 characters. One
  // repeat factor is taken off: 2*3*4 leaves 3*4.
  const name_row rows[] = {
      {"out.txt\n", ok("out.txt", 8)},
      {"out.txt", ok("out.txt", 7)},
      {"'my run.txt'\n", ok("my run.txt", 13)},
      {"'it''s'\n", ok("it's", 8)},
      {"\"a'b\"\"c\"\n", ok("a'b\"c", 9)},
      {"'a,b;c/d\te'\n", ok("a,b;c/d\te", 12)},
      {"  ' lead'\n", ok(" lead", 10)},
      {"'my\nrun'\n", ok("myrun", 9)},
      {"'a\r\nb'\n", ok("ab", 7)},
      {"''\n", ok("", 3)},
      {"'abc", ok("abc", 4)},
      {"'a''", ok("a'", 4)},
      {"'a b' junk\n", ok("a b", 11)},
      {"'abc'x\n", fails(msg::bad_string)},
      {"abcdefghijklmnopqrstuvwxyz1234\n", ok("abcdefghijklmnopqrstuvwxy", 31)},
      {"'abcdefghijklmnopqrstuvwxyz1234'\n", ok("abcdefghijklmnopqrstuvwxy", 33)},
      {"out/run1.txt\n", ok("out", 13)},
      {"a'b\n", ok("a'b", 4)},
      {"x\r\n", ok("x", 3)},
      {"12\n", ok("12", 3)},
      {"12ab\n", ok("12ab", 5)},
      {"a*b\n", ok("a*b", 4)},
      {"3*abc\n", ok("abc", 6)},
      {"3*'x y'\n", ok("x y", 8)},
      {"2*3*4\n", ok("3*4", 6)},
      {"3*\n", null_at(3)},
      {"0*abc\n", fails(msg::zero_repeat)},
      {"300000000*abc\n", fails(msg::repeat_overflow)},
      {"3*", fails(msg::end_of_file)},
      {",\n", null_at(2)},
      {"\n\n, x.txt\n", ok("x.txt", 10)},
      {"'abc'/", fails(msg::end_of_file)},
      {"", fails(msg::end_of_file)},
  };
  name25 start;
  // No name in the table contains #, so a null answer that wrote blanks or part of a name would
  // show.
  start.fill('#');
  for (const auto& [in, w] : rows) {
    name25 want;
    // A stored name is padded with blanks to 25 characters. An expected value must not be longer
    // than that, or the copy would run past the array; the longest rows have exactly 25.
    want.fill(' ');
    std::memcpy(want.data(), w.value.data(), w.value.size());
    check<name25>(in, w.kind, w.message, want, w.next, read_name, start);
  }
}

TEST(ReadReal, RoundTripsRandomFloats) {
  std::mt19937 rng(20261220);
  for (int i = 0; i < 200000; ++i) {
    // Random bits rather than random values: exponents from subnormal to the largest come up
    // equally often, and so do both signs.
    const float x = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    // Infinities and NaNs are left out; the table covers their spellings.
    if (!std::isfinite(x)) continue;
    for (auto fmt : {std::chars_format::general, std::chars_format::scientific}) {
      char buf[64];
      // The first form is the shortest text that reads back as x. The second has 8 decimals, thus
      // 9 significant digits, which are enough to identify a float. The bound of 63 keeps a byte
      // for the line feed.
      auto r = fmt == std::chars_format::general ? std::to_chars(buf, buf + 63, x)
                                                 : std::to_chars(buf, buf + 63, x, fmt, 8);
      *r.ptr++ = '\n';
      input in;
      open_text(in, {reinterpret_cast<const unsigned char*>(buf), static_cast<std::size_t>(r.ptr - buf)});
      float y = 0;
      ASSERT_EQ(read_real(in, y).kind, V) << std::string(buf, r.ptr);
      ASSERT_EQ(b(x), b(y)) << std::string(buf, r.ptr);
    }
  }
}

}  // namespace
