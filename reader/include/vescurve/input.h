// The answers' byte stream, read in blocks and never further ahead than the
// reader asks: a byte is fetched only when it is looked at.
//
// A descriptor (standard input) is read with read(2); one that would block is
// waited for, and one that can seek is handed back at the first unread byte
// by give_back().  Anything else is a source: a function that fills a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vescurve {

// Fills buf with up to n bytes and returns how many; 0 is the end of input.
struct source {
  std::size_t (*read)(void* self, unsigned char* buf, std::size_t n) = nullptr;
  void* self = nullptr;
};

struct input {
  input() = default;
  input(const input&) = delete;  // data may point into block
  input& operator=(const input&) = delete;

  int fd = -1;                    // a descriptor, or -1 for a source or a fixed text
  source from;
  const unsigned char* data = nullptr;
  std::size_t pos = 0, len = 0;   // unread bytes are data[pos .. len)
  std::uint64_t consumed = 0;     // bytes taken so far
  bool ended = false;             // end of input, or a read error
  unsigned char block[4096];
};

constexpr int end_of_input = -1;

void open_fd(input& in, int fd);
void open_source(input& in, source s);
// The whole text at once, without a copy.
void open_text(input& in, std::span<const unsigned char> text);

// Fetches one more block when everything in hand has been taken.
bool refill(input& in);

// Leaves a seekable descriptor at the byte after the last one taken, so that
// whatever reads it next starts there.  Anything else is left as it is.
void give_back(input& in);

inline int peek(input& in) {
  if (in.pos == in.len && !refill(in)) return end_of_input;
  return in.data[in.pos];
}

inline void take(input& in) {
  ++in.pos;
  ++in.consumed;
}

}  // namespace vescurve
