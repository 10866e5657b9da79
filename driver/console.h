// Standard output for the dialogue.  A regular file gets every line at the end
// of the process; anything else (a terminal, a pipe) gets each line as soon as
// it is complete.  Failed writes are ignored.
#pragma once

#include <cstddef>
#include <string_view>

namespace vescurve {

struct console {
  int fd = 1;
  bool hold = false;  // collecting for a regular file
  std::size_t len = 0;
  char buf[8192];     // more than the longest dialogue (100 layers) writes
};

void console_open(console& c, int fd);
void console_line(console& c, std::string_view text);  // the line feed is added
void console_flush(console& c);

}  // namespace vescurve
