/*
 * Feeds the reader from a descriptor or a text in memory through the same window of data, pos and
 * len. refill renews it once pos reaches len; after the end, ended stays set and no further read
 * is tried.
 */
#include "input.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vescurve {

void open_fd(input& in, int fd) {
  in.fd = fd;
  in.data = in.block;
  in.pos = in.len = 0;
  in.consumed = 0;
  in.ended = false;
}

void open_text(input& in, std::span<const unsigned char> text, bool by_lines) {
  in.fd = -1;
  in.data = text.data();
  in.pos = in.len = 0;
  in.text_len = text.size();
  in.by_lines = by_lines;
  in.consumed = 0;
  in.ended = false;
}

bool refill(input& in) {
  // For a fixed text only len moves, pos staying put: "3\n10\n" by lines gives len 2, then 5.
  if (in.fd < 0 && !in.ended && in.len < in.text_len) {
    std::size_t end = in.text_len;
    if (in.by_lines)
      if (const void* lf = std::memchr(in.data + in.len, '\n', in.text_len - in.len))
        end = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - in.data) + 1;
    in.len = end;
    return true;
  }
  if (in.ended || in.fd < 0) {
    in.ended = true;
    return false;
  }
  for (;;) {
    const ssize_t n = ::read(in.fd, in.block, sizeof in.block);
    if (n > 0) {
      in.pos = 0;
      in.len = static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    in.ended = true;  // end of input; a read error counts as one too
    return false;
  }
}

}  // namespace vescurve
