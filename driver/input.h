// Standard input as a byte stream, read in blocks and never further ahead than
// the reader asks: a byte is fetched only when it is looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vescurve {

struct input {
  int fd = 0;                      // descriptor to read, or -1 for a fixed text
  const unsigned char* data = nullptr;
  std::size_t pos = 0, len = 0;    // unread bytes are data[pos .. len)
  std::uint64_t consumed = 0;      // bytes taken so far
  bool ended = false;              // end of input, or a read error
  std::size_t text_len = 0;        // a fixed text's full length
  bool by_lines = false;           // hand a fixed text out a line at a time, as a terminal does
  unsigned char block[4096];
};

constexpr int end_of_input = -1;

void open_fd(input& in, int fd);
void open_text(input& in, std::span<const unsigned char> text, bool by_lines = false);

// Fetches one more block when everything in hand has been taken.
bool refill(input& in);

inline int peek(input& in) {
  if (in.pos == in.len && !refill(in)) return end_of_input;
  return in.data[in.pos];
}

inline void take(input& in) {
  ++in.pos;
  ++in.consumed;
}

}  // namespace vescurve
