// Runs the built vescurve program with exact bytes on standard input and
// collects what it writes, for the end-to-end tests.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

#ifndef VESCURVE_PROGRAM
#error "VESCURVE_PROGRAM must name the program under test"
#endif

enum class out_mode {
  pipe,         // standard output a pipe, read to its end
  file,         // standard output a regular file of its own
  shared_file,  // standard output and standard error one regular file
  closed,       // standard output closed
  broken_pipe,  // a pipe whose reading end is closed before the run
};

struct run_options {
  out_mode out = out_mode::pipe;
  std::vector<std::string> env;  // NAME=value added to a minimal environment
  bool unprivileged = false;     // run as nobody
};

struct run_result {
  int status = -1;
  std::string out, err;  // with shared_file, everything is in out
};

inline std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

inline void spit(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
}

inline std::string drain(int fd) {
  std::string s;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    s.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return s;
}

// A scratch directory that nobody can use too, removed at the end.
struct scratch {
  fs::path dir;
  scratch() {
    char t[] = "/tmp/vescurve-test-XXXXXX";
    dir = mkdtemp(t);
    chmod(dir.c_str(), 0777);
  }
  ~scratch() {
    std::error_code ec;
    fs::permissions(dir, fs::perms::all, ec);
    for (auto& e : fs::recursive_directory_iterator(dir, ec)) fs::permissions(e.path(), fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }
  fs::path operator/(const std::string& name) const { return dir / name; }
};

inline run_result run_program(const std::string& input, const fs::path& cwd, run_options o = {}) {
  const fs::path in_path = cwd / ".stdin", out_path = cwd / ".stdout";
  spit(in_path, input);
  // The build tree may sit where nobody can't reach (under /root, say): an
  // unprivileged run takes a copy of the program from the scratch directory.
  std::string program = VESCURVE_PROGRAM;
  if (o.unprivileged) {
    const fs::path copy = cwd / ".vescurve";
    if (!fs::exists(copy)) {
      fs::copy_file(program, copy);
      fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    }
    program = copy.string();
  }
  int out_pipe[2] = {-1, -1}, err_pipe[2];
  if (pipe(err_pipe) != 0) std::abort();
  if ((o.out == out_mode::pipe || o.out == out_mode::broken_pipe) && pipe(out_pipe) != 0) std::abort();
  if (o.out == out_mode::broken_pipe) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(in_path.c_str(), O_RDONLY);
    dup2(in, 0);
    close(in);
    switch (o.out) {
      case out_mode::pipe:
      case out_mode::broken_pipe: dup2(out_pipe[1], 1); break;
      case out_mode::file:
      case out_mode::shared_file: {
        const int f = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(f, 1);
        close(f);
        break;
      }
      case out_mode::closed: close(1); break;
    }
    if (o.out == out_mode::shared_file)
      dup2(1, 2);
    else
      dup2(err_pipe[1], 2);
    for (int fd = 3; fd < 64; ++fd) close(fd);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (o.unprivileged && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(125);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    env.insert(env.end(), o.env.begin(), o.env.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {program.data(), nullptr};
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  close(err_pipe[1]);
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  run_result r;
  if (out_pipe[0] >= 0) r.out = drain(out_pipe[0]);
  r.err = drain(err_pipe[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  if (o.out == out_mode::file || o.out == out_mode::shared_file) r.out = slurp(out_path);
  fs::remove(in_path);
  fs::remove(out_path);
  return r;
}
