// Hands a text to the reader a line at a time, as a terminal does.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>

#include "vescurve/input.h"

struct line_source {
  std::span<const unsigned char> text;
  std::size_t pos = 0;
  std::size_t lines_asked = 0;

  static std::size_t read(void* self, unsigned char* buf, std::size_t n) {
    auto& s = *static_cast<line_source*>(self);
    std::size_t len = s.text.size() - s.pos;
    if (len == 0) return 0;  // an empty text may have no data at all
    if (const void* lf = std::memchr(s.text.data() + s.pos, '\n', len))
      len = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - (s.text.data() + s.pos)) + 1;
    if (len > n) len = n;
    std::memcpy(buf, s.text.data() + s.pos, len);
    s.pos += len;
    if (len > 0) ++s.lines_asked;
    return len;
  }

  void open(vescurve::input& in) { vescurve::open_source(in, {&line_source::read, this}); }
};
