// The vescurve program end to end: exact bytes in, exact bytes out.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

using namespace std::string_literals;

const std::string two_layer = "2\n10\n10\n100\nout.txt\n";
const std::string two_layer_prompts =
    " How many layers? \n Res. layer # 1\n Thick. layer # 1\n Res. basement \n Output in File:\n";

std::string line(const std::string& file, int k) { return file.substr(25 * static_cast<std::size_t>(k - 1), 25); }

std::string diagnostic(const std::string& position, const std::string& message) {
  return position + "\nRun-time error: " + message + "\n";
}

run_options with(out_mode m) {
  run_options o;
  o.out = m;
  return o;
}

run_options nobody() {
  run_options o;
  o.unprivileged = true;
  return o;
}

bool present(const fs::path& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

TEST(Program, TwoLayerExample) {
  scratch s;
  const auto r = run_program(two_layer, s.dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, two_layer_prompts);
  EXPECT_EQ(r.err, "");
  const std::string f = slurp(s / "out.txt");
  ASSERT_EQ(f.size(), 800u);
  EXPECT_EQ(line(f, 1), "     1.00000    10.00227\n");
  EXPECT_EQ(line(f, 17), "   100.00000    54.14036\n");
  EXPECT_EQ(line(f, 32), "  7500.00000    99.94732\n");
  const char* spacing[] = {"1.00000", "1.30000", "1.80000", "2.40000",
                           "3.20000", "4.20000", "5.60000", "7.50000"};
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(line(f, k).substr(0, 12), "     "s + spacing[k - 1]);
  for (std::size_t k = 1; k <= 32; ++k) EXPECT_EQ(f[25 * k - 1], '\n');
}

TEST(Program, HalfSpace) {
  scratch s;
  const auto r = run_program("1\n100\nh.txt\n", s.dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " How many layers? \n Res. basement \n Output in File:\n");
  const std::string f = slurp(s / "h.txt");
  ASSERT_EQ(f.size(), 800u);
  for (int k = 1; k <= 32; ++k) EXPECT_EQ(line(f, k).substr(12), "   100.00001\n") << k;
}

TEST(Program, HundredLayersAndTheirPrompts) {
  scratch s;
  std::string in = "100\n", want = " How many layers? \n";
  // Layers 1 to 99 have a resistivity and a thickness; the hundredth is the basement and gets its
  // own prompt.
  for (int i = 1; i <= 99; ++i) {
    in += "10\n1\n";
    std::string n = std::to_string(i);
    if (i < 10) n.insert(n.begin(), ' ');
    want.append(" Res. layer #").append(n).append("\n Thick. layer #").append(n).append("\n");
  }
  in += "100\nm.txt\n";
  want += " Res. basement \n Output in File:\n";
  // The bytes must be the same in both modes. The second run also finds m.txt already there and
  // must leave it at 800 bytes.
  for (out_mode mode : {out_mode::pipe, out_mode::file}) {
    const auto r = run_program(in, s.dir, with(mode));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want);
    EXPECT_NE(r.out.find(" Res. layer # 9\n Thick. layer # 9\n Res. layer #10\n"), std::string::npos);
    EXPECT_EQ(slurp(s / "m.txt").size(), 800u);
  }
}

struct failing_run {
  std::string in, position, message;
};

TEST(Program, ReadingFailures) {
  // The rows visit the five kinds of question and break off or spoil the answer at each. In the
  // fourth, layer 1 is complete and layer 2 has a resistivity, so the input ends at its thickness.
  const failing_run rows[] = {
      {"", "While reading the number of layers from standard input", "End of file"},
      {"3.0\n", "While reading the number of layers from standard input",
       "Bad integer for item 1 in list input"},
      {"2\nx\n", "While reading the resistivity of layer 1 from standard input",
       "Bad real number in item 1 of list input"},
      {"3\n1\n1\n2\n", "While reading the thickness of layer 2 from standard input", "End of file"},
      {"2\n10\n10\n.\n", "While reading the basement resistivity from standard input",
       "Error during floating point read"},
      {"2\n10\n10\n100\n'a'b\n", "While reading the result file name from standard input",
       "Invalid string input in item 1"},
      {"2\n10\n10\n100\n", "While reading the result file name from standard input", "End of file"},
  };
  for (const auto& row : rows) {
    scratch s;
    const auto r = run_program(row.in, s.dir);
    EXPECT_EQ(r.status, 2) << row.in;
    EXPECT_EQ(r.err, diagnostic(row.position, row.message)) << row.in;
    EXPECT_TRUE(fs::is_empty(s.dir)) << "a failed reading must leave no file: " << row.in;
  }
}

