// A line file's text: its lines, fields and numbers, read without the locale.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "parts.h"
#include "vescurve/formats.h"

namespace vescurve::lines {

// The lines are views into bytes, so the caller must keep that buffer alive as long as they are
// used. Empty lines are kept and numbers start at 1, so that messages name the line an editor
// shows.
std::vector<text_line> split_lines(std::string_view bytes) {
  // A UTF-8 byte order mark would otherwise stick to the first field and spoil its comparison.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::vector<text_line> out;
  // Room for every line at once: a count of the ends costs less than the
  // vector's regrowth on a large file.
  // (memchr from end to end: a line at a time, many bytes at a step.)
  const auto count_of = [&](char c) {
    std::size_t n = 0;
    for (const char *p = bytes.data(), *end = p + bytes.size();
         const void* at = p < end ? std::memchr(p, c, static_cast<std::size_t>(end - p)) : nullptr; ++n)
      p = static_cast<const char*>(at) + 1;
    return n;
  };
  std::size_t ends = count_of('\n');
  // Files whose lines end at a lone CR. The count only sizes the reserve, so a mix of ends costs
  // at most a regrowth.
  if (ends == 0) ends = count_of('\r');
  out.reserve(ends + 1);
  // Each CR or LF ends a line, a CR LF pair once: the next LF found by
  // memchr (kept while lines end at CRs before it), then a CR before it.
  std::size_t number = 0, start = 0, lf_at = 0;
  const char* const base = bytes.data();
  const std::size_t size = bytes.size();
  bool lf_known = false;
  while (start < size) {
    // Search again only once start has passed the last LF found. Searching for each line would
    // scan a file of CRs alone to its end every time; there lf_at stays at size after the first
    // search.
    if (!lf_known || lf_at < start) {
      const void* lf = std::memchr(base + start, '\n', size - start);
      lf_at = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : size;
      lf_known = true;
    }
    // Looking no farther than the next LF keeps the CR search within the current line.
    const void* cr = std::memchr(base + start, '\r', lf_at - start);
    if (!cr && lf_at == size) break;
    const std::size_t end = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - base) : lf_at;
    out.push_back({bytes.substr(start, end - start), ++number});
    // For "a\r\nb" the CR is at 1 and the LF at 2, so start moves to 3 and the pair makes one
    // line. A CR as the very last byte, with no LF left, puts start at size + 1, which is why the
    // tests on start use < and not !=.
    start = cr && end + 1 == lf_at ? lf_at + 1 : end + 1;
  }
  // The last line may lack an end. Text that closes with a line end gets no extra empty line.
  if (start < bytes.size()) out.push_back({bytes.substr(start), ++number});
  return out;
}

bool blank(std::string_view s) { return trim(s).empty(); }

// Only ASCII letters change; bytes of other characters pass through untouched, whatever the
// locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Compares a prefix and does not ask that the word end there: "database" matches "data". The
// prefix must be given in lowercase.
bool starts_with_word(std::string_view line, std::string_view lowercase_prefix) {
  return lower(trim(line).substr(0, lowercase_prefix.size())) == lowercase_prefix;
}

namespace {

// A run of separators counts as one, so no field is ever empty: "1,,3" split at commas gives two
// fields. Once most fields are found, the rest of the line is dropped.
void split_at(std::string_view line, bool commas, std::vector<std::string_view>& out, std::size_t most = SIZE_MAX) {
  const auto separator = [commas](char c) { return c == ' ' || c == '\t' || (commas && c == ','); };
  out.clear();
  std::size_t i = 0;
  const std::size_t end = line.size();
  while (i < end && out.size() < most) {
    while (i < end && separator(line[i])) ++i;
    if (i == end) break;
    const std::size_t b = i;
    while (i < end && !separator(line[i])) ++i;
    out.push_back(line.substr(b, i - b));
  }
}

}  // namespace

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  split_at(line, true, out);
  return out;
}
void fields(std::string_view line, std::vector<std::string_view>& out) { split_at(line, true, out); }
std::vector<std::string_view> blank_fields(std::string_view line) {
  std::vector<std::string_view> out;
  split_at(line, false, out);
  return out;
}

void blank_fields(std::string_view line, std::vector<std::string_view>& out, std::size_t most) {
  split_at(line, false, out, most);
}

std::string_view first_blank_field(std::string_view line) {
  std::size_t b = 0;
  while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
  std::size_t e = b;
  while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
  return line.substr(b, e - b);
}

// Does what comparing with lower() would, without building a string. The second word must be
// lowercase already.
bool same_word(std::string_view text, std::string_view lowercase_word) {
  if (text.size() != lowercase_word.size()) return false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lowercase_word[k]) return false;
  }
  return true;
}

void row_fields(std::string_view line, char sep, std::vector<std::string_view>& out) {
  row_fields(line, sep, out, SIZE_MAX);
}

// Unlike split_at, every separator ends a field, so empty cells keep their column: "1;;3" gives
// "1", "" and "3", and an empty line gives one empty field. When most is reached the last field
// takes all the rest: "a;b;c" with most 2 gives "a" and "b;c".
void row_fields(std::string_view line, char sep, std::vector<std::string_view>& out, std::size_t most) {
  out.clear();
  std::size_t start = 0;
  while (true) {
    const void* at = start < line.size() && out.size() + 1 < most
                         ? std::memchr(line.data() + start, sep, line.size() - start)
                         : nullptr;
    const std::size_t end = at ? static_cast<std::size_t>(static_cast<const char*>(at) - line.data()) : line.size();
    out.push_back(trim(line.substr(start, end - start)));
    if (!at) break;
    start = end + 1;
  }
}

