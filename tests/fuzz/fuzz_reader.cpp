// Fuzz target for the answer reader: arbitrary bytes as standard input to the
// sounding program's dialogue, handed out a line at a time as a terminal
// would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "dialogue.h"
#include "line_source.h"

namespace {

using namespace vescurve;

const char* const known[] = {msg::end_of_file, msg::bad_integer, msg::integer_overflow,
                             msg::bad_real,    msg::float_read,  msg::bad_string,
                             msg::zero_repeat, msg::repeat_overflow, layer_count_range};

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  console out;
  console_open(out, null_fd);
  line_source lines{{data, size}};
  input in;
  lines.open(in);
  const dialogue_outcome d = run_dialogue(in, out);
  require(in.consumed <= size);
  if (d.failed) {
    bool listed = false;
    for (const char* m : known) listed |= d.failed->message == m;
    require(listed);
    require(!position_line(*d.failed).empty());
    return 0;
  }
  require(d.a.nl >= 1 && d.a.nl <= max_layers);
  require(file_name(d.a).size() <= name_length);
  // The last answer ends right after the line feed of its line, or at the end
  // of the input, and nothing beyond it was asked for.
  if (!in.ended) {
    require(in.consumed > 0 && data[in.consumed - 1] == '\n');
    require(in.pos == in.len && lines.pos == in.consumed);
  }
  return 0;
}