TEST(Program, LayerCountOutOfRange) {
  // 0 and 101 lie just outside the range, and 2147483647 still reads as an integer, so the range
  // check has to refuse it. The lone comma is a null answer: it supplies no count, and the 1 on
  // the next line must not be taken in its place.
  for (const std::string in : {"0\n10\n", "101\n", "-5\n", ",\n1\n", "2147483647\n"}) {
    scratch s;
    const auto r = run_program(in, s.dir);
    EXPECT_EQ(r.status, 2) << in;
    EXPECT_EQ(r.out, " How many layers? \n") << in;
    EXPECT_EQ(r.err, diagnostic("While reading the number of layers from standard input",
                                "Number of layers must be between 1 and 100"));
  }
}

TEST(Program, DiagnosticOrderOnTheConsole) {
  scratch s;
  const std::string in = "2\n10\n";
  const std::string diag =
      diagnostic("While reading the thickness of layer 1 from standard input", "End of file");
  const std::string prompts = " How many layers? \n Res. layer # 1\n Thick. layer # 1\n";
  // A pipe gets each prompt at once; a regular file gets them at the end.
  const auto piped = run_program(in, s.dir, with(out_mode::pipe));
  EXPECT_EQ(piped.out, prompts);
  EXPECT_EQ(piped.err, diag);
  // Here both streams end in one file, returned in r.out. The diagnostic comes first because the
  // prompts are still held when it is written.
  const auto shared = run_program(in, s.dir, with(out_mode::shared_file));
  EXPECT_EQ(shared.status, 2);
  EXPECT_EQ(shared.out, diag + prompts);
}

