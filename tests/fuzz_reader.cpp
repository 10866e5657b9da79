// Fuzz target for the answer reader: arbitrary bytes as standard input, read
// through the dialogue's steps in order (an integer, pairs of reals, a real,
// a name), handed out a line at a time as a terminal would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "answer_reader.h"

namespace {

using namespace vescurve;

const char* const known[] = {msg::end_of_file,  msg::bad_integer, msg::integer_overflow,
                             msg::bad_real,     msg::float_read,  msg::bad_string,
                             msg::zero_repeat,  msg::repeat_overflow};

void require(bool ok) {
  if (!ok) std::abort();
}

// True when the run goes on after this step.
bool settle(const input& in, outcome o, std::uint64_t before) {
  require(in.consumed >= before);
  if (o.kind == outcome_kind::failure) {
    bool listed = false;
    for (const char* m : known) listed |= o.message == m;
    require(listed);
    return false;
  }
  require(o.kind == outcome_kind::value || o.kind == outcome_kind::null);
  require(o.message == nullptr);
  // The step ends right after the line feed of its line, or at the end of the
  // input, and has asked for nothing beyond it.
  if (!in.ended) {
    require(in.consumed > before && in.data[in.pos - 1] == '\n');
    require(in.pos == in.len);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  input in;
  open_text(in, {data, size}, true);
  std::uint64_t before = in.consumed;
  std::int32_t nl = 0;
  if (!settle(in, read_integer(in, nl), before)) return 0;
  const int pairs = nl >= 1 && nl <= 100 ? nl - 1 : 2;
  for (int i = 0; i < 2 * pairs + 1; ++i) {
    float x = 0;
    before = in.consumed;
    if (!settle(in, read_real(in, x), before)) return 0;
  }
  name25 name;
  name.fill(' ');
  before = in.consumed;
  settle(in, read_name(in, name), before);
  return 0;
}
