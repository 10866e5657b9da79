// What the line readers and writers share: a file's lines, its fields and
// numbers read without the locale, and the electrode table of formats that
// give electrodes by position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "vescurve/line.h"

namespace vescurve::lines {

// One line of a file, its end (LF, CR LF or CR) taken off, numbered from 1.
struct text_line {
  std::string_view text;
  std::size_t number = 0;
};

// A file's lines, a UTF-8 byte-order mark skipped.
std::vector<text_line> split_lines(std::string_view bytes);

// (Inline: every field of every row passes through it.)
inline std::string_view trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}
bool blank(std::string_view s);
// The text without its case: ASCII letters in lower case.
std::string lower(std::string_view s);
bool starts_with_word(std::string_view line, std::string_view lowercase_prefix);

// The fields of a line split at runs of blanks, tabs and commas ("14, 7,-1").
std::vector<std::string_view> fields(std::string_view line);
// The same into out, whose room is kept from line to line.
void fields(std::string_view line, std::vector<std::string_view>& out);
// The fields of a line split at blanks and tabs alone.
std::vector<std::string_view> blank_fields(std::string_view line);
// The same into out, whose room is kept from line to line; the first most
// fields only, where a reader looks no further.
void blank_fields(std::string_view line, std::vector<std::string_view>& out, std::size_t most = SIZE_MAX);
// The first field of a line split at blanks and tabs, or an empty one.
std::string_view first_blank_field(std::string_view line);
// Whether text is lowercase_word without case, no copy made.
bool same_word(std::string_view text, std::string_view lowercase_word);

// A finite number, the whole field, without the locale: "+1.5", ".5" and
// "1e-3" too.  decimal_comma: a single comma stands for the point ("0,500").
bool number(std::string_view f, double& v, bool decimal_comma = false);
// A whole number from 0 to max, written as an integer ("12", "+12").
bool count(std::string_view f, std::size_t& v, std::size_t max);

// A field as messages quote it: 'value', control bytes escaped, cut at 40 bytes.
std::string quoted(std::string_view t);

// The text as UTF-8: as it is where it is UTF-8, else read as Latin-1.
std::string utf8_text(std::string_view t);

// A refusal at a line.
inline error at_line(std::size_t line, std::string what) { return fault(std::move(what), line); }

// A refusal where a file may hold only text: the first line with a control
// byte other than a tab, or none.
std::optional<error> control_bytes(const std::vector<text_line>& lines);

// Electrodes given by position, each place once (places within 1e-6 m are
// one), then put in order of x, y and z with the readings' indices mapped.
struct electrode_table {
  struct place_hash {
    std::size_t operator()(const std::array<double, 3>& k) const;
  };
  std::vector<point> points;
  std::unordered_map<std::array<double, 3>, std::size_t, place_hash> index;

  std::size_t at(const point& p);
  // The electrodes in order of place, the readings' indices following them.
  void put_in_order(line_data& d) const;
};

// rhoa = K R for the readings that give R and no apparent resistivity
// (those marked in derived), K from the electrodes' places.
void rhoa_from_resistance(line_data& d, const std::vector<bool>& derived);

// The readings whose electrodes measure nothing (one electrode as A and M,
// say) made void, whatever apparent resistivity the file prints.
void void_unmeasured(line_data& d);

// The readers, from a file's lines.
expected<line_data> read_res2dinv(const std::vector<text_line>& lines);
expected<line_data> read_bert(const std::vector<text_line>& lines);
expected<line_data> read_syscal(const std::vector<text_line>& lines);
expected<line_data> read_abem_lund(const std::vector<text_line>& lines);
expected<line_data> read_sting(const std::vector<text_line>& lines);
expected<line_data> read_ohmpi(const std::vector<text_line>& lines);
expected<line_data> read_das1(const std::vector<text_line>& lines);
expected<line_data> read_prime(const std::vector<text_line>& lines);

// The fields of a row split at sep, each without its surrounding blanks.
std::vector<std::string_view> row_fields(std::string_view line, char sep);
// The same into out, whose room is kept from line to line.
void row_fields(std::string_view line, char sep, std::vector<std::string_view>& out);
// The same, most fields at most: the last then holds the rest of the line,
// separators and all.
void row_fields(std::string_view line, char sep, std::vector<std::string_view>& out, std::size_t most);

// The electrodes of a file that numbers them without places (1 to count):
// number k at x = (k - 1) m, the spacing assumed; the apparent
// resistivities K R of the readings that give R.
void place_numbered(line_data& d, std::size_t count);
// The order along the line of electrodes numbered 1 to count (as indices
// 0 to count - 1) that the readings' dipoles chain, where it differs from
// the numbers' order and shortens the longest dipole (cables numbered out
// of the line's order); none where the numbers' order stands.
std::optional<std::vector<std::size_t>> dipole_chain(const line_data& d, std::size_t count);
// place_numbered in the dipoles' chain order where there is one (the
// readings renumbered to it, electrodes no reading uses left out), else in
// the numbers'.
void place_in_chain_order(line_data& d, std::size_t count);
// A reading of electrodes A B M N by number (from 1), no value yet; highest
// kept the highest number met.
line_reading numbered_reading(const std::size_t (&abmn)[4], std::size_t& highest);
expected<line_data> read_ares(const std::vector<text_line>& lines);
expected<line_data> read_lippmann(const std::vector<text_line>& lines);
expected<line_data> read_electra(const std::vector<text_line>& lines);

// The signatures, from a file's first lines.
bool looks_res2dinv(const std::vector<text_line>& lines);
bool looks_bert(const std::vector<text_line>& lines);

}  // namespace vescurve::lines
