// The answer reader on inputs of hundreds of megabytes, generated on the fly
// and fed through a pipe: the results are exact and memory stays bounded.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vescurve/reader.h"

namespace {

using namespace vescurve;

constexpr std::size_t mib = 1u << 20;

// Each piece is a text repeated a number of times.
using pieces = std::vector<std::pair<std::string, std::size_t>>;

struct feed {
  int fd;
  std::thread writer;
};

feed start_feed(pieces what) {
  int p[2];
  if (pipe(p) != 0) std::abort();
  std::thread t([w = p[1], what = std::move(what)] {
    std::string buf;
    const auto flush = [&] {
      for (std::size_t off = 0; off < buf.size();) {
        const ssize_t n = write(w, buf.data() + off, buf.size() - off);
        if (n <= 0) return;
        off += static_cast<std::size_t>(n);
      }
      buf.clear();
    };
    for (const auto& [text, count] : what)
      for (std::size_t i = 0; i < count; ++i) {
        buf += text;
        if (buf.size() >= 65536) flush();
      }
    flush();
    close(w);
  });
  return {p[0], std::move(t)};
}

long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

class Stream : public ::testing::Test {
 protected:
  input in;
  feed f{};
  void run(pieces what) {
    f = start_feed(std::move(what));
    open_fd(in, f.fd);
  }
  void TearDown() override {
    // Drain whatever the steps left, so that the writer can finish.
    while (peek(in) != end_of_input) take(in);
    if (f.writer.joinable()) f.writer.join();
    close(f.fd);
    EXPECT_LT(peak_kib(), 96 * 1024) << "peak memory grew with the input";
  }
};

TEST_F(Stream, GigabyteLineIsDiscarded) {
  run({{"3 ", 1}, {std::string(mib, 'x'), 1024}, {"\n7\n", 1}});
  std::int32_t a = 0, b = 0;
  EXPECT_EQ(read_integer(in, a).kind, outcome_kind::value);
  EXPECT_EQ(read_integer(in, b).kind, outcome_kind::value);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(in.consumed, 2 + 1024 * mib + 3);
}

TEST_F(Stream, RealWithHundredsOfMillionsOfDigits) {
  // 1 followed by 2^28 zeros, times 10^-(2^28); then 0.(2^28 zeros)1 times 10^(2^28 + 1).
  run({{"1", 1}, {std::string(mib, '0'), 256}, {"e-268435456\n", 1},
       {"0.", 1}, {std::string(mib, '0'), 256}, {"1e268435457\n", 1},
       {"1.", 1}, {std::string(mib, '0'), 256}, {"1e0\n", 1}});
  float x = 0, y = 0, z = 0;
  ASSERT_EQ(read_real(in, x).kind, outcome_kind::value);
  ASSERT_EQ(read_real(in, y).kind, outcome_kind::value);
  ASSERT_EQ(read_real(in, z).kind, outcome_kind::value);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 1.0f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(z), 0x3F800000u) << "1.000...1 rounds to 1";
}

// The pieces made on demand, without a pipe: for inputs of billions of bytes.
struct generated {
  pieces what;
  std::size_t piece = 0, count = 0, offset = 0;

  static std::size_t read(void* self, unsigned char* buf, std::size_t n) {
    auto& g = *static_cast<generated*>(self);
    std::size_t got = 0;
    while (got < n && g.piece < g.what.size()) {
      const auto& [text, times] = g.what[g.piece];
      const std::size_t k = std::min(n - got, text.size() - g.offset);
      std::memcpy(buf + got, text.data() + g.offset, k);
      got += k;
      g.offset += k;
      if (g.offset == text.size()) {
        g.offset = 0;
        if (++g.count == times) g.count = 0, ++g.piece;
      }
    }
    return got;
  }
};

TEST(StreamGenerated, RealWithMoreThanABillionDigits) {
  // 1 and 10^9 zeros times 10^-10^9 is 1; 0. and 10^9 + 1 zeros and 1, times
  // 10^(10^9 + 1), is 0.1.  The point's position must not saturate.
  const std::string zeros(1000000, '0');
  generated g{{{"1", 1}, {zeros, 1000}, {"e-1000000000\n", 1},
               {"0.", 1}, {zeros, 1000}, {"01e1000000001\n", 1}}};
  input in;
  open_source(in, {&generated::read, &g});
  float x = 0, y = 0;
  ASSERT_EQ(read_real(in, x).kind, outcome_kind::value);
  ASSERT_EQ(read_real(in, y).kind, outcome_kind::value);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 0.1f);
  EXPECT_LT(peak_kib(), 96 * 1024) << "peak memory grew with the input";
}

