// The toolkit's formats, owned once: the sounding program's result file (both
// ways), numbers in their shortest round-trip form, and JSON text.  None of
// it depends on the locale: the decimal point is always a full stop.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vescurve/error.h"

namespace vescurve {

// ---- The result file: a line per spacing of two 12-column fields and a line feed.
constexpr std::size_t field_width = 12;
constexpr std::size_t line_length = 2 * field_width + 1;

// Right-justified in field_width columns with exactly 5 decimals, from the
// exact binary value rounded to nearest, ties to even; NaN and Infinity
// spelled out; asterisks when the digits do not fit.  A set sign bit always
// shows a minus.
void render_fixed12(float x, char out[field_width]);

// The result lines of ab and rhoa (of one length) into text, which holds
// ab.size() * line_length characters.
void render_result(std::span<const float> ab, std::span<const float> rhoa, char* text);
std::string result_text(std::span<const float> ab, std::span<const float> rhoa);

// A result file read back: exactly `lines` lines (the program writes 32).  A field of
// asterisks (a value that did not fit) reads as NaN.
struct result_table {
  std::vector<float> ab2, rhoa;
};
expected<result_table> parse_result(std::string_view text, std::size_t lines);

// ---- Numbers: the shortest text that reads back to the same value.
void append_shortest(std::string& s, double v);  // inf, -inf, nan for the others
void append_shortest(std::string& s, float v);
std::string shortest(double v);
std::string shortest(float v);

// ---- Text for messages and files

// A user's text as a one-line message shows it: control bytes as \xNN, and
// cut with "..." once max bytes are shown.
std::string shown(std::string_view text, std::size_t max = 80);

// A count and its noun for a message, the noun in the plural unless the count
// is 1: "1 reading", "2 readings" (nouns whose plural adds an s).
template <class Count>
std::string counted(Count n, std::string_view noun) {
  static_assert(std::is_integral_v<Count>);
  return std::to_string(n) + ' ' + std::string(noun) + (n == 1 ? "" : "s");
}

// ---- Files, for the faces that read and write named files

// A file's whole text: a regular file, or a pipe or FIFO that a program
// holds open for writing (standard input's pipe, a process substitution's
// /dev/fd/N), read to its end.  Never waits long for a writer: a FIFO that no
// program writes within two seconds (and a pipe that ends empty) is refused, and so is
// anything else, a folder, a device (/dev/zero, a terminal) or a socket;
// and a file of more than limit bytes, or one the system refuses (error.system
// is then its errno).
expected<std::string> read_file(const std::string& path, std::size_t limit);

// An output written whole or not at all: the text goes to a new file in the
// same folder, synced, then renamed over path (through a symbolic link, over
// the file it names; an old file's mode is kept, and one the user may not
// write is refused).  On failure the old file stays as it was, the new one
// is removed, and what is the system's reason (error.system its errno).
// What is no regular file (/dev/null, a FIFO, a process substitution) is
// written straight: it has nothing to keep; a FIFO that no program reads is
// refused at once.  The caller ignores SIGXFSZ, so that a file size limit
// fails the write rather than killing the process half-way.
status write_file(const std::string& path, std::string_view text);

// Whether two names are one file, the same device and inode, through
// symbolic and hard links alike; false when either does not exist.
bool same_file(const std::string& a, const std::string& b);

// ---- JSON
// A string as a JSON string, quotes included: control bytes as \u00XX, and
// bytes that are not UTF-8 as U+FFFD, so that the text is always valid JSON.
void append_json_string(std::string& s, std::string_view t);
// A number; null where it is not finite (an interval the data do not bound).
void append_json_number(std::string& s, double v);
// Numbers as a JSON list, [v, ...], each as append_json_number writes it.
void append_json_numbers(std::string& s, std::span<const double> v);

// A JSON document read into a tree, for the options a face passes as JSON.
struct json_member;
struct json_value {
  enum class kind { null, boolean, number, string, array, object } type = kind::null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<json_value> items;                           // array
  std::vector<json_member> members;  // object, in the text's order

  const json_value* find(std::string_view name) const;
};
struct json_member {
  std::string name;
  json_value value;
};
expected<json_value> parse_json(std::string_view text);

}  // namespace vescurve
