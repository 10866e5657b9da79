/*
 * Gathers lines in a fixed buffer and sends them on at once, or, when holding, once the next line
 * no longer fits.
 */
#include "console.h"

#include <cstring>
#include <sys/stat.h>

#include "write_all.h"

namespace vescurve {

void console_open(console& c, int fd) {
  struct stat st;
  c.fd = fd;
  c.hold = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  c.len = 0;
}

void console_line(console& c, std::string_view text) {
  if (c.len + text.size() + 1 > sizeof c.buf) console_flush(c);
  // A line too long for even an empty buffer goes straight out, after the flush above to keep the
  // order.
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
