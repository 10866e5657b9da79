// Runs the built vescurve program with exact bytes on standard input and
// collects what it writes, for the end-to-end tests.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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

enum class in_mode {
  file,               // standard input a regular file holding the input
  nonblocking_pipe,   // a non-blocking pipe, the input written a line at a time with pauses
};

struct run_options {
  out_mode out = out_mode::pipe;
  in_mode in = in_mode::file;
  std::vector<std::string> args;  // after the program's name
  std::vector<std::string> env;   // NAME=value added to a minimal environment
  bool unprivileged = false;      // run as nobody
  long file_size_limit = -1;      // RLIMIT_FSIZE in bytes, when not negative
};

struct run_result {
  int status = -1;
  std::string out, err;  // with shared_file, everything is in out
  off_t in_offset = -1;  // where a file on standard input was left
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
  int out_pipe[2] = {-1, -1}, err_pipe[2], in_pipe[2] = {-1, -1};
  if (pipe(err_pipe) != 0) std::abort();
  // The parent keeps the file's description, to see where the run left it.
  const int in_file = o.in == in_mode::file ? open(in_path.c_str(), O_RDONLY) : -1;
  if (o.in == in_mode::nonblocking_pipe && (pipe(in_pipe) != 0 || fcntl(in_pipe[0], F_SETFL, O_NONBLOCK) != 0))
    std::abort();
  if ((o.out == out_mode::pipe || o.out == out_mode::broken_pipe) && pipe(out_pipe) != 0) std::abort();
  if (o.out == out_mode::broken_pipe) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(o.in == in_mode::file ? in_file : in_pipe[0], 0);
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
    if (o.file_size_limit >= 0) {
      const rlimit l{static_cast<rlim_t>(o.file_size_limit), static_cast<rlim_t>(o.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &l) != 0) _exit(124);
    }
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    env.insert(env.end(), o.env.begin(), o.env.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {program.data()};
    for (auto& a : o.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(err_pipe[1]);
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  if (o.in == in_mode::nonblocking_pipe) {
    close(in_pipe[0]);
    signal(SIGPIPE, SIG_IGN);  // a program that ends early closes the pipe
    // Each line arrives after a pause, so that the program finds the pipe empty.
    for (std::size_t at = 0; at < input.size();) {
      usleep(20000);
      std::size_t end = input.find('\n', at);
      end = end == std::string::npos ? input.size() : end + 1;
      if (write(in_pipe[1], input.data() + at, end - at) != static_cast<ssize_t>(end - at)) break;
      at = end;
    }
    close(in_pipe[1]);
  }
  run_result r;
  if (out_pipe[0] >= 0) r.out = drain(out_pipe[0]);
  r.err = drain(err_pipe[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  if (o.out == out_mode::file || o.out == out_mode::shared_file) r.out = slurp(out_path);
  if (in_file >= 0) {
    r.in_offset = lseek(in_file, 0, SEEK_CUR);
    close(in_file);
  }
  fs::remove(in_path);
  fs::remove(out_path);
  return r;
}

// Runs a tool from PATH with its output thrown away; its exit status.
inline int run_tool(std::vector<std::string> argv) {
  std::vector<char*> a;
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  extern char** environ;
  const int e = posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (e != 0) return 127;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}
