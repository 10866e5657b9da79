// The options of the inversion, the sampler and the profile, described once.
//
//   for (const auto& e : vescurve::sample_option_table())
//     std::printf("%s  %s\n", vescurve::option_spelling(e.info).c_str(), std::string(e.info.help).c_str());
//
// Each record's options stand in one table: the name (as JSON and Python
// spell it), the kind of value, its range, the default, a line of help and
// the member it sets.  The command line, the JSON requests, Python's
// keywords, the page's controls, the usage text and the manual page all come
// from these tables, and every face refuses a bad value in the one wording
// of option_wording, after its own spelling of the option:
//   --sampled-starts: expected 0, or a count of steps from 100 to 1000000
//   sampled_starts: expected 0, or a count of steps from 100 to 1000000
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vescurve/error.h"
#include "vescurve/inversion.h"
#include "vescurve/profile.h"
#include "vescurve/sampler.h"

namespace vescurve {

enum class option_kind {
  count,   // a whole number, least .. most
  number,  // a finite number, low .. high
  flag,    // on or off
  array,   // one of the arrays' names (arrays.h)
  range,   // LOW and HIGH, low <= LOW < HIGH <= high
};

// The faces an option is offered in (most are offered in all).
inline constexpr unsigned face_cli = 1, face_json = 2, face_python = 4, face_all = face_cli | face_json | face_python;

struct option_info {
  std::string_view name;  // snake_case: the JSON member and the Python keyword
  option_kind kind;
  std::string_view help;           // one line, for the usage, the manual page and the docstrings
  std::string_view metavar = {};   // the command line's word for the value: N, STEPS, LOW:HIGH
  std::uint64_t least = 0, most = 0;  // a count's range
  double low = 0, high = 0;           // a number's or a range's
  bool low_open = false;              // low itself excluded: a positive number
  bool zero = false;                  // 0 taken too, outside the range: off, none, automatic
  std::string_view zero_word = {};    // a word the faces take for 0 ("auto")
  std::string_view noun = {};         // what the value counts or measures: "steps", "seconds"
  std::string_view why = {};          // said after the range: "R-hat needs two"
  std::string_view cli = {};          // the command line's spelling, where it is not --name with '-'
  std::string_view defaults = {};     // the default in words, where it is no single value
  std::string_view needs = {};        // the name of a flag this option goes with
  bool switch_too = false;            // may be given alone, as a switch: then it is 0 (the default amount)
  bool automatic = false;             // a flag left unset is decided by the data; given, on or off
  unsigned faces = face_all;
};

// A value as a face read it, before the table checks it.
struct option_value {
  bool given = true;                   // false: an optional member left unset
  std::optional<std::uint64_t> count;  // a count: none when it is no whole number from 0 to 2^64 - 1
  double number = 0;
  bool flag = false;
  interval pair{};
  array_kind array = array_kind::schlumberger;
};

// One option of a record: its description, and how it is read from the
// record and written to it.
template <class Options>
struct option_entry {
  option_info info;
  option_value (*get)(const Options&);
  void (*set)(Options&, const option_value&);
};

std::span<const option_entry<invert_options>> invert_option_table();
std::span<const option_entry<sample_options>> sample_option_table();
std::span<const option_entry<profile_options>> profile_option_table();

// --sampled-starts: the command line's spelling.
std::string option_spelling(const option_info& o);

// What the option takes, as every face says it: "expected 0, or a count of
// steps from 100 to 1000000", "expected a count from 1 to 100, or auto".
std::string option_wording(const option_info& o);

// Whether the value is one the option takes; a failure's what is the
// spelling, a colon and the wording, its field the option's name.
status check_option(const option_info& o, const option_value& v, std::string_view spelling);

// The value as the usage and the manual page show it: 4, 0.03, on, off, wenner.
std::string option_shown(const option_info& o, const option_value& v);

// A table's entry by name, or none.
template <class Options>
const option_entry<Options>* option_named(std::span<const option_entry<Options>> table, std::string_view name) {
  for (const auto& e : table)
    if (e.info.name == name) return &e;
  return nullptr;
}

// The default, in words: the record's own, or the description's words.
template <class Options>
std::string option_default(const option_entry<Options>& e) {
  if (!e.info.defaults.empty()) return std::string(e.info.defaults);
  return option_shown(e.info, e.get(Options{}));
}

// Every value of a record the table holds, checked, and every option given
// with the flag it needs; spell names each option as the face spells it.
template <class Options, class Spell>
status check_options(std::span<const option_entry<Options>> table, const Options& o, Spell spell) {
  for (const auto& e : table) {
    const option_value v = e.get(o);
    if (!v.given) continue;
    if (auto c = check_option(e.info, v, spell(e.info)); !c) return c;
  }
  for (const auto& e : table) {
    if (e.info.needs.empty() || !e.get(o).given) continue;
    const auto* needed = option_named(table, e.info.needs);
    if (needed && !needed->get(o).flag) {
      return fault_in(fault_kind::option, std::string(e.info.name), spell(e.info) + " goes with " + spell(needed->info));
    }
  }
  return success();
}

// The same, each option named as JSON and Python spell it.
template <class Options>
status check_options(std::span<const option_entry<Options>> table, const Options& o) {
  return check_options(table, o, [](const option_info& e) { return std::string(e.name); });
}

// The tables as JSON, for the page's controls and Python's keywords:
// {"invert": [{"name", "kind", "help", "default", "least", "most" | "low",
// "high", "zero", "zero_word", "automatic", "noun", "cli", "faces": ["cli", "json",
// "python"], ...}, ...], "sample": [...], "profile": [...]}.
std::string option_tables_json();

}  // namespace vescurve
