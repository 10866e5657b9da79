// Text for messages, and files read whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vescurve/formats.h"

namespace vescurve {

std::string shown(std::string_view t, std::size_t max) {
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (s.size() >= max) return s + "...";
    const char c = t[i];
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      s += "\\x";
      s += hex[u >> 4];
      s += hex[u & 15];
    } else {
      s += c;
    }
  }
  return s;
}

expected<std::string> read_file(const std::string& path, std::size_t limit) {
  const auto refused = [](std::string what, int number) {
    error e = fault(std::move(what));
    e.system = number;
    return e;
  };
  if (path.find('\0') != std::string::npos) return refused("a file name cannot hold a NUL byte", EINVAL);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    return refused(std::string("cannot read the file: ") + std::strerror(e), e);
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return refused("is a folder, not a file", EISDIR);
  }
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      close(fd);
      return refused(std::string("cannot read the file: ") + std::strerror(e), e);
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > limit) {
      close(fd);
      return refused("larger than " + std::to_string(limit >> 20) + " MiB; not a file this program reads", EFBIG);
    }
  }
  close(fd);
  return text;
}

}  // namespace vescurve
