// Writing a whole buffer to a descriptor.
#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace vescurve {

// Writes all of data, through short writes and interruptions; false on
// failure, with errno set (EIO when write(2) took nothing and said nothing).
inline bool write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = EIO;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace vescurve
