// The answer reader, one table per kind of answer.  Each row gives the input
// bytes, the outcome and the offset at which the next reading step starts.
// Every row is also read again from its consumed bytes alone: a step must
// reach the same outcome without looking past its line (the terminal rule).
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <charconv>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "answer_reader.h"

namespace {

using namespace vescurve;
using namespace std::string_literals;

constexpr auto V = outcome_kind::value;
constexpr auto N = outcome_kind::null;
constexpr auto F = outcome_kind::failure;

template <class T, class Read>
void check(const std::string& text, outcome_kind kind, const char* message, const T* want,
           std::size_t next, Read read, T start) {
  const auto run = [&](std::size_t size, T& v) {
    input in;
    open_text(in, {reinterpret_cast<const unsigned char*>(text.data()), size});
    const outcome o = read(in, v);
    return std::pair{o, in};
  };
  std::string trace = "input \"";
  trace.append(text).append("\"");
  SCOPED_TRACE(trace);
  T v = start;
  auto [o, in] = run(text.size(), v);
  ASSERT_EQ(o.kind, kind) << (o.message ? o.message : "");
  if (kind == F) {
    EXPECT_STREQ(o.message, message);
  } else {
    EXPECT_EQ(in.consumed, next);
    EXPECT_EQ(std::memcmp(&v, kind == V ? want : &start, sizeof v), 0)
        << (kind == N ? "a null answer stores nothing" : "wrong value");
  }
  // Nothing beyond the consumed line feed is ever needed.
  if (kind != F && next > 0 && text[next - 1] == '\n') {
    T again = start;
    auto [o2, in2] = run(next, again);
    EXPECT_EQ(o2.kind, kind);
    EXPECT_FALSE(in2.ended) << "looked past the line feed";
    EXPECT_EQ(std::memcmp(&again, &v, sizeof v), 0);
  }
}

struct int_row {
  std::string in;
  outcome_kind kind;
  std::int32_t value;
  const char* message;
  std::size_t next;
};

TEST(ReadInteger, Table) {
  const int_row rows[] = {
      {"3\n", V, 3, nullptr, 2},
      {"3", V, 3, nullptr, 1},
      {"3 100 5\n7\n", V, 3, nullptr, 8},
      {" \t3\r\n", V, 3, nullptr, 5},
      {"+7\n", V, 7, nullptr, 3},
      {"-0\n", V, 0, nullptr, 3},
      {"0000000000000000000000042\n", V, 42, nullptr, 26},
      {"2147483647\n", V, 2147483647, nullptr, 11},
      {"-2147483648\n", V, -2147483647 - 1, nullptr, 12},
      {"5x\n", F, 0, msg::bad_integer, 0},
      {"3.0\n", F, 0, msg::bad_integer, 0},
      {"3e0\n", F, 0, msg::bad_integer, 0},
      {"*5\n", F, 0, msg::bad_integer, 0},
      {"++1\n", F, 0, msg::bad_integer, 0},
      {"-x\n", F, 0, msg::bad_integer, 0},
      {"+\n", F, 0, msg::bad_integer, 0},
      {"+", F, 0, msg::end_of_file, 0},
      {"2147483648\n", F, 0, msg::integer_overflow, 0},
      {"-2147483649\n", F, 0, msg::integer_overflow, 0},
      {"99999999999999999999999999\n", F, 0, msg::integer_overflow, 0},
      {"99999999999x\n", F, 0, msg::bad_integer, 0},
      // Repeat factors.
      {"2*5\n", V, 5, nullptr, 4},
      {"200000000*5\n", V, 5, nullptr, 12},
      {"0*5\n", F, 0, msg::zero_repeat, 0},
      {"0*", F, 0, msg::zero_repeat, 0},
      {"000*5\n", F, 0, msg::zero_repeat, 0},
      {"200000001*5\n", F, 0, msg::repeat_overflow, 0},
      {"99999999999999999999*5\n", F, 0, msg::repeat_overflow, 0},
      {"3*\n", N, 0, nullptr, 3},
      {"3* 7\n", N, 0, nullptr, 5},
      {"3*", F, 0, msg::end_of_file, 0},
      {"2*3*4\n", F, 0, msg::bad_integer, 0},
      {"+2*5\n", F, 0, msg::bad_integer, 0},
      {"2*-4\n", V, -4, nullptr, 5},
      // Finding the answer, null answers and the end of input.
      {"", F, 0, msg::end_of_file, 0},
      {"   ", F, 0, msg::end_of_file, 0},
      {"\n \t\r\n\n", F, 0, msg::end_of_file, 0},
      {",\n5\n", N, 0, nullptr, 2},
      {";  \n5\n", N, 0, nullptr, 4},
      {"  /\n5\n", N, 0, nullptr, 4},
      {",x\n5\n", N, 0, nullptr, 3},
      {"/", F, 0, msg::end_of_file, 0},
      {"\n\n  \n9\n", V, 9, nullptr, 7},
      {"\n\n,5\n", V, 5, nullptr, 5},
      {"\n  , \n\n 5\n", V, 5, nullptr, 10},
      {"\n/5\n", V, 5, nullptr, 4},
      {"\n/ 5\n", N, 0, nullptr, 5},
      {"\n;5\n", N, 0, nullptr, 4},
      {"\n,,5\n", N, 0, nullptr, 5},
      {"\n,\n", F, 0, msg::end_of_file, 0},
      {"\n/", F, 0, msg::end_of_file, 0},
      // Finishing the line.
      {"5/\n", V, 5, nullptr, 3},
      {"5/", F, 0, msg::end_of_file, 0},
      {"5 / junk\n6\n", V, 5, nullptr, 9},
      {"5, \n6\n", V, 5, nullptr, 4},
      {"5 ,x\n6\n", V, 5, nullptr, 5},
      {"5;\n", V, 5, nullptr, 3},
      {"5\t\r\n", V, 5, nullptr, 4},
      {"5,", V, 5, nullptr, 2},
  };
  for (const auto& r : rows)
    check<std::int32_t>(r.in, r.kind, r.message, &r.value, r.next, read_integer, -99);
}

struct real_row {
  std::string in;
  outcome_kind kind;
  std::uint32_t bits;
  const char* message;
  std::size_t next;
};

constexpr std::uint32_t b(float x) { return std::bit_cast<std::uint32_t>(x); }
constexpr std::uint32_t inf = 0x7F800000u, ninf = 0xFF800000u;
constexpr std::uint32_t fmax = 0x7F7FFFFFu, least = 0x00000001u;
const std::string tie_least =  // 2^-150, exactly half the least subnormal
    "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094"
    "181060791015625e-46";

TEST(ReadReal, Table) {
  const real_row rows[] = {
      {"100\n", V, b(100.0f), nullptr, 4},
      {"1.5D2\n", V, b(150.0f), nullptr, 6},
      {"1.5e+2\n", V, b(150.0f), nullptr, 7},
      {"1.5q2\n", V, b(150.0f), nullptr, 6},
      {"1.5+2\n", V, b(150.0f), nullptr, 6},
      {"15-1\n", V, b(1.5f), nullptr, 5},
      {"1.5d-2\n", V, b(0.015f), nullptr, 7},
      {".5\n", V, b(0.5f), nullptr, 3},
      {"5.\n", V, b(5.0f), nullptr, 3},
      {"-0\n", V, 0x80000000u, nullptr, 3},
      {"+0.0e7\n", V, 0u, nullptr, 7},
      {"1.3\n", V, b(1.3f), nullptr, 4},
      {"1.5 E2\n", V, b(1.5f), nullptr, 7},
      {"1,5\n", V, b(1.0f), nullptr, 4},
      {"2*2.5\n", V, b(2.5f), nullptr, 6},
      {"2*-inf\n", V, ninf, nullptr, 7},
      // Rounding: ties to even, however many digits.
      {"1.000000059604644775390625\n", V, 0x3F800000u, nullptr, 27},
      {"1.000000059604644775390625000000000000000000000000000000000001\n", V, 0x3F800001u, nullptr, 63},
      {"1.000000178813934326171875\n", V, 0x3F800002u, nullptr, 27},
      {tie_least + "\n", V, 0u, nullptr, tie_least.size() + 1},
      {"7.0064923216240853546186479164495806564013097093825788587853414194489554134293030074331909"
       "41810607910156250000000000000000000000000000000000000000000000000000000000000000000000001e-46\n",
       V, least, nullptr, 184},
      {"-1e-45\n", V, 0x80000001u, nullptr, 7},
      {"7e-46\n", V, 0u, nullptr, 6},
      {"1.17549435e-38\n", V, 0x00800000u, nullptr, 15},
      {"340282356779733661637539395458142568447\n", V, fmax, nullptr, 40},
      {"340282356779733661637539395458142568448\n", V, inf, nullptr, 40},
      {"1e39\n", V, inf, nullptr, 5},
      {"-1e39\n", V, ninf, nullptr, 6},
      {"1e-50\n", V, 0u, nullptr, 6},
      {"-1e-50\n", V, 0x80000000u, nullptr, 7},
      {"1e99999999999999999999999\n", V, inf, nullptr, 26},
      {"1e-99999999999999999999999\n", V, 0u, nullptr, 27},
      {"0e99999999999999999999999\n", V, 0u, nullptr, 26},
      {"0.00000000000000000000000000000000000000000000000000001e55\n", V, b(100.0f), nullptr, 59},
      // Infinity and not-a-number.
      {"-inf\n", V, ninf, nullptr, 5},
      {"INFINITY\n", V, inf, nullptr, 9},
      {"+InFiNiTy", V, inf, nullptr, 9},
      {"inf", V, inf, nullptr, 3},
      {"NaN\n", V, 0x7FC00000u, nullptr, 4},
      {"-nan(x)\n", V, 0xFFC00000u, nullptr, 8},
      {"nan()\n", V, 0x7FC00000u, nullptr, 6},
      {"infinit\n", F, 0, msg::bad_real, 0},
      {"infx\n", F, 0, msg::bad_real, 0},
      {"in\n", F, 0, msg::bad_real, 0},
      {"nax\n", F, 0, msg::bad_real, 0},
      {"nan(x y)\n", F, 0, msg::bad_real, 0},
      {"nan(\n)\n", F, 0, msg::bad_real, 0},
      {"nan(x)y\n", F, 0, msg::bad_real, 0},
      {"nan(abc", F, 0, msg::end_of_file, 0},
      // Mantissas without a digit.
      {".\n", F, 0, msg::float_read, 0},
      {".", F, 0, msg::float_read, 0},
      {"-.\n", F, 0, msg::float_read, 0},
      {".e5\n", F, 0, msg::float_read, 0},
      {"e5\n", F, 0, msg::float_read, 0},
      {"+\n", F, 0, msg::float_read, 0},
      {".e\n", F, 0, msg::float_read, 0},
      {"-+1\n", F, 0, msg::float_read, 0},
      // Other departures.
      {"1.2.3\n", F, 0, msg::bad_real, 0},
      {"1.5E\n", F, 0, msg::bad_real, 0},
      {"1.5E 2\n", F, 0, msg::bad_real, 0},
      {"1.5E+\n", F, 0, msg::bad_real, 0},
      {"1.5e2x\n", F, 0, msg::bad_real, 0},
      {"1.5e2.\n", F, 0, msg::bad_real, 0},
      {"1x\n", F, 0, msg::bad_real, 0},
      {"x\n", F, 0, msg::bad_real, 0},
      {".x\n", F, 0, msg::bad_real, 0},
      {"1.5*2\n", F, 0, msg::bad_real, 0},
      {"+3*2\n", F, 0, msg::bad_real, 0},
      {"2*3*4\n", F, 0, msg::bad_real, 0},
      {"0*1\n", F, 0, msg::zero_repeat, 0},
      {"3*\n", N, 0, nullptr, 3},
      {",\n", N, 0, nullptr, 2},
      // End of input inside an unfinished answer.
      {"-", F, 0, msg::end_of_file, 0},
      {"1.5E", F, 0, msg::end_of_file, 0},
      {"1.5E+", F, 0, msg::end_of_file, 0},
      {"1.5+", F, 0, msg::end_of_file, 0},
      {"2*", F, 0, msg::end_of_file, 0},
  };
  for (const auto& r : rows) {
    const float want = std::bit_cast<float>(r.bits);
    check<float>(r.in, r.kind, r.message, &want, r.next, read_real, -42.0f);
  }
}

struct name_row {
  std::string in;
  outcome_kind kind;
  std::string value;
  const char* message;
  std::size_t next;
};

TEST(ReadName, Table) {
  const name_row rows[] = {
      {"out.txt\n", V, "out.txt", nullptr, 8},
      {"out.txt", V, "out.txt", nullptr, 7},
      {"'my run.txt'\n", V, "my run.txt", nullptr, 13},
      {"'it''s'\n", V, "it's", nullptr, 8},
      {"\"a'b\"\"c\"\n", V, "a'b\"c", nullptr, 9},
      {"'a,b;c/d\te'\n", V, "a,b;c/d\te", nullptr, 12},
      {"  ' lead'\n", V, " lead", nullptr, 10},
      {"'my\nrun'\n", V, "myrun", nullptr, 9},
      {"'a\r\nb'\n", V, "ab", nullptr, 7},
      {"''\n", V, "", nullptr, 3},
      {"'abc", V, "abc", nullptr, 4},
      {"'a''", V, "a'", nullptr, 4},
      {"'a b' junk\n", V, "a b", nullptr, 11},
      {"'abc'x\n", F, "", msg::bad_string, 0},
      {"abcdefghijklmnopqrstuvwxyz1234\n", V, "abcdefghijklmnopqrstuvwxy", nullptr, 31},
      {"'abcdefghijklmnopqrstuvwxyz1234'\n", V, "abcdefghijklmnopqrstuvwxy", nullptr, 33},
      {"out/run1.txt\n", V, "out", nullptr, 13},
      {"a'b\n", V, "a'b", nullptr, 4},
      {"x\r\n", V, "x", nullptr, 3},
      {"12\n", V, "12", nullptr, 3},
      {"12ab\n", V, "12ab", nullptr, 5},
      {"a*b\n", V, "a*b", nullptr, 4},
      {"3*abc\n", V, "abc", nullptr, 6},
      {"3*'x y'\n", V, "x y", nullptr, 8},
      {"2*3*4\n", V, "3*4", nullptr, 6},
      {"3*\n", N, "", nullptr, 3},
      {"0*abc\n", F, "", msg::zero_repeat, 0},
      {"300000000*abc\n", F, "", msg::repeat_overflow, 0},
      {"3*", F, "", msg::end_of_file, 0},
      {",\n", N, "", nullptr, 2},
      {"\n\n, x.txt\n", V, "x.txt", nullptr, 10},
      {"'abc'/", F, "", msg::end_of_file, 0},
      {"", F, "", msg::end_of_file, 0},
  };
  name25 start;
  start.fill('#');
  for (const auto& r : rows) {
    name25 want;
    want.fill(' ');
    std::memcpy(want.data(), r.value.data(), r.value.size());
    check<name25>(r.in, r.kind, r.message, &want, r.next, read_name, start);
  }
}

// A whole dialogue read step by step, with a null answer and text after answers.
std::vector<std::string> dialogue(const std::string& text) {
  input in;
  open_text(in, {reinterpret_cast<const unsigned char*>(text.data()), text.size()});
  std::vector<std::string> seen;
  const auto note = [&](outcome o, const std::string& v) {
    std::string line = o.kind == F ? o.message : o.kind == N ? "null" : v;
    line.push_back('@');
    line.append(std::to_string(in.consumed));
    seen.push_back(line);
  };
  std::int32_t nl = 0;
  const outcome first = read_integer(in, nl);
  note(first, std::to_string(nl));
  for (int i = 0; i < 3; ++i) {
    float x = 0;
    const outcome o = read_real(in, x);
    char buf[32];
    note(o, std::string(buf, std::to_chars(buf, buf + 32, x).ptr));
  }
  name25 name;
  name.fill(' ');
  const outcome last = read_name(in, name);
  note(last, std::string(name.data(), name.size()));
  return seen;
}

TEST(ReadDialogue, CarriageReturnsChangeNothing) {
  const std::string lf = "2 layers\n\n  10.5\n,\n \t\n1e1 thick\n'my file'\n";
  std::string crlf;
  std::vector<std::size_t> lf_at;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const auto a = dialogue(lf), c = dialogue(crlf);
  ASSERT_EQ(a.size(), c.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_EQ(a[i].substr(0, a[i].find('@')), c[i].substr(0, c[i].find('@'))) << i;
  EXPECT_EQ(a[0], "2@9");
  EXPECT_EQ(a[1], "10.5@17");
  EXPECT_EQ(a[2], "null@19");
  EXPECT_EQ(a[3], "10@32");
  EXPECT_EQ(a[4], "my file                  @42");
}

TEST(ReadReal, RoundTripsRandomFloats) {
  std::mt19937 rng(20261220);
  for (int i = 0; i < 200000; ++i) {
    const float x = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    if (!std::isfinite(x)) continue;
    for (auto fmt : {std::chars_format::general, std::chars_format::scientific}) {
      char buf[64];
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
