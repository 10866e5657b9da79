/*
 * Opens the result file with the widest access it can get, then writes it in one step. Opening
 * leaves former contents alone; they are cut only after the new bytes are written.
 */
#include "result_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "write_all.h"

namespace vescurve {

namespace {

bool denied(int e) { return e == EACCES || e == EPERM; }

}  // namespace

int open_result(result_file& f, std::string_view name) {
  f = result_file{};
  // c_str() would end at the NUL and name a different file.
  if (name.find('\0') != std::string_view::npos) return EINVAL;
  const std::string path(name);
  constexpr mode_t mode = 0666;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
  bool read_only = false;
  if (fd < 0 && (denied(errno) || errno == EROFS)) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    read_only = true;
    if (fd < 0 && (denied(errno) || errno == ENOENT)) {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, mode);
      read_only = false;
    }
  }
  if (fd < 0) return errno;
  struct stat st;
  f.fd = fd;
  f.read_only = read_only;
  // A new file or a device such as /dev/null has size 0, so write_result skips ftruncate, which a
  // device would refuse.
  f.had_data = fstat(fd, &st) == 0 && st.st_size > 0;
  return 0;
}

bool same_file(const result_file& f, int fd) {
  struct stat a, b;
  return fstat(f.fd, &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

write_status write_result(result_file& f, const char* data, std::size_t n) {
  if (f.read_only) {
    ::close(f.fd);
    f.fd = -1;
    return {false, true, 0};
  }
  int error = 0;
  if (!write_all(f.fd, data, n))
    error = errno;
  else if (f.had_data && ::ftruncate(f.fd, static_cast<off_t>(n)) != 0)
    error = errno;
  // The first error is the one kept, so a failed close counts only when writing and cutting
  // succeeded.
  if (::close(f.fd) != 0 && error == 0 && errno != EINTR) error = errno;
  f.fd = -1;
  return {error == 0, false, error};
}

}  // namespace vescurve
