// vescurve: the Schlumberger apparent-resistivity curve of a layered earth.
// The dialogue asks for the model and a result file name, then the curve at
// 32 fixed spacings is written to that file.
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include "answer_reader.h"
#include "console.h"
#include "diagnostic.h"
#include "render.h"
#include "result_file.h"
#include "vescurve/model.h"

namespace {

using namespace vescurve;

constexpr int maxl = 100;
constexpr int nab = 32;
// The spacing table: 1.0 to 7.5 over four decades, each entry the float
// nearest its decimal; the rest of the store stays zero.
constexpr std::array<float, maxl> ab = {
    1.0f,   1.3f,   1.8f,   2.4f,   3.2f,   4.2f,   5.6f,   7.5f,   10.0f,   13.0f,   18.0f,
    24.0f,  32.0f,  42.0f,  56.0f,  75.0f,  100.0f, 130.0f, 180.0f, 240.0f,  320.0f,  420.0f,
    560.0f, 750.0f, 1000.0f, 1300.0f, 1800.0f, 2400.0f, 3200.0f, 4200.0f, 5600.0f, 7500.0f};

console out;

[[noreturn]] void fail(std::string_view position, std::string_view message) {
  diagnose(position, message);
  console_flush(out);  // lines held for a regular file come after the diagnostic
  std::_Exit(2);
}

std::string position(const char* what, int layer = 0) {
  std::string p = "While reading the ";
  p += what;
  if (layer > 0) p += " of layer " + std::to_string(layer);
  p += " from standard input";
  return p;
}

// Ends the run on a failed reading step; the position line is made only then.
void check(outcome o, const char* what, int layer = 0) {
  if (o.kind == outcome_kind::failure) fail(position(what, layer), o.message);
}

// The system's description of an error number, in the user's language.  The
// locale matters for nothing else (numbers never depend on it), so it is
// taken from the environment only when a failure needs it.
const char* system_text(int e) {
  std::setlocale(LC_ALL, "");
  return std::strerror(e);
}

void prompt_layer(const char* text, int i) {
  char line[32];
  const std::size_t n = std::strlen(text);
  std::memcpy(line, text, n);
  render_int2(i, line + n);
  console_line(out, {line, n + 2});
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
  keep_standard_streams();
  console_open(out, 1);

  input in;
  open_fd(in, 0);

  std::int32_t nl = 0;
  std::array<float, maxl> rho{}, thk{}, rhoa{};
  name25 fname;
  fname.fill(' ');

  console_line(out, " How many layers? ");
  check(read_integer(in, nl), "number of layers");
  if (nl < 1 || nl > maxl) fail(position("number of layers"), "Number of layers must be between 1 and 100");

  for (int i = 1; i < nl; ++i) {
    prompt_layer(" Res. layer #", i);
    check(read_real(in, rho[i - 1]), "resistivity", i);
    prompt_layer(" Thick. layer #", i);
    check(read_real(in, thk[i - 1]), "thickness", i);
  }
  console_line(out, " Res. basement ");
  check(read_real(in, rho[nl - 1]), "basement resistivity");
  console_line(out, " Output in File:");
  check(read_name(in, fname), "result file name");

  std::string_view name(fname.data(), fname.size());
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  const std::string quoted = "'" + std::string(name) + "'";

  result_file file;
  if (const int e = open_result(file, name))
    fail("While opening the result file " + quoted,
         "Cannot open file " + quoted + ": " + system_text(e));

  ym10();
  appres(std::span(rho).first(nl), std::span(thk).first(nl - 1), std::span(ab).first(nab),
         std::span(rhoa).first(nab), -1);

  char text[nab * 25];
  for (int k = 0; k < nab; ++k) {
    render_fixed12(ab[k], text + 25 * k);
    render_fixed12(rhoa[k], text + 25 * k + 12);
    text[25 * k + 24] = '\n';
  }
  const write_status w = write_result(file, text, sizeof text);
  if (!w.ok)
    fail("While writing the result file " + quoted,
         w.read_only ? "Cannot write to file opened for READ" : system_text(w.error));

  console_flush(out);
  return 0;
}
