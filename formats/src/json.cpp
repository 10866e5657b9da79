// JSON text out (strings, numbers) and in (a tree, for options).
#include <cmath>
#include <cstdint>
#include <charconv>

#include "vescurve/formats.h"

namespace vescurve {

namespace {

// The length of the UTF-8 sequence at t, or 0 when it is not one.
std::size_t utf8_length(std::string_view t) {
  // Needs a non-empty t, since t[0] is read before the size is looked at. The cast keeps bytes
  // from 0x80 up positive where char is signed.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  const unsigned c = b(0);
  // The lead byte alone fixes the length. 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1
  // could only begin overlong forms, and 0xF5 up would pass U+10FFFF, so these give 0.
  std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c < 0xF5 ? 4 : 0;
  if (n == 0 || n > t.size()) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((b(i) & 0xC0) != 0x80) return 0;
  if (n == 3 && ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0))) return 0;  // overlong, surrogate
  if (n == 4 && ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90))) return 0;  // overlong, past U+10FFFF
  return n;
}

}  // namespace

// Walks t one UTF-8 sequence at a time, so what it appends is valid UTF-8 whatever t holds. A byte
// that begins no whole sequence becomes U+FFFD and the walk resumes at the very next byte: a
// cut-off E2 82 gives two replacement characters.
void append_json_string(std::string& s, std::string_view t) {
  static const char hex[] = "0123456789abcdef";
  s += '"';
  while (!t.empty()) {
    const auto c = static_cast<unsigned char>(t[0]);
    const std::size_t n = utf8_length(t);
    if (n == 0) {
      s += "\xEF\xBF\xBD";
      t.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c == '\n') {
      s += "\\n";
    } else if (c == '\t') {
      s += "\\t";
    } else if (c == '\r') {
      s += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      s += "\\u00";
      s += hex[c >> 4];
      s += hex[c & 15];
    } else {
      s.append(t.substr(0, n));
    }
    t.remove_prefix(n);
  }
  s += '"';
}

void append_json_number(std::string& s, double v) {
  // JSON has no form for NaN or the infinities, so all three become null and a reader cannot tell
  // them apart.
  if (!std::isfinite(v)) return s.append("null"), void();
  append_shortest(s, v);
}

void append_json_numbers(std::string& s, std::span<const double> v) {
  s += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) s += ", ";
    append_json_number(s, v[i]);
  }
  s += ']';
}

// The parser keeps duplicate names, and the first one wins here. The pointer leads into members,
// so it holds only while this value lives and members is not changed.
const json_value* json_value::find(std::string_view name) const {
  for (const auto& [k, v] : members)
    if (k == name) return &v;
  return nullptr;
}

namespace {

// Recursive descent over RFC 8259, nested at most 64 deep.
struct json_reader {
  std::string_view t;
  // Never passes t.size(): substr(at) throws beyond the end, but gives an empty view at the end
  // itself.
  std::size_t at = 0;
  std::string problem;