TEST(Program, ExistingFilesComeOutAtExactly800Bytes) {
  scratch s;
  // The comma operator finishes the run before the file is read, and drops the run's result. The
  // bytes written into an empty directory are the reference for the overwriting runs.
  const std::string fresh = (run_program(two_layer, s.dir), slurp(s / "out.txt"));
  // Longer, shorter and equal old contents: after 5000 bytes, a file not cut to length would keep
  // 4200 of them as a tail.
  for (std::size_t size : {5000u, 100u, 800u}) {
    spit(s / "out.txt", std::string(size, 'z'));
    const auto r = run_program(two_layer, s.dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(slurp(s / "out.txt"), fresh) << size;
  }
}

TEST(Program, ResultFileNames) {
  scratch s;
  const auto ok = [&](const std::string& answer, const fs::path& file, std::size_t size = 800) {
    const auto r = run_program("1\n100\n" + answer + "\n", s.dir);
    EXPECT_EQ(r.status, 0) << answer << r.err;
    EXPECT_EQ(slurp(file).size(), size) << answer;
  };
  // Trailing blanks are dropped from the name, while leading blanks, inner blanks and commas
  // survive inside quotes. /dev/null takes the result but reads back empty, hence the size of 0.
  ok("'tr.txt      '", s / "tr.txt");
  ok("' lead.txt'", s / " lead.txt");
  ok("'a b,c.txt'", s / "a b,c.txt");
  ok("'/dev/null'", "/dev/null", 0);
}

struct open_failure {
  std::string answer, name, message;
};

TEST(Program, OpenFailures) {
  scratch s;
  fs::create_directory(s / "sub");
  // A name of blanks is trimmed to an empty one and fails in the same way. The s suffix keeps the
  // NUL, at which a plain literal would end when made into a string.
  const open_failure rows[] = {
      {"sub", "sub", "Is a directory"},
      {"'nodir/x.txt'", "nodir/x.txt", "No such file or directory"},
      {"''", "", "No such file or directory"},
      {"'   '", "", "No such file or directory"},
      {"'a\0b'"s, "a\0b"s, "Invalid argument"},
  };
  for (const auto& row : rows) {
    const auto r = run_program("1\n100\n" + row.answer + "\n", s.dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, diagnostic("While opening the result file '" + row.name + "'",
                                "Cannot open file '" + row.name + "': " + row.message));
  }
  EXPECT_FALSE(present(s / "a")) << "a name holding NUL opened a shorter one";
}

TEST(Program, PermissionsAsAnOrdinaryUser) {
  scratch s;
  // Readable but not writable: connected for reading only, and left as it was.
  spit(s / "ro.txt", "keep me");
  chmod((s / "ro.txt").c_str(), 0444);
  auto r = run_program("1\n100\nro.txt\n", s.dir, nobody());
  // Status 125 means that the run could not switch user, so the checks below would prove nothing
  // about permissions.
  ASSERT_NE(r.status, 125) << "cannot become nobody";
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, diagnostic("While writing the result file 'ro.txt'",
                              "Cannot write to file opened for READ"));
  EXPECT_EQ(slurp(s / "ro.txt"), "keep me");

  // Writable but not readable: connected for writing only, and the run succeeds.
  spit(s / "wo.txt", std::string(5000, 'z'));
  chmod((s / "wo.txt").c_str(), 0222);
  r = run_program("1\n100\nwo.txt\n", s.dir, nobody());
  EXPECT_EQ(r.status, 0) << r.err;
  // The old 5000 bytes are cut to 800 although the user may not read them. The test reads the file
  // back itself and must have rights that mode 0222 does not grant.
  EXPECT_EQ(slurp(s / "wo.txt").size(), 800u);

  // A new file in a directory the user cannot write to.
  fs::create_directory(s / "locked");
  chmod((s / "locked").c_str(), 0555);
  r = run_program("1\n100\n'locked/new.txt'\n", s.dir, nobody());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, diagnostic("While opening the result file 'locked/new.txt'",
                              "Cannot open file 'locked/new.txt': Permission denied"));
  EXPECT_FALSE(present(s / "locked/new.txt"));
}

TEST(Program, FullDiskIsReported) {
  scratch s;
  // On Linux /dev/full opens normally and refuses writes with ENOSPC, so the failure is reported
  // while writing and not while opening.
  const auto r = run_program("1\n100\n'/dev/full'\n", s.dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, diagnostic("While writing the result file '/dev/full'", "No space left on device"));
}

TEST(Program, StandardOutputGone) {
  // Lost prompts do not count as a failure: with standard output closed or its reader gone, the
  // answers are still read, the result is complete and standard error stays empty. A SIGPIPE left
  // at its default would kill the run instead.
  for (out_mode mode : {out_mode::closed, out_mode::broken_pipe}) {
    scratch s;
    const auto r = run_program(two_layer, s.dir, with(mode));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(slurp(s / "out.txt").size(), 800u);
    EXPECT_EQ(slurp(s / "out.txt").substr(0, 25), "     1.00000    10.00227\n");
  }
}