TEST_F(Stream, ThousandDigitExponents) {
  run({{"1e", 1}, {"0", 999}, {"1\n", 1}, {"1e", 1}, {"9", 1000}, {"\n", 1},
       {"1e-", 1}, {"9", 1000}, {"\n", 1}, {"-7d+", 1}, {"0", 5000}, {"\n", 1}});
  float v[4] = {};
  for (float& x : v) ASSERT_EQ(read_real(in, x).kind, outcome_kind::value);
  EXPECT_EQ(v[0], 10.0f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(v[1]), 0x7F800000u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(v[2]), 0u);
  EXPECT_EQ(v[3], -7.0f);
}

TEST_F(Stream, QuotedNameOverMillionsOfLines) {
  run({{"'", 1}, {"ab\r\n", 64 * 1024 * 1024}, {"'\nnext\n", 1}});
  name25 name{};
  ASSERT_EQ(read_name(in, name).kind, outcome_kind::value);
  EXPECT_EQ(std::string(name.data(), 25), "ababababababababababababa");
  name25 next{};
  ASSERT_EQ(read_name(in, next).kind, outcome_kind::value);
  EXPECT_EQ(std::string(next.data(), 4), "next");
}

TEST_F(Stream, LongIntegers) {
  run({{std::string(mib, '0'), 256}, {"42\n", 1}, {std::string(mib, '9'), 256}, {"\n", 1}});
  std::int32_t a = 0, b = 0;
  ASSERT_EQ(read_integer(in, a).kind, outcome_kind::value);
  EXPECT_EQ(a, 42);
  const outcome o = read_integer(in, b);
  ASSERT_EQ(o.kind, outcome_kind::failure);
  EXPECT_STREQ(o.message, msg::integer_overflow);
}

TEST_F(Stream, PipeDeliversAnswersAsTheyArrive) {
  // The writer holds back the second line until the first step is over: the
  // step must return without waiting for it.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "12 x\n", 5), 5);
  open_fd(in, p[0]);
  f.fd = p[0];
  std::int32_t a = 0;
  ASSERT_EQ(read_integer(in, a).kind, outcome_kind::value);  // would block forever if it read on
  EXPECT_EQ(a, 12);
  ASSERT_EQ(write(p[1], "out.txt\n", 8), 8);
  close(p[1]);
  name25 name{};
  ASSERT_EQ(read_name(in, name).kind, outcome_kind::value);
  EXPECT_EQ(std::string(name.data(), 7), "out.txt");
}

TEST_F(Stream, NonBlockingPipeIsWaitedFor) {
  // Nothing to read at first: the step waits for the answer instead of taking
  // EAGAIN for the end of input.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(fcntl(p[0], F_SETFL, O_NONBLOCK), 0);
  open_fd(in, p[0]);
  f.fd = p[0];
  std::thread late([w = p[1]] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (write(w, "2", 1) != 1) std::abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (write(w, "7\n", 2) != 2) std::abort();
    close(w);
  });
  std::int32_t a = 0;
  const outcome o = read_integer(in, a);
  late.join();
  ASSERT_EQ(o.kind, outcome_kind::value) << (o.message ? o.message : "");
  EXPECT_EQ(a, 27);
}

TEST(Seekable, GivenBackAtTheFirstUnreadByte) {
  // A file is read in blocks, yet what follows the answers stays for the next
  // reader, after a value and after a failure alike.
  char path[] = "/tmp/vescurve-seek-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  const std::string text = "3 layers\n1x\nrest of the file\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  input in;
  open_fd(in, fd);
  std::int32_t n = 0;
  ASSERT_EQ(read_integer(in, n).kind, outcome_kind::value);
  EXPECT_EQ(read_integer(in, n).kind, outcome_kind::failure);  // "1x": stops at the x
  give_back(in);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(in.consumed));
  char rest[64] = {};
  ASSERT_GT(read(fd, rest, sizeof rest), 0);
  EXPECT_EQ(std::string(rest), text.substr(in.consumed));
  EXPECT_EQ(in.consumed, 10u);
  close(fd);
}

}  // namespace
