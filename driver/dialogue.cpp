/*
 * Asks for each value in turn, storing the answers in one outcome that is returned early at the
 * first failed step. The layer count is checked before the loop, since it bounds the indexes into
 * rho and thk. position_line and file_name then turn the outcome into text for the caller.
 */
#include "dialogue.h"

#include <cstring>

#include "render.h"

namespace vescurve {

namespace {

void prompt_layer(console& out, const char* text, int i) {
  char line[32];
  const std::size_t n = std::strlen(text);
  std::memcpy(line, text, n);
  // Two characters always suffice: only layers above the basement are prompted for, so i is at
  // most 99.
  render_int2(i, line + n);
  console_line(out, {line, n + 2});
}

}  // namespace

dialogue_outcome run_dialogue(input& in, console& out) {
  dialogue_outcome r;
  answers& a = r.a;
  // Only a failure stops the dialogue. A null layer count leaves nl at 0, which the range check
  // then refuses.
  const auto failed = [&r](outcome o, asking what, int layer = 0) {
    if (o.kind == outcome_kind::failure) r.failed = dialogue_failure{what, layer, o.message};
    return r.failed.has_value();
  };

  console_line(out, " How many layers? ");
  if (failed(read_integer(in, a.nl), asking::layer_count)) return r;
  if (a.nl < 1 || a.nl > max_layers) {
    r.failed = dialogue_failure{asking::layer_count, 0, layer_count_range};
    return r;
  }
  // With nl = 3, the loop fills rho[0..1] and thk[0..1] and the basement goes to rho[2]; with nl =
  // 1 it is skipped.
  const auto above = static_cast<std::size_t>(a.nl - 1);
  for (std::size_t k = 0; k < above; ++k) {
    const int i = static_cast<int>(k) + 1;
    prompt_layer(out, " Res. layer #", i);
    if (failed(read_real(in, a.rho[k]), asking::resistivity, i)) return r;
    prompt_layer(out, " Thick. layer #", i);
    if (failed(read_real(in, a.thk[k]), asking::thickness, i)) return r;
  }
  console_line(out, " Res. basement ");
  if (failed(read_real(in, a.rho[above]), asking::basement)) return r;
  console_line(out, " Output in File:");
  failed(read_name(in, a.fname), asking::file_name);
  return r;
}

std::string position_line(const dialogue_failure& f) {
  // Indexed by the value of asking, so the order must match that enum.
  static constexpr const char* names[] = {"number of layers", "resistivity", "thickness",
                                          "basement resistivity", "result file name"};
  std::string p = "While reading the ";
  p += names[static_cast<int>(f.what)];
  if (f.what == asking::resistivity || f.what == asking::thickness) p += " of layer " + std::to_string(f.layer);
  p += " from standard input";
  return p;
}

std::string_view file_name(const answers& a) {
  std::string_view name(a.fname.data(), a.fname.size());
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

}  // namespace vescurve