TEST(Program, ArgumentsAreIgnored) {
  scratch s;
  run_options o;
  o.args = {"-h", "--help", "--version", "x"};
  const auto r = run_program("1\n5\nx\n", s.dir, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(slurp(s / "x").substr(12, 13), "     5.00000\n");
}

TEST(Program, GermanLocale) {
  scratch s;
  // The locale is compiled into the scratch directory, so none has to be installed; LOCPATH then
  // leads the C library there. The translated messages come from the system's own catalogue, which
  // has to be present.
  if (run_tool({"localedef", "-i", "de_DE", "-f", "UTF-8", (s / "de_DE.UTF-8").string()}) != 0 ||
      !present(s / "de_DE.UTF-8"))
    GTEST_SKIP() << "localedef could not make de_DE.UTF-8 (is the locales package installed?)";
  if (!present("/usr/share/locale/de/LC_MESSAGES/libc.mo"))
    GTEST_SKIP() << "no German C library messages (libc-l10n)";
  run_options de;
  de.env = {"LOCPATH=" + s.dir.string(), "LC_ALL=de_DE.UTF-8"};
  auto r = run_program("1\n1.5\n'nodir/x'\n", s.dir, de);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, diagnostic("While opening the result file 'nodir/x'",
                              "Cannot open file 'nodir/x': Datei oder Verzeichnis nicht gefunden"));
  r = run_program("1\n1.5\nde.txt\n", s.dir, de);
  EXPECT_EQ(r.status, 0);
  // German writes a decimal comma, but 1.5 must still be read and printed with a point.
  EXPECT_EQ(slurp(s / "de.txt").substr(0, 25), "     1.00000     1.50000\n");
}

// A file-size limit below the result's 800 bytes is a failed write like any
// other, not a process killed by SIGXFSZ; on standard output it is ignored.
TEST(Program, FileSizeLimit) {
  scratch s;
  run_options o;
  o.file_size_limit = 500;
  auto r = run_program("2\n10\n10\n100\nr.txt\n", s.dir, o);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, diagnostic("While writing the result file 'r.txt'", "File too large"));
  o.file_size_limit = 40;  // the held prompts (81 bytes) no longer fit on standard output
  o.out = out_mode::file;
  // The result goes to /dev/null because a file-size limit does not apply to a device; what fails
  // is the write of the prompts, cut after 40 bytes.
  r = run_program("2\n10\n10\n100\n'/dev/null'\n", s.dir, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, two_layer_prompts.substr(0, 40));
}

TEST(Program, NonBlockingStandardInput) {
  scratch s;
  run_options o;
  o.in = in_mode::nonblocking_pipe;
  const auto r = run_program(two_layer, s.dir, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, two_layer_prompts);
  EXPECT_EQ(slurp(s / "out.txt").size(), 800u);
}

// A seekable standard input is left just after the last byte the dialogue
// took, after a normal run and after a failure, so that two runs can share
// one answer file.
TEST(Program, SeekableInputIsLeftAfterTheAnswers) {
  scratch s;
  const std::string first = "1\n5\none.txt\n", second = "1\n7\ntwo.txt\n";
  auto r = run_program(first + second + "trailing words\n", s.dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.in_offset, static_cast<off_t>(first.size()));
  r = run_program("2\n10\n1x\nnext\n", s.dir);
  EXPECT_EQ(r.status, 2);
  // The lines with 2 and 10 take 2 + 3 bytes and the 1 is the sixth, which leaves the offset at 6,
  // on the x.
  EXPECT_EQ(r.in_offset, 6) << "stops at the x, which it looked at but did not take";
}

// The result file answered is standard output itself: the held prompts are
// written first and the result then replaces them, exactly 800 bytes.
TEST(Program, ResultFileIsStandardOutput) {
  // Prompts shorter than the result (2 layers) and longer (30 layers, 994 bytes).
  for (int nl : {2, 30}) {
    scratch s;
    std::string in = std::to_string(nl) + "\n";
    for (int i = 1; i < nl; ++i) in += "10\n1\n";
    in += "100\n'.stdout'\n";
    // In file mode .stdout in the scratch directory is the file behind standard output, so the
    // program opens it a second time under its name. Prompts longer than the result show whether
    // the file is cut as well as overwritten.
    const auto r = run_program(in, s.dir, with(out_mode::file));
    EXPECT_EQ(r.status, 0) << nl;
    EXPECT_EQ(r.err, "") << nl;
    ASSERT_EQ(r.out.size(), 800u) << nl << ": the prompts were left in the result";
    EXPECT_EQ(r.out.substr(0, 13), "     1.00000 ") << nl;
  }
}

}  // namespace
