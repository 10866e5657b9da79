#include "vescurve/input.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace vescurve {

namespace {

void reset(input& in) {
  in.data = in.block;
  in.pos = in.len = 0;
  in.consumed = 0;
  in.ended = false;
}

bool end(input& in) {
  in.ended = true;
  return false;
}

bool fill_from_fd(input& in) {
  for (;;) {
    const ssize_t n = ::read(in.fd, in.block, sizeof in.block);
    if (n > 0) {
      in.pos = 0;
      in.len = static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) return end(in);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking descriptor: wait until it has bytes, an end or an error.
      pollfd p{in.fd, POLLIN, 0};
      if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return end(in);  // a read error counts as the end of input
  }
}

}  // namespace

void open_fd(input& in, int fd) {
  reset(in);
  in.fd = fd;
  in.from = {};
}

void open_source(input& in, source s) {
  reset(in);
  in.fd = -1;
  in.from = s;
}

void open_text(input& in, std::span<const unsigned char> text) {
  reset(in);
  in.fd = -1;
  in.from = {};
  in.data = text.data();
  in.len = text.size();
}

bool refill(input& in) {
  if (in.ended) return false;
  if (in.fd >= 0) return fill_from_fd(in);
  if (in.from.read == nullptr) return end(in);
  const std::size_t n = in.from.read(in.from.self, in.block, sizeof in.block);
  if (n == 0) return end(in);
  in.data = in.block;
  in.pos = 0;
  in.len = n;
  return true;
}

void give_back(input& in) {
  if (in.fd < 0 || in.pos == in.len) return;
  // Fails harmlessly (ESPIPE) on a pipe or a terminal, which were never read ahead
  // of a line anyway.
  ::lseek(in.fd, -static_cast<off_t>(in.len - in.pos), SEEK_CUR);
  in.len = in.pos;
}

}  // namespace vescurve
