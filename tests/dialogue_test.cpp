// The dialogue in-process: the prompts it writes, the answers it returns, and
// the step it names when an answer fails.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "dialogue.h"

namespace {

using namespace vescurve;

struct conversation {
  dialogue_outcome d;
  std::string prompts;
};

// Runs the whole dialogue on one thread. The prompts wait in the pipe's buffer until run_dialogue
// returns, so they must fit there or the write would block with nobody reading; a hundred layers
// make about 3.4 KB.
conversation talk(const std::string& text) {
  int p[2];
  if (pipe(p) != 0) std::abort();
  console out;
  console_open(out, p[1]);
  input in;
  open_text(in, {reinterpret_cast<const unsigned char*>(text.data()), text.size()});
  conversation c{run_dialogue(in, out), {}};
  // The write end has to close before the loop below: read returns 0 only once no writer is left,
  // and would otherwise wait forever.
  close(p[1]);
  char buf[8192];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) c.prompts.append(buf, static_cast<std::size_t>(n));
  close(p[0]);
  return c;
}

// The basement has no thickness, so two layers take three numbers after the count, and its
// resistivity lands in rho[nl - 1], here rho[1].
TEST(Dialogue, TwoLayers) {
  const auto c = talk("2\n10\n10\n100\nout.txt\n");
  ASSERT_FALSE(c.d.failed);
  EXPECT_EQ(c.prompts, " How many layers? \n Res. layer # 1\n Thick. layer # 1\n Res. basement \n Output in File:\n");
  EXPECT_EQ(c.d.a.nl, 2);
  EXPECT_EQ(c.d.a.rho[0], 10.0f);
  EXPECT_EQ(c.d.a.thk[0], 10.0f);
  EXPECT_EQ(c.d.a.rho[1], 100.0f);
  EXPECT_EQ(file_name(c.d.a), "out.txt");
}

TEST(Dialogue, CarriageReturnsChangeNothing) {
  // Blank lines are passed over, while a lone comma counts as an answer. After the count 3 come
  // 10.5 and a null for layer 1, 1e1 and 2*7 (a repeat count, giving 7) for layer 2, then 1000 for
  // the basement. Words after a number are ignored.
  const std::string lf = "3 layers\n\n  10.5\n,\n \t\n1e1 thick\n2*7\n 1000\n'my file'\n";
  std::string crlf;
  for (char ch : lf) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  const auto a = talk(lf), b = talk(crlf);
  ASSERT_FALSE(a.d.failed);
  ASSERT_FALSE(b.d.failed);
  EXPECT_EQ(a.prompts, b.prompts);
  for (const auto* d : {&a.d, &b.d}) {
    EXPECT_EQ(d->a.nl, 3);
    EXPECT_EQ(d->a.rho[0], 10.5f);
    EXPECT_EQ(d->a.thk[0], 0.0f) << "a null answer keeps the starting value";
    EXPECT_EQ(d->a.rho[1], 10.0f);
    EXPECT_EQ(d->a.thk[1], 7.0f);
    EXPECT_EQ(d->a.rho[2], 1000.0f);
    EXPECT_EQ(file_name(d->a), "my file");
  }
}

TEST(Dialogue, NullAnswersKeepTheStartingValues) {
  const auto c = talk(",\n");
  ASSERT_TRUE(c.d.failed);
  EXPECT_STREQ(c.d.failed->message, layer_count_range) << "no layers to start with";
  // With one layer the first number after the count is already the basement's resistivity, so the
  // comma answers the file name.
  const auto n = talk("1\n5\n,\n");
  ASSERT_FALSE(n.d.failed);
  EXPECT_EQ(file_name(n.d.a), "") << "an empty name, which no file has";
}

TEST(Dialogue, FailuresNameTheirStep) {
  struct row {
    std::string in;
    std::string position;
    const char* message;
  };
  // The counts 0 and 101 lie just outside the accepted 1 to 100. In the 12-layer row, 1 to 18 fill
  // nine resistivity and thickness pairs and 19 is the tenth resistivity, so the lone point meets
  // the tenth thickness.
  const row rows[] = {
      {"", "While reading the number of layers from standard input", msg::end_of_file},
      {"0\n", "While reading the number of layers from standard input", layer_count_range},
      {"101\n", "While reading the number of layers from standard input", layer_count_range},
      {"-5\n", "While reading the number of layers from standard input", layer_count_range},
      {"3\n1\n2\nx\n", "While reading the resistivity of layer 2 from standard input", msg::bad_real},
      {"12\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n.\n",
       "While reading the thickness of layer 10 from standard input", msg::float_read},
      {"2\n1\n", "While reading the thickness of layer 1 from standard input", msg::end_of_file},
      {"1\n1e\n", "While reading the basement resistivity from standard input", msg::bad_real},
      {"1\n5\n'a'b\n", "While reading the result file name from standard input", msg::bad_string},
  };
  for (const auto& r : rows) {
    const auto c = talk(r.in);
    // ASSERT, since the lines below dereference failed.
    ASSERT_TRUE(c.d.failed) << r.in;
    EXPECT_EQ(position_line(*c.d.failed), r.position) << r.in;
    EXPECT_STREQ(c.d.failed->message, r.message) << r.in;
  }
}

TEST(Dialogue, HundredLayersPromptUpTo99) {
  std::string text = "100\n";
  for (int i = 1; i < 100; ++i) text += "1\n2\n";
  text += "3\nx\n";
  const auto c = talk(text);
  ASSERT_FALSE(c.d.failed);
  // The layer number is padded to two columns: "# 9", then "#10".
  EXPECT_NE(c.prompts.find(" Res. layer # 9\n Thick. layer # 9\n Res. layer #10\n"), std::string::npos);
  EXPECT_NE(c.prompts.find(" Thick. layer #99\n Res. basement \n"), std::string::npos);
  EXPECT_EQ(c.d.a.rho[99], 3.0f);
}

}  // namespace
