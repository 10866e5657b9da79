#include "console.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vescurve {

bool write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void console_open(console& c, int fd) {
  struct stat st;
  c.fd = fd;
  c.hold = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  c.len = 0;
}

void console_line(console& c, std::string_view text) {
  if (c.len + text.size() + 1 > sizeof c.buf) console_flush(c);
  if (text.size() + 1 > sizeof c.buf) {
    write_all(c.fd, text.data(), text.size());
    write_all(c.fd, "\n", 1);
    return;
  }
  std::memcpy(c.buf + c.len, text.data(), text.size());
  c.len += text.size();
  c.buf[c.len++] = '\n';
  if (!c.hold) console_flush(c);
}

void console_flush(console& c) {
  write_all(c.fd, c.buf, c.len);  // a failure is ignored
  c.len = 0;
}

}  // namespace vescurve
