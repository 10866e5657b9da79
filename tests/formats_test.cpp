// The formats every face shares: the result file both ways, JSON both ways,
// messages, and files read whole.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vescurve/formats.h"

namespace {

using namespace vescurve;

TEST(ResultFile, ReadsBackWhatItWrites) {
  std::vector<float> ab(32), rhoa(32);
  for (std::size_t i = 0; i < 32; ++i) ab[i] = 1.3f * static_cast<float>(i + 1), rhoa[i] = 10.1f + static_cast<float>(i);
  rhoa[3] = NAN;
  rhoa[4] = 2e7f;  // does not fit: asterisks
  rhoa[5] = -INFINITY;
  const auto text = result_text(ab, rhoa);
  ASSERT_EQ(text.size(), 800u);
  const auto t = parse_result(text, 32);
  ASSERT_TRUE(t.ok()) << t.failure().what;
  for (std::size_t i = 0; i < 32; ++i) {
    char want[12], got[12];
    render_fixed12(rhoa[i], want);
    render_fixed12(t->rhoa[i], got);
    // Five decimals survive: what is read renders as what was written.
    if (i != 4) {
      EXPECT_EQ(std::string(want, 12), std::string(got, 12)) << i;
    }
  }
  EXPECT_TRUE(std::isnan(t->rhoa[3]));
  EXPECT_TRUE(std::isnan(t->rhoa[4]));
  EXPECT_EQ(t->rhoa[5], -INFINITY);
}

TEST(ResultFile, RefusesAnythingElse) {
  const std::string line = "     1.00000    10.00000\n";
  std::string good;
  for (int i = 0; i < 32; ++i) good += line;
  const struct {
    std::string text;
    std::size_t line;
  } rows[] = {
      {"", 1},
      {good.substr(0, 25 * 16), 16},                       // 16 lines
      {good + line, 33},                                   // 33 lines
      {good.substr(0, 25 * 3) + "     1.0000x    10.00000\n" + good.substr(25 * 4), 4},
      {good.substr(0, 25 * 2) + "     1.00000    10.00000\r\n" + good.substr(25 * 3), 3},  // CR LF
      {good.substr(0, 25 * 31) + "     1.00000    10.00000", 32},                         // no last line feed
      {good.substr(0, 25) + "        1e+0    10.00000\n" + good.substr(50), 2},
      {good.substr(0, 25) + "            " + "    10.00000\n" + good.substr(50), 2},          // an empty field
  };
  for (const auto& r : rows) {
    const auto t = parse_result(r.text, 32);
    ASSERT_FALSE(t.ok()) << r.line;
    EXPECT_EQ(t.failure().line, r.line) << t.failure().what;
  }
}

TEST(Json, StringsAreAlwaysValidJson) {
  const struct {
    std::string in, out;
  } rows[] = {
      {"plain", "\"plain\""},
      {"a \"quote\" and a \\", "\"a \\\"quote\\\" and a \\\\\""},
      {"line\nfeed\ttab\rcr", "\"line\\nfeed\\ttab\\rcr\""},
      {std::string("nul\0esc\x1b del\x7f", 13), "\"nul\\u0000esc\\u001b del\\u007f\""},
      {"ρ Ω·m", "\"ρ Ω·m\""},
      {"\xff\xfe bad \xc3", "\"\xEF\xBF\xBD\xEF\xBF\xBD bad \xEF\xBF\xBD\""},
      {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate in UTF-8
  };
  for (const auto& r : rows) {
    std::string s;
    append_json_string(s, r.in);
    EXPECT_EQ(s, r.out);
    // Read back, the same text; a NUL is written but never read (no name holds one).
    const auto back = parse_json(s);
    if (r.in.find('\0') != std::string::npos) {
      EXPECT_FALSE(back.ok());
    } else {
      ASSERT_TRUE(back.ok()) << s;
      const bool valid_utf8 = r.in.find('\xff') == std::string::npos && r.in.find('\xed') == std::string::npos;
      if (valid_utf8) {
        EXPECT_EQ(back->string, r.in);
      }
    }
  }
  std::string n;
  append_json_number(n, INFINITY);
  n += ' ';
  append_json_number(n, 0.1);
  n += ' ';
  append_json_number(n, 1e-310);
  EXPECT_EQ(n, "null 0.1 1e-310");
}

TEST(Json, ReadsDocumentsAndNamesWhereOneBreaks) {
  const auto v = parse_json(R"( {"layers": 3, "fix": {"h1": 2.5e0}, "on": true, "s": "\u00e9\ud83d\ude00", "l": [1, -0.5]} )");
  ASSERT_TRUE(v.ok()) << v.failure().what;
  EXPECT_EQ(v->find("layers")->number, 3);
  EXPECT_EQ(v->find("fix")->find("h1")->number, 2.5);
  EXPECT_TRUE(v->find("on")->boolean);
  EXPECT_EQ(v->find("s")->string, "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(v->find("l")->items[1].number, -0.5);
  EXPECT_EQ(v->find("none"), nullptr);
  const char* bad[] = {"",          "{",           "{\"a\" 1}",    "[1,]",      "01",        "1.",
                       "nan",       "\"\\ud800\"", "\"\\u0000\"",  "\"a\nb\"",  "{} x",      "1e999",
                       "\"\xff\"",  "-",           "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"};
  for (const char* b : bad) EXPECT_FALSE(parse_json(b).ok()) << b;
  EXPECT_EQ(parse_json("[1, x]").failure().what, "not JSON: a bad number at byte 5");
}

TEST(Messages, ShowAFieldEscapedAndShort) {
  EXPECT_EQ(shown("ab\ncd\x1b[0m"), "ab\\x0acd\\x1b[0m");
  EXPECT_EQ(shown(std::string_view("a\0b", 3)), "a\\x00b");
  EXPECT_EQ(shown(std::string(100, 'x'), 5), "xxxxx...");
  EXPECT_EQ(shown(std::string(100, '\x10'), 8), "\\x10\\x10...");  // bounded by what is shown
}

TEST(Messages, CountOneTakesTheSingular) {
  EXPECT_EQ(counted(0, "reading"), "0 readings");
  EXPECT_EQ(counted(1, "reading"), "1 reading");
  EXPECT_EQ(counted(std::size_t{1}, "free parameter"), "1 free parameter");
  EXPECT_EQ(counted(std::size_t{2}, "free parameter"), "2 free parameters");
  EXPECT_EQ(counted(-1, "layer"), "-1 layers");
  // As the result file's reader says it.
  const std::string line = "     1.00000    10.00000\n";
  for (const auto& [text, want] : {std::pair{line, "1 line, not 32"}, std::pair{line + line, "2 lines, not 32"}}) {
    const auto t = parse_result(text, 32);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.failure().what.substr(0, std::string(want).size()), want);
  }
}

TEST(Files, ReadWholeOrRefuseWithTheSystemsReason) {
  const std::string path = testing::TempDir() + "formats_test_file";
  std::ofstream(path) << "1 2\n";
  const auto ok = read_file(path, 100);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, "1 2\n");
  EXPECT_EQ(read_file(path, 2).failure().what, "larger than 0 MiB; not a file this program reads");
  const auto folder = read_file(testing::TempDir(), 100);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.failure().what, "is a folder, not a file");
  EXPECT_NE(folder.failure().system, 0);
  const auto missing = read_file(path + ".missing", 100);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.failure().what, "cannot read the file: No such file or directory");
  EXPECT_FALSE(read_file(path + std::string(1, '\0') + "x", 100).ok());
  const auto zero = read_file("/dev/zero", 1 << 20);
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.failure().what, "larger than 1 MiB; not a file this program reads");
  std::remove(path.c_str());
}

}  // namespace
