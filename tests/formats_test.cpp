// The formats every face shares: the result file both ways, JSON both ways,
// messages, and files read whole and written whole.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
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
  for (const char* device : {"/dev/zero", "/dev/null"}) {
    const auto d = read_file(device, 1 << 20);
    ASSERT_FALSE(d.ok()) << device;
    EXPECT_EQ(d.failure().what, "not a file or a pipe (a device or a socket); not a file this program reads");
  }
  std::remove(path.c_str());
}

// A FIFO that no program writes is refused at once, never waited on; a pipe
// that a program writes (a process substitution's /dev/fd/N) is read to its
// end, within the limit.
TEST(Files, PipesAreReadAndAFifoWithNoWriterRefusedAtOnce) {
  const std::string fifo = testing::TempDir() + "formats_test_fifo";
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto alone = read_file(fifo, 100);
  ASSERT_FALSE(alone.ok());
  EXPECT_EQ(alone.failure().what, "an empty pipe, or a FIFO that no program is writing");
  std::remove(fifo.c_str());

  for (const std::string& text : {std::string("1 2\n"), std::string(200000, 'x')}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      close(ends[0]);
      for (std::string_view rest = text; !rest.empty();) {
        const ssize_t n = write(ends[1], rest.data(), rest.size());
        if (n <= 0) _exit(1);
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      _exit(0);
    }
    close(ends[1]);
    const std::string name = "/dev/fd/" + std::to_string(ends[0]);
    const auto got = read_file(name, 1 << 20);
    ASSERT_TRUE(got.ok()) << got.failure().what;
    EXPECT_EQ(*got, text);
    close(ends[0]);
    waitpid(writer, nullptr, 0);
  }
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "12345", 5), 5);
  const auto over = read_file("/dev/fd/" + std::to_string(ends[0]), 4);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.failure().system, EFBIG);
  // Written and ended before it is read: what it holds is read.
  ASSERT_EQ(write(ends[1], "678", 3), 3);
  close(ends[1]);
  const auto ended = read_file("/dev/fd/" + std::to_string(ends[0]), 100);
  ASSERT_TRUE(ended.ok()) << ended.failure().what;
  EXPECT_EQ(*ended, "678");
  close(ends[0]);
}

std::string text_of(const std::string& path) {
  const auto t = read_file(path, 1 << 20);
  return t ? *t : "(unreadable: " + t.failure().what + ")";
}

// The names in a folder that start with a dot: the temporaries left behind.
std::vector<std::string> hidden_in(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] == '.' && std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..")
        out.emplace_back(e->d_name);
    closedir(d);
  }
  return out;
}

// An output is written whole or not at all: a new file renamed into place,
// the old file's mode kept, a symbolic link's file replaced and the link
// kept; a failure leaves the old file as it was and no temporary behind,
// and says the system's reason.
TEST(Files, WrittenWholeOrNotAtAll) {
  char made[] = "/tmp/formats_test_write_XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string dir = made, path = dir + "/out.csv";
  ASSERT_TRUE(write_file(path, "first\n").ok());
  EXPECT_EQ(text_of(path), "first\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(write_file(path, "second\n").ok());
  EXPECT_EQ(text_of(path), "second\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Through a link: the file it names is replaced, and the link stays one.
  const std::string link = dir + "/link.csv";
  ASSERT_EQ(symlink("out.csv", link.c_str()), 0);
  ASSERT_TRUE(write_file(link, "third\n").ok());
  EXPECT_EQ(text_of(path), "third\n");
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // A file the user may not write is not replaced.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(path.c_str(), 0440), 0);
    EXPECT_EQ(write_file(path, "fourth\n").failure().system, EACCES);
    EXPECT_EQ(text_of(path), "third\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  }
  // A relative name, in the working folder.
  const std::string here = "formats_test_relative.txt";
  ASSERT_TRUE(write_file(here, "here\n").ok());
  EXPECT_EQ(text_of(here), "here\n");
  std::remove(here.c_str());

  // A write that fails part-way: under a file size limit of 1024 bytes.
  struct rlimit was {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = was;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto cut = write_file(path, std::string(5000, 'x'));
  setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, handler);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.failure().system, EFBIG);
  EXPECT_EQ(cut.failure().what, std::strerror(EFBIG));
  EXPECT_EQ(text_of(path), "third\n");
  EXPECT_EQ(hidden_in(dir), std::vector<std::string>{});

  const struct {
    std::string path;
    int system;
  } refusals[] = {{dir + "/none/out.csv", ENOENT}, {dir, EISDIR}, {std::string("a\0b", 3), EINVAL}, {"", ENOENT}};
  for (const auto& r : refusals) {
    const auto w = write_file(r.path, "x");
    ASSERT_FALSE(w.ok()) << shown(r.path);
    EXPECT_EQ(w.failure().system, r.system) << shown(r.path) << ": " << w.failure().what;
  }
  // What is no regular file is written straight: a device, a FIFO a program
  // reads; one that no program reads is refused at once.
  EXPECT_TRUE(write_file("/dev/null", "x").ok());
  EXPECT_EQ(write_file("/dev/full", "x").failure().system, ENOSPC);
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(write_file(fifo, "x").failure().what, "a FIFO that no program is reading");
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(write_file(fifo, "piped").ok());
  char buf[16] = {};
  EXPECT_EQ(read(reader, buf, sizeof buf), 5);
  close(reader);
  EXPECT_EQ(hidden_in(dir), std::vector<std::string>{});
  for (const auto& name : {fifo, link, path}) std::remove(name.c_str());
  rmdir(dir.c_str());
}

// One file whatever its names: through a symbolic link and a hard link too.
TEST(Files, SameFileByDeviceAndInode) {
  char made[] = "/tmp/formats_test_same_XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string dir = made, a = dir + "/a", b = dir + "/b", soft = dir + "/soft", hard = dir + "/hard";
  ASSERT_TRUE(write_file(a, "a").ok());
  ASSERT_TRUE(write_file(b, "a").ok());
  ASSERT_EQ(symlink(a.c_str(), soft.c_str()), 0);
  ASSERT_EQ(link(a.c_str(), hard.c_str()), 0);
  EXPECT_TRUE(same_file(a, a));
  EXPECT_TRUE(same_file(a, dir + "/../" + dir.substr(dir.rfind('/') + 1) + "/a"));
  EXPECT_TRUE(same_file(soft, a));
  EXPECT_TRUE(same_file(a, hard));
  EXPECT_FALSE(same_file(a, b));
  EXPECT_FALSE(same_file(a, dir + "/missing"));
  EXPECT_FALSE(same_file(dir + "/missing", dir + "/missing"));
  for (const auto& name : {a, b, soft, hard}) std::remove(name.c_str());
  rmdir(dir.c_str());
}

}  // namespace
