// vescurve: the Schlumberger apparent-resistivity curve of a layered earth.
// The dialogue asks for the model and a result file name, then the curve at
// 32 fixed spacings is written to that file.
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include "console.h"
#include "diagnostic.h"
#include "dialogue.h"
#include "filter_record.h"
#include "render.h"
#include "result_file.h"
#include "vescurve/model.h"

namespace {

using namespace vescurve;

console out;

[[noreturn]] void fail(std::string_view position, std::string_view message) {
  diagnose(position, message);
  console_flush(out);  // lines held for a regular file come after the diagnostic
  std::_Exit(2);
}

// The system's description of an error number, in the user's language.  The
// locale matters for nothing else (numbers never depend on it), so it is
// taken from the environment only when a failure needs it.
const char* system_text(int e) {
  std::setlocale(LC_ALL, "");
  return std::strerror(e);
}

// A closed standard stream would hand its number to the result file, and the
// prompts or the diagnostic would land in it.
void keep_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int n = open("/dev/null", O_RDWR);
      if (n >= 0 && n != fd) {
        dup2(n, fd);
        close(n);
      }
    }
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);  // a file-size limit is then a failed write like any other
  keep_standard_streams();
  console_open(out, 1);

  input in;
  open_fd(in, 0);
  const dialogue_outcome d = run_dialogue(in, out);
  give_back(in);  // whatever reads a seekable input next starts after the last answer
  if (d.failed) fail(position_line(*d.failed), d.failed->message);
  const answers& a = d.a;

  const std::string_view name = file_name(a);
  std::string quoted(1, '\'');
  quoted.append(name).push_back('\'');
  result_file file;
  if (const int e = open_result(file, name))
    fail("While opening the result file " + quoted, "Cannot open file " + quoted + ": " + system_text(e));
  // Standard output itself: its held prompts go first, and the result then
  // replaces them as it replaces any former contents.
  if (out.hold && out.len > 0 && same_file(file, out.fd)) {
    console_flush(out);
    file.had_data = true;
  }

  std::array<float, nab> rhoa{};
  ym10();
  appres(std::span(a.rho).first(static_cast<std::size_t>(a.nl)),
         std::span(a.thk).first(static_cast<std::size_t>(a.nl - 1)), spacings, rhoa);

  char text[nab * line_length];
  render_result(spacings, rhoa, text);
  const write_status w = write_result(file, text, sizeof text);
  if (!w.ok)
    fail("While writing the result file " + quoted,
         w.read_only ? "Cannot write to file opened for READ" : system_text(w.error));

  console_flush(out);
  return 0;
}
