// Random whole runs: generated answer files, valid and mutated, through the
// built program.  Whatever the input, the run ends with status 0 and a correct
// result file, or with status 2, the two diagnostic lines and nothing touched.
// The seed is printed; VESCURVE_SEED=N repeats a run.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

using files = std::map<std::string, std::string>;

// Maps the name of each regular file directly in dir to its bytes, so that two snapshots show what
// a run changed. The three names left out belong to the running of the program and would otherwise
// count as changes.
files snapshot(const fs::path& dir) {
  files f;
  for (const auto& e : fs::directory_iterator(dir))
    if (const std::string name = e.path().filename().string();
        e.is_regular_file() && name != ".stdin" && name != ".stdout" && name != ".vescurve")
      f[name] = slurp(e.path());
  return f;
}

// All choices are drawn from one engine, so a seed fixes the whole sequence of inputs for a given
// build. An added or moved draw changes what follows it, and old seeds then no longer reproduce
// their runs.
struct generator {
  std::mt19937_64 rng;
  explicit generator(std::uint64_t seed) : rng(seed) {}

  // Gives 0 to n - 1; n must not be 0.
  std::uint64_t below(std::uint64_t n) { return rng() % n; }
  double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }

  // lo and hi are powers of ten, so real(-1, 4) lies between 0.1 and 10000. The forms cover a D
  // exponent, a repeat factor and a bare trailing point; the last rounds to an integer, so 0.3
  // becomes "0." and zero values do occur.
  std::string real(double lo, double hi) {
    const double v = std::pow(10.0, uniform(lo, hi));
    char buf[64];
    switch (below(6)) {
      case 0: std::snprintf(buf, sizeof buf, "%.3f", v); break;
      case 1: std::snprintf(buf, sizeof buf, "%.6e", v); break;
      case 2: std::snprintf(buf, sizeof buf, "%.4gD0", v); break;
      case 3: std::snprintf(buf, sizeof buf, "1*%.2f", v); break;
      case 4: std::snprintf(buf, sizeof buf, "%.0f.", v); break;
      default: std::snprintf(buf, sizeof buf, "%.9g", v); break;
    }
    return buf;
  }

  // What may follow an answer without changing it. Half of the draws give a plain line feed.
  std::string eol() {
    switch (below(8)) {
      case 0: return "\r\n";
      case 1: return "   comment\n";
      case 2: return ",\n";
      case 3: return "\n\n";
      default: return "\n";
    }
  }

  std::string valid() {
    const int nl = below(10) == 0 ? 1 + static_cast<int>(below(100)) : 1 + static_cast<int>(below(6));
    std::string t = std::to_string(nl) + eol();
    for (int i = 1; i < nl; ++i) t += real(-1, 4) + eol() + real(-1, 3) + eol();
    t += real(-1, 4) + eol();
    const char* names[] = {"r1.txt", "'sp ace.txt'", "\"q.txt\"", "'it''s.txt'", "2*r2.txt", "r3"};
    t += names[below(6)];
    if (below(4)) t += eol();
    return t;
  }

  std::string mutate(std::string t) {
    // The NUL is added on its own, since the literal would end at it.
    const std::string alphabet = std::string(",;/*'\"\n\r\t .eEdD+-0123456789xnN(") + '\0';
    // One to three edits. The test for an empty text matters after a cut at 0: below(0) would
    // divide by zero.
    for (int n = 1 + static_cast<int>(below(3)); n > 0 && !t.empty(); --n) {
      const std::size_t at = below(t.size());
      switch (below(5)) {
        case 0: t.erase(at, 1); break;
        case 1: t.insert(at, 1, alphabet[below(alphabet.size())]); break;
        case 2: t[at] = alphabet[below(alphabet.size())]; break;
        case 3: t.resize(at); break;
        default: t.insert(at, t.substr(at, below(12))); break;
      }
    }
    return t;
  }
};

// Twelve asterisks fill a column whose number does not fit. The other patterns do not check the
// width; well_formed does, by matching slices of 12 characters.
const std::regex field("( *-?[0-9]+\\.[0-9]{5}| *NaN| *-?Infinity|\\*{12})");

bool well_formed(const std::string& f) {
  if (f.size() != 800) return false;
  for (int k = 0; k < 32; ++k) {
    const std::string l = f.substr(25 * static_cast<std::size_t>(k), 25);
    if (l[24] != '\n' || !std::regex_match(l.substr(0, 12), field) ||
        !std::regex_match(l.substr(12, 12), field))
      return false;
  }
  return true;
}

const std::regex position(
    "While reading the (number of layers|resistivity of layer [1-9][0-9]?|thickness of layer "
    "[1-9][0-9]?|basement resistivity|result file name) from standard input|While (opening|writing) "
    "the result file '.*'");

TEST(RandomRuns, ValidAndMutatedAnswerFiles) {
  std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  if (const char* s = std::getenv("VESCURVE_SEED")) seed = std::strtoull(s, nullptr, 10);
  std::printf("seed %llu (repeat with VESCURVE_SEED=%llu)\n", static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(seed));
  RecordProperty("seed", std::to_string(seed));
  generator g(seed);
  scratch s;
  run_options o;
  o.unprivileged = true;  // a mutated name must not reach outside the scratch directory
  int ok = 0, failed = 0;
  for (int run = 0; run < 300; ++run) {
    // Of 300 runs 100 use an unchanged input and 200 a mutated one, which may still be valid.
    const std::string in = run % 3 == 0 ? g.valid() : g.mutate(g.valid());
    if (g.below(2)) spit(s / "r1.txt", "previous contents\n");
    const files before = snapshot(s.dir);
    const auto r = run_program(in, s.dir, o);
    const files after = snapshot(s.dir);
    files changed;
    for (const auto& [name, text] : after)
      if (!before.count(name) || before.at(name) != text) changed[name] = text;
    SCOPED_TRACE("seed " + std::to_string(seed) + " run " + std::to_string(run) + " input:\n" + in);
    ASSERT_TRUE(r.status == 0 || r.status == 2) << "status " << r.status << "\n" << r.err;
    if (r.status == 0) {
      ++ok;
      EXPECT_EQ(r.err, "");
      ASSERT_EQ(changed.size(), 1u);
      EXPECT_TRUE(well_formed(changed.begin()->second)) << changed.begin()->second;
    } else {
      ++failed;
      const std::size_t nl = r.err.find('\n');
      ASSERT_NE(nl, std::string::npos) << r.err;
      const std::string first = r.err.substr(0, nl), second = r.err.substr(nl + 1);
      EXPECT_TRUE(std::regex_match(first, position)) << first;
      EXPECT_EQ(second.rfind("Run-time error: ", 0), 0u) << second;
      // "Run-time error: " has 16 characters and the line feed is one more, so above 17 there is a
      // message.
      EXPECT_GT(second.size(), 17u);
      EXPECT_EQ(second.find('\n'), second.size() - 1) << "more than two lines:\n" << r.err;
      // The check is limited to reading failures: a failed write comes after the result file has
      // been opened.
      if (first.rfind("While reading", 0) == 0) {
        EXPECT_TRUE(changed.empty()) << "a reading failure touched a file";
      }
    }
    for (const auto& [name, text] : changed) fs::remove(s / name);
  }
  std::printf("%d runs ended normally, %d with a diagnostic\n", ok, failed);
  // Guards the test itself: inputs that nearly all failed, or nearly all passed, would check
  // little.
  EXPECT_GT(ok, 50);
  EXPECT_GT(failed, 50);
}

}  // namespace