std::vector<std::string_view> row_fields(std::string_view line, char sep) {
  std::vector<std::string_view> out;
  row_fields(line, sep, out);
  return out;
}

// Use v only when the result is true: "1-2" is refused, yet leaves 1 in v.
bool number(std::string_view f, double& v, bool decimal_comma) {
  std::string buf;
  if (decimal_comma && std::memchr(f.data(), ',', f.size()) != nullptr) {
    // "1,234.5" and "1,2,3" are refused, since their commas can't be read as a single decimal
    // mark.
    if (f.find(',') != f.rfind(',') || f.find('.') != std::string_view::npos) return false;
    buf = std::string(f);
    buf[buf.find(',')] = '.';
    // From here f views buf, which is declared outside this block so that it lives until the
    // number is parsed.
    f = buf;
  }
  // from_chars takes no leading plus, so it is removed here; "+-5" must be caught at once or it
  // would then pass as -5.
  if (!f.empty() && f.front() == '+') {
    f.remove_prefix(1);
    if (!f.empty() && f.front() == '-') return false;
  }
  if (f.empty()) return false;
  // Spelled-out values (inf, nan) are no readings.
  static constexpr auto numeric = [] {
    std::array<bool, 256> t{};
    for (const char c : std::string_view("0123456789.-+eE")) t[static_cast<unsigned char>(c)] = true;
    return t;
  }();
  for (const char c : f)
    if (!numeric[static_cast<unsigned char>(c)]) return false;
  // A whole number of up to 15 digits (a count, a current in mA) is the
  // double of its digits exactly, as from_chars gives it.
  {
    const bool minus = f.front() == '-';
    const std::string_view digits = f.substr(minus ? 1 : 0);
    // Fifteen digits stay below 10^15, under 2^53, so the conversion to double loses nothing.
    if (!digits.empty() && digits.size() <= 15) {
      std::uint64_t n = 0;
      bool whole = true;
      for (const char c : digits) {
        if (c < '0' || c > '9') {
          whole = false;
          break;
        }
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (whole) {
        v = minus ? -static_cast<double>(n) : static_cast<double>(n);
        return true;
      }
    }
  }
  const auto r = std::from_chars(f.data(), f.data() + f.size(), v);
  // The whole field must be consumed, and a number too large for a double, such as 1e999, fails
  // through ec.
  return r.ec == std::errc() && r.ptr == f.data() + f.size() && std::isfinite(v);
}

// Accepts 0 up to and including max. v is already written when the test against max fails, so read
// it only on true.
bool count(std::string_view f, std::size_t& v, std::size_t max) {
  if (!f.empty() && f.front() == '+') f.remove_prefix(1);
  if (f.empty() || f.front() == '-') return false;
  const auto r = std::from_chars(f.data(), f.data() + f.size(), v);
  return r.ec == std::errc() && r.ptr == f.data() + f.size() && v <= max;
}

std::string quoted(std::string_view t) {
  std::string q = "'";
  q += shown(t, 40);
  q += '\'';
  return q;
}

namespace {

bool valid_utf8(std::string_view t) {
  for (std::size_t i = 0; i < t.size();) {
    const auto c = static_cast<unsigned char>(t[i]);
    // The lead byte's top bits give the length of the sequence; 0 marks a byte that can't start
    // one, such as a stray continuation byte. Below 0xC2 a two-byte lead could only spell ASCII in
    // overlong form, hence the test after it.
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > t.size() || (len > 1 && c < 0xC2)) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(t[i + k]) >> 6) != 2) return false;
    i += len;
  }
  return true;
}

}  // namespace

// Text that fails the check is taken as Latin-1 throughout, not just at the bad bytes: 0xE9
// becomes 0xC3 0xA9.
std::string utf8_text(std::string_view t) {
  if (valid_utf8(t)) return std::string(t);
  std::string out;
  for (const char ch : t) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::optional<error> control_bytes(const std::vector<text_line>& lines) {
  // A plain & on both tests, not &&, keeps the pass free of branches.
  const auto control = [](unsigned char u) { return static_cast<unsigned>(u < 0x20) & static_cast<unsigned>(u != '\t'); };
  for (const auto& l : lines) {
    // A pass without a branch a byte first (most lines hold none), eight
    // bytes at a step where none of them is below 0x20 (a tab is, and
    // sends its eight to the byte's test).
    unsigned any = 0;
    const std::size_t size = l.text.size();
    std::size_t k = 0;
    for (; k + 8 <= size; k += 8) {
      // Copied with memcpy because the text may start at any address, aligned for eight bytes or
      // not.
      std::uint64_t w;
      std::memcpy(&w, l.text.data() + k, 8);
      constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
      // Taking 0x20 from a byte below it sets that byte's top bit; & ~w drops bytes that had it
      // set before, those from 0x80 up. A borrow can mark a neighbouring byte wrongly, but only
      // beside a real hit, and the loop below then tests each byte itself.
      if (((w - ones * 0x20) & ~w & highs) == 0) continue;
      for (std::size_t j = k; j < k + 8; ++j) any |= control(static_cast<unsigned char>(l.text[j]));
    }
    // The last bytes, fewer than eight, one at a time.
    for (; k < size; ++k) any |= control(static_cast<unsigned char>(l.text[k]));
    if (any == 0) continue;
    for (const char c : l.text)
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
        return at_line(l.number, "a control byte (\\x" + std::string(1, "0123456789abcdef"[(c >> 4) & 15]) +
                                     std::string(1, "0123456789abcdef"[c & 15]) + "): not a text file");
  }
  return std::nullopt;
}

}  // namespace vescurve::lines