  bool fail(std::string what) {
    if (problem.empty()) problem = what + " at byte " + std::to_string(at + 1);
    return false;
  }
  void blanks() {
    while (at < t.size() && (t[at] == ' ' || t[at] == '\t' || t[at] == '\n' || t[at] == '\r')) ++at;
  }
  bool word(std::string_view w) {
    if (t.substr(at, w.size()) != w) return fail("unexpected text");
    at += w.size();
    return true;
  }
  bool hex4(unsigned& u) {
    if (at + 4 > t.size()) return fail("a short \\u escape");
    u = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = t[at++];
      // Setting bit 0x20 folds A-F onto a-f, so one range test serves both cases.
      const int d = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
      if (d < 0) return fail("a bad \\u escape");
      u = u * 16 + static_cast<unsigned>(d);
    }
    return true;
  }
  // Entered with at on the opening quote and left just past the closing one. It appends to out
  // without clearing it, so callers hand in an empty string.
  bool string(std::string& out) {
    ++at;  // the quote
    for (;;) {
      if (at >= t.size()) return fail("an unterminated string");
      const auto c = static_cast<unsigned char>(t[at]);
      if (c == '"') return ++at, true;
      if (c < 0x20) return fail("a control byte in a string");
      if (c != '\\') {
        const std::size_t n = utf8_length(t.substr(at));
        if (n == 0) return fail("a byte that is not UTF-8");
        out.append(t.substr(at, n));
        at += n;
        continue;
      }
      if (++at >= t.size()) return fail("an unterminated string");
      const char e = t[at++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned u = 0;
          if (!hex4(u)) return false;
          if (u >= 0xD800 && u < 0xDC00) {
            unsigned lo = 0;
            if (!word("\\u") || !hex4(lo) || lo < 0xDC00 || lo >= 0xE000) return fail("a lone surrogate");
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
          } else if (u >= 0xDC00 && u < 0xE000) {
            return fail("a lone surrogate");
          }
          // Raw NUL already fails as a control byte, so with this no parsed string holds one.
          if (u == 0) return fail("a NUL in a string");
          if (u < 0x80) {
            out += static_cast<char>(u);
          } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 63));
          } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 63));
            out += static_cast<char>(0x80 | (u & 63));
          } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 63));
            out += static_cast<char>(0x80 | ((u >> 6) & 63));
            out += static_cast<char>(0x80 | (u & 63));
          }
          break;
        }
        default: return fail("a bad escape");
      }
    }
  }
  // Checks the JSON grammar by hand before converting, because from_chars would also take inf,
  // nan, 012 or "1." and might stop early without complaint.
  bool number(double& v) {
    const std::size_t b = at;
    if (at < t.size() && t[at] == '-') ++at;
    const auto digits = [&] {
      const std::size_t s = at;
      while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
      return at - s;
    };
    const std::size_t lead = at;
    // A lone 0 may lead, as in 0.5, but 012 and -012 are refused.
    if (digits() == 0 || (t[lead] == '0' && at - lead > 1)) return fail("a bad number");
    if (at < t.size() && t[at] == '.' && (++at, digits() == 0)) return fail("a bad number");
    if (at < t.size() && (t[at] == 'e' || t[at] == 'E')) {
      ++at;
      if (at < t.size() && (t[at] == '+' || t[at] == '-')) ++at;
      if (digits() == 0) return fail("a bad number");
    }
    // Converts just the text scanned above; a value such as 1e999 passes the grammar and fails
    // here.
    const auto r = std::from_chars(t.data() + b, t.data() + at, v);
    if (r.ec != std::errc() || r.ptr != t.data() + at) return fail("a number out of range");
    return true;
  }
  bool value(json_value& v, int depth) {
    // The outermost value has depth 0 and each container adds 1, so depth 64 still passes. The
    // limit bounds the recursion, and with it the stack that hostile or broken input can use.
    if (depth > 64) return fail("nesting too deep");
    blanks();
    if (at >= t.size()) return fail("a value expected");
    const char c = t[at];
    if (c == '{') {
      v.type = json_value::kind::object;
      ++at;
      blanks();
      // The empty object is settled before the loop, so that inside it a name is always required
      // and {"a":1,} fails after the comma.
      if (at < t.size() && t[at] == '}') return ++at, true;
      for (;;) {
        blanks();
        if (at >= t.size() || t[at] != '"') return fail("a member name expected");
        std::string name;
        if (!string(name)) return false;
        blanks();
        if (at >= t.size() || t[at] != ':') return fail("':' expected");
        ++at;
        json_value m;
        if (!value(m, depth + 1)) return false;
        v.members.push_back(json_member{std::move(name), std::move(m)});
        blanks();
        if (at < t.size() && t[at] == ',') { ++at; continue; }
        if (at < t.size() && t[at] == '}') return ++at, true;
        return fail("',' or '}' expected");
      }
    }
    if (c == '[') {
      v.type = json_value::kind::array;
      ++at;
      blanks();
      // Likewise for arrays: in [1,] the bracket after the comma is read as a value, and fails as
      // a bad number.
      if (at < t.size() && t[at] == ']') return ++at, true;
      for (;;) {
        json_value m;
        if (!value(m, depth + 1)) return false;
        v.items.push_back(std::move(m));
        blanks();
        if (at < t.size() && t[at] == ',') { ++at; continue; }
        if (at < t.size() && t[at] == ']') return ++at, true;
        return fail("',' or ']' expected");
      }
    }
    // The comma operator sets the type first, then returns the reader's result.
    if (c == '"') return v.type = json_value::kind::string, string(v.string);
    if (c == 't') return v.type = json_value::kind::boolean, v.boolean = true, word("true");
    if (c == 'f') return v.type = json_value::kind::boolean, word("false");
    // Leaves v.type as json_value starts out.
    if (c == 'n') return word("null");
    // Whatever matched nothing above lands here, so a stray letter is reported as a bad number.
    return v.type = json_value::kind::number, number(v.number);
  }
};

}  // namespace

// Blanks may follow the value, but nothing else, so two values in a row are refused. The tree
// holds its own copies of the strings.
expected<json_value> parse_json(std::string_view text) {
  json_reader r{text, 0, {}};
  json_value v;
  if (!r.value(v, 0)) return fault("not JSON: " + r.problem);
  r.blanks();
  if (r.at != text.size()) return fault("not JSON: text after the value at byte " + std::to_string(r.at + 1));
  return v;
}

}  // namespace vescurve
