// A line file's format, from its name or its first lines, and its reader.
#include "parts.h"

namespace vescurve {

namespace {

struct format_entry {
  std::string_view name;
  expected<line_data> (*read)(const std::vector<lines::text_line>&);
};

// The formats, in the order --format lists them.
const format_entry formats[] = {
    {"res2dinv", lines::read_res2dinv}, {"bert", lines::read_bert}, {"abem-lund", lines::read_abem_lund},
    {"sting", lines::read_sting},       {"syscal", lines::read_syscal}, {"ares", lines::read_ares},
    {"lippmann", lines::read_lippmann}, {"electra", lines::read_electra}, {"ohmpi", lines::read_ohmpi},
    {"das-1", lines::read_das1},        {"prime", lines::read_prime}};

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// The signatures of the formats that say what they are within their first
// lines.
std::optional<std::string_view> signature(const std::vector<lines::text_line>& l) {
  const std::size_t first = std::min<std::size_t>(l.size(), 12);
  std::string head;
  for (std::size_t k = 0; k < first; ++k) {
    head += l[k].text;
    head += '\n';
  }
  if (l.size() >= 2 && contains(lines::lower(l[1].text), "first station")) return "abem-lund";
  if (contains(head, "SuperSting") || (contains(head, "Advanced Geosciences") && contains(head, "Records:"))) return "sting";
  if (contains(head, "ERTLab") || contains(head, "#elec_start")) return "das-1";
  if (contains(head, "# Prime:") || contains(head, "pt_calc_res:")) return "prime";
  if (contains(head, "# Original file") || contains(head, ".electra")) return "electra";
  if (contains(head, "* Data file >") || contains(head, "GeoTest") || contains(head, "* Electrode [")) return "lippmann";
  if (contains(head, "Device: ARES") || contains(head, "C1[el]")) return "ares";
  for (std::size_t k = 0; k < first; ++k) {
    if (lines::blank(l[k].text)) continue;
    const std::string t = lines::lower(l[k].text);
    if (t.rfind("time,a,b,m,n,", 0) == 0) return "ohmpi";
    if (contains(t, "el-array") || contains(t, "spa.1") || contains(t, "xa (m)") || contains(t, "xa(m)")) return "syscal";
    break;
  }
  if (!l.empty() && lines::starts_with_word(l[0].text, "time:")) {
    for (const auto& x : l)
      if (lines::starts_with_word(x.text, "measured data:")) return "ares";
  }
  return std::nullopt;
}

}  // namespace

const char* ip_unit_name(ip_unit u) {
  switch (u) {
    case ip_unit::mv_per_v: return "mV/V";
    case ip_unit::ms: return "ms";
    case ip_unit::mrad: return "mrad";
    case ip_unit::none: break;
  }
  return "";
}

const std::vector<std::string_view>& line_format_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> n;
    for (const auto& f : formats) n.push_back(f.name);
    return n;
  }();
  return names;
}

std::string line_format_list() {
  std::string s;
  for (const auto& f : formats) {
    if (!s.empty()) s += ", ";
    s += f.name;
  }
  return s;
}

namespace {

// The shapes first: a Res2DInv title or a comment of the unified format is
// the user's text, and may name an instrument.  No instrument's export has
// either shape (their second and third lines are not lone numbers, their
// first line is not a lone count).
std::optional<std::string_view> recognise(const std::vector<lines::text_line>& l) {
  if (lines::looks_res2dinv(l)) return "res2dinv";
  if (lines::looks_bert(l)) return "bert";
  return signature(l);
}

}  // namespace

std::optional<std::string_view> recognise_line_format(std::string_view bytes) { return recognise(lines::split_lines(bytes)); }

expected<line_data> read_line(std::string_view bytes, std::string_view format) {
  const auto l = lines::split_lines(bytes);
  std::string_view name = format;
  bool text_checked = false;
  if (name.empty()) {
    bool empty = true;
    for (const auto& x : l) empty = empty && lines::blank(x.text);
    if (empty) return lines::at_line(0, "an empty file: no line holds anything");
    if (auto e = lines::control_bytes(l)) return *e;
    text_checked = true;
    const auto found = recognise(l);
    if (!found)
      return lines::at_line(1, "not a line file of any format read here (" + line_format_list() +
                                   "); give --format NAME if it is one");
    name = *found;
  }
  for (const auto& f : formats) {
    if (f.name != name) continue;
    if (!text_checked)
      if (auto e = lines::control_bytes(l)) return *e;
    return f.read(l);
  }
  error e = fault_in(fault_kind::option, "format",
                     "unknown format " + lines::quoted(format) + " (one of " + line_format_list() + ")");
  return e;
}

}  // namespace vescurve
