// Files read whole without waiting on a FIFO no program writes, and written
// whole or not at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "vescurve/formats.h"

namespace vescurve {

namespace {

error refused(std::string what, int number) {
  error e = fault(std::move(what));
  e.system = number;
  return e;
}

error system_refused(const char* doing, int number) {
  return refused(std::string(doing) + std::strerror(number), number);
}

// How long a FIFO with no writer yet is given one, and how often it is looked at.
constexpr long writer_wait_ms = 2000, writer_poll_ms = 10;

bool blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

expected<std::string> read_file(const std::string& path, std::size_t limit) {
  if (path.find('\0') != std::string::npos) return refused("a file name cannot hold a NUL byte", EINVAL);
  // Opened without blocking: a FIFO that no program writes would hold the
  // open for ever.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return system_refused("cannot read the file: ", errno);
  const auto failed = [fd](error e) {
    close(fd);
    return e;
  };
  struct stat st {};
  if (fstat(fd, &st) != 0) return failed(system_refused("cannot read the file: ", errno));
  if (S_ISDIR(st.st_mode)) return failed(refused("is a folder, not a file", EISDIR));
  const bool pipe = S_ISFIFO(st.st_mode);
  if (!pipe && !S_ISREG(st.st_mode))
    return failed(refused("not a file or a pipe (a device or a socket); not a file this program reads", 0));
  std::string text;
  char buf[65536];
  if (pipe) {
    // A pipe (standard input's, a process substitution's) or a FIFO: read
    // when a program holds it open for writing.  With no writer a read ends
    // at once; a writer about to open it (a thread or a process started
    // just before) is given writer_wait, where waiting for one that never
    // comes would never end.
    ssize_t n = 0;
    for (long waited = 0;; waited += writer_poll_ms) {
      while ((n = read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
      }
      if (n != 0 || waited >= writer_wait_ms) break;
      const timespec pause{0, writer_poll_ms * 1000000L};
      nanosleep(&pause, nullptr);
    }
    if (n == 0) return failed(refused("an empty pipe, or a FIFO that no program is writing", 0));
    if (n < 0 && errno != EAGAIN) return failed(system_refused("cannot read the file: ", errno));
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
  }
  if (!blocking(fd)) return failed(system_refused("cannot read the file: ", errno));
  for (;;) {
    if (text.size() > limit)
      return failed(refused("larger than " + std::to_string(limit >> 20) + " MiB; not a file this program reads", EFBIG));
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(system_refused("cannot read the file: ", errno));
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

namespace {

// Every byte of text to fd, or the error number.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Straight to what is no regular file (/dev/null, /dev/stdout, a FIFO or a
// process substitution): it has no old content to keep.
status write_straight(const std::string& path, std::string_view text) {
  // Without blocking: a FIFO that no program reads refuses at once.
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == ENXIO ? refused("a FIFO that no program is reading", ENXIO) : system_refused("", errno);
  int e = blocking(fd) ? write_all(fd, text) : errno;
  if (close(fd) != 0 && e == 0) e = errno;
  if (e) return system_refused("", e);
  return success();
}

// A new file's name in folder, unlikely to be anyone's: the process, the
// time and a count.
std::string temporary_name(const std::string& folder) {
  static unsigned count = 0;
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return folder + ".vescurve-" + std::to_string(getpid()) + "-" + std::to_string(now.tv_nsec) + "-" +
         std::to_string(++count) + ".tmp";
}

}  // namespace

status write_file(const std::string& path, std::string_view text) {
  if (path.find('\0') != std::string::npos) return refused("a file name cannot hold a NUL byte", EINVAL);
  if (path.empty()) return system_refused("", ENOENT);
  struct stat old {};
  const bool exists = stat(path.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return refused("is a folder, not a file", EISDIR);
  if (exists && !S_ISREG(old.st_mode)) return write_straight(path, text);
  // Through a symbolic link to the file it names, which is replaced.
  std::string target = path;
  struct stat link {};
  if (exists && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return system_refused("", errno);
    target = real;
    std::free(real);
  }
  // A file the user may not write stays so, though its folder would take the
  // new one.
  if (exists && access(target.c_str(), W_OK) != 0) return system_refused("", errno);
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  // The temporary beside the file, so that renaming it is one step; made
  // anew (O_EXCL), with the umask's mode, or the old file's.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = temporary_name(folder);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return system_refused("", errno);
  }
  if (fd < 0) return system_refused("", EEXIST);
  int e = exists && fchmod(fd, old.st_mode & 07777) != 0 ? errno : 0;
  if (!e) e = write_all(fd, text);
  if (!e && fsync(fd) != 0) e = errno;
  if (close(fd) != 0 && !e) e = errno;
  if (!e && rename(temporary.c_str(), target.c_str()) != 0) e = errno;
  if (e) {
    unlink(temporary.c_str());
    return system_refused("", e);
  }
  return success();
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat x {}, y {};
  return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

}  // namespace vescurve
