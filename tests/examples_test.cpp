// Every answer file in examples/ is run and must reproduce, byte for byte,
// the result file that stands beside it.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

#ifndef VESCURVE_EXAMPLES
#error "VESCURVE_EXAMPLES must name the examples directory"
#endif

namespace {

TEST(Examples, ReproduceTheirResultFiles) {
  std::vector<fs::path> answers;
  for (const auto& e : fs::directory_iterator(VESCURVE_EXAMPLES))
    if (e.path().extension() == ".txt") answers.push_back(e.path());
  std::sort(answers.begin(), answers.end());
  ASSERT_GE(answers.size(), 6u);
  for (const auto& a : answers) {
    const std::string text = slurp(a);
    // The result file is named on the answer file's last line.
    std::string name = text.substr(0, text.find_last_not_of('\n') + 1);
    name = name.substr(name.find_last_of('\n') + 1);
    const fs::path expected = a.parent_path() / name;
    ASSERT_TRUE(fs::exists(expected)) << a << " names " << name << ", which is not in examples/";
    scratch s;
    const auto r = run_program(text, s.dir);
    EXPECT_EQ(r.status, 0) << a << r.err;
    EXPECT_EQ(slurp(s / name), slurp(expected)) << a;
  }
}

}  // namespace
