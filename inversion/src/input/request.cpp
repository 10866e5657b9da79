// An inversion asked for as JSON: the options every face fills, read from
// the page's text.
#include <cmath>
#include <cstdint>
#include <limits>

#include "vescurve/formats.h"
#include "vescurve/inversion.h"
#include "vescurve/joint.h"
#include "vescurve/options.h"
#include "vescurve/profile.h"
#include "vescurve/sampler.h"

namespace vescurve {

namespace {

using kind = json_value::kind;

// Turns the JSON options of an inversion, a sampling run or a profile into the matching request.
// The three readers at the end share one path: options_of parses the text and insists on an
// object, then every member goes first to the reader's option table through table_member, and
// after that to data_member or the names the reader handles itself. A name that none of them takes
// is refused. The first refusal ends the reading and carries its member's name. check_options runs
// after the loop, once every member is in, because JSON members may come in any order.
error wrong(const std::string& member, std::string what) {
  return fault_in(fault_kind::option, member, member + ": " + std::move(what));
}

// The comparison with 0 already turns away NaN along with zero and negatives; isfinite is there
// for infinity, which would pass it.
bool positive_number(const json_value& v) { return v.type == kind::number && v.number > 0 && std::isfinite(v.number); }

// The data file's members, which every request shares: error and columns.
struct member_outcome {
  // While this is false, outcome still reads as success, so callers must test handled first or an
  // unknown name would pass for an accepted one.
  bool handled = false;
  vescurve::status outcome = success();
};
member_outcome data_member(const std::string& name, const json_value& v, double& default_error,
                           std::vector<std::string>& columns) {
  if (name == "error") {
    if (!positive_number(v)) return {true, wrong(name, "expected a positive number")};
    default_error = v.number;
    return {true, success()};
  }
  if (name == "columns") {
    if (v.type != kind::string) return {true, wrong(name, "expected a list such as \"ab2,mn2,rhoa,err\"")};
    std::string_view c = v.string;
    // Each turn cuts one name off the front: "ab2,mn2" gives ab2, then mn2. Names are kept as
    // written, blanks included. Two commas in a row give an empty name, but a comma at the end
    // adds nothing, since the loop stops once the rest is empty.
    while (!c.empty()) {
      const auto comma = c.find(',');
      columns.emplace_back(c.substr(0, comma));
      c = comma == std::string_view::npos ? std::string_view{} : c.substr(comma + 1);
    }
    return {true, success()};
  }
  return {};
}

// The options' document: a JSON object, or the reason it is none.
expected<json_value> options_of(std::string_view json) {
  auto doc = parse_json(json);
  if (!doc) return doc.failure();
  if (doc->type != kind::object) return fault("the options must be a JSON object");
  return doc;
}

// A member that one of the tables describes, read as its kind and checked;
// none (and nothing done) where the table holds no such option.
option_value value_of(const option_info& info, const json_value& v) {
  // A value that does not fit its kind is not refused here. It leaves x as built or holding a NaN,
  // and table_member then has typed and check_option judge it.
  option_value x;
  const bool number = v.type == kind::number;
  switch (info.kind) {
    // The upper bound is 2 to the 64th as a double. Casting a double that large to a 64-bit
    // integer is undefined, so the range is tested before the cast. The floor test lets 3.0
    // through as 3 and keeps 2.5 out, which leaves count unset.
    case option_kind::count:
      if (v.type == kind::string && !info.zero_word.empty() && v.string == info.zero_word) {
        x.count = 0;
      } else if (number && v.number >= 0 && v.number < 18446744073709551616.0 && v.number == std::floor(v.number)) {
        x.count = static_cast<std::uint64_t>(v.number);
      }
      break;
    case option_kind::number:
      // For an option that doubles as a switch, a boolean sets given and leaves number alone; with
      // false, table_member then skips the setter.
      if (info.switch_too && v.type == kind::boolean) {
        x.given = v.boolean;  // true: the default amount; false: off
      } else {
        // NaN marks a value of the wrong JSON type, so that no real number stands in for it when
        // check_option looks.
        x.number = number ? v.number : std::numeric_limits<double>::quiet_NaN();
      }
      break;
    case option_kind::flag:
      // The string "yes" and a plain false both end as false here; typed tells them apart.
      x.flag = v.type == kind::boolean && v.boolean;
      break;
    case option_kind::array:
      if (const auto a = v.type == kind::string ? array_named(v.string) : std::nullopt) x.array = *a;
      break;
    case option_kind::range:
      // The NaN stays unless the value is an array of exactly two numbers. The order of the two is
      // not looked at here.
      x.pair = {std::numeric_limits<double>::quiet_NaN(), 0};
      if (v.type == kind::array && v.items.size() == 2 && v.items[0].type == kind::number && v.items[1].type == kind::number)
        x.pair = {v.items[0].number, v.items[1].number};
      break;
  }
  return x;
}

// Whether the value has the JSON type the option's kind takes, where the
// kind's check cannot tell (a flag, an array's name).
bool typed(const option_info& info, const json_value& v) {
  if (info.kind == option_kind::flag) return v.type == kind::boolean;
  if (info.kind == option_kind::array) return v.type == kind::string && array_named(v.string);
  return true;
}

// Takes one member through a table: look up, convert, check, then store in o. Nothing is written
// to o unless both checks pass, and the messages name the member as the page wrote it.
template <class Options>
member_outcome table_member(std::span<const option_entry<Options>> table, const std::string& name, const json_value& v,
                            Options& o) {
  const auto* e = option_named(table, name);
  // An option the table holds but does not offer to JSON counts as not handled, so the caller goes
  // on as if the name were unknown.
  if (!e || !(e->info.faces & face_json)) return {};
  const option_value x = value_of(e->info, v);
  // This must precede check_option: by now a flag given as 1 has become an ordinary false in x,
  // and just the JSON value still shows the mistake.
  if (!typed(e->info, v)) return {true, wrong(name, option_wording(e->info))};
  if (auto c = check_option(e->info, x, name); !c) return {true, c.failure()};
  if (x.given) e->set(o, x);
  return {true, success()};
}


// "fix": {"S12": {"z2": 14.5}} or "bounds": {"S12": {"z2": [13, 16]}}: the
// values' sense is checked with the survey, in the words of every face.
status station_constraints_member(const std::string& name, const json_value& v, std::vector<station_constraint>& out) {
  if (v.type != kind::object) return wrong(name, "expected an object of stations, each an object of parameter names");
  for (const auto& [station, params] : v.members) {
    if (params.type != kind::object) return wrong(name, station + ": expected an object of parameter names");
    for (const auto& [p, x] : params.members) {
      // Each parameter of each station makes an entry of its own, so {"S12": {"z2": 14.5}} gives
      // one entry for S12 with z2 fixed at 14.5.
      station_constraint c{station, {p, {}}, {}, 0};
      if (name == "bounds") {
        if (x.type != kind::array || x.items.size() != 2 || x.items[0].type != kind::number || x.items[1].type != kind::number)
          return wrong(name, station + ": " + p + ": expected [LOW, HIGH]");
        c.parameter.constraint.low = x.items[0].number;
        c.parameter.constraint.high = x.items[1].number;
      } else {
        if (x.type != kind::number) return wrong(name, station + ": " + p + ": expected a number");
        c.parameter.constraint.fixed = x.number;
      }
      out.push_back(std::move(c));
    }
  }
  return success();
}

}  // namespace


expected<invert_request> request_from_json(std::string_view json) {
  auto doc = options_of(json);
  if (!doc) return doc.failure();
  invert_request q;
  auto& o = q.options;
  for (const auto& [name, v] : doc->members) {
    if (auto t = table_member(invert_option_table(), name, v, o); t.handled) {
      if (!t.outcome) return t.outcome.failure();
    } else if (auto taken = data_member(name, v, q.default_error, q.columns); taken.handled) {
      if (!taken.outcome) return taken.outcome.failure();
    } else if (name == "fix" || name == "bounds" || name == "start") {
      if (v.type != kind::object) return wrong(name, "expected an object of parameter names");
      for (const auto& [p, x] : v.members) {
        named_constraint c{p, {}};
        // A chargeability (m2, mV/V) may be 0; the joint fit checks its range.
        const bool m = names_chargeability(p);
        // With m2 a value of 0 passes, and so do bounds of [0, 5]; for a parameter that is no
        // chargeability both are refused, as 0 is not positive.
        const auto acceptable = [m](const json_value& y) {
          return m ? y.type == kind::number && y.number >= 0 && std::isfinite(y.number) : positive_number(y);
        };
        const std::string numbers = m ? "numbers of at least 0" : "positive numbers";
        if (name == "bounds") {
          if (x.type != kind::array || x.items.size() != 2 || !acceptable(x.items[0]) || !acceptable(x.items[1]))
            return wrong(name, p + ": expected [LOW, HIGH] with " + numbers);
          // Equal ends are refused too: [5, 5] is no range, and a fixed value belongs under fix.
          if (!(x.items[0].number < x.items[1].number)) return wrong(name, p + ": LOW must be below HIGH");
          c.constraint.low = x.items[0].number;
          c.constraint.high = x.items[1].number;
        } else {
          if (!acceptable(x)) return wrong(name, p + (m ? ": the value must be a number of at least 0" : ": the value must be a positive number"));
          (name == "fix" ? c.constraint.fixed : c.constraint.start) = x.number;
        }
        // A parameter named under both fix and start gets two entries, each with its own field
        // filled; nothing is merged here.
        o.constraints.push_back(std::move(c));
      }
    } else {
      return wrong(name, "no such option");
    }
  }
  if (auto r = check_options(invert_option_table(), o); !r) return r.failure();
  // A layers value of 0 counts as not given, so smooth together with layers 0 is accepted.
  if (o.smooth && o.layers != 0) return fault("the smooth model chooses its own layers; leave out layers");
  return q;
}


expected<sample_request> sample_request_from_json(std::string_view json) {
  auto doc = options_of(json);
  if (!doc) return doc.failure();
  sample_request q;
  auto& o = q.options;
  for (const auto& [name, v] : doc->members) {
    if (auto t = table_member(sample_option_table(), name, v, o); t.handled) {
      if (!t.outcome) return t.outcome.failure();
    } else if (auto taken = data_member(name, v, q.default_error, q.columns); taken.handled) {
      if (!taken.outcome) return taken.outcome.failure();
    } else {
      return wrong(name, "no such option");
    }
  }
  if (auto r = check_options(sample_option_table(), o); !r) return r.failure();
  return q;
}

expected<profile_request> profile_request_from_json(std::string_view json) {
  auto doc = options_of(json);
  if (!doc) return doc.failure();
  profile_request q;
  auto& o = q.options;
  // Exists to satisfy data_member's signature. Just "error" is passed on below, so it stays empty,
  // and a "columns" member is refused as no option of a profile.
  std::vector<std::string> unused_columns;
  for (const auto& [name, v] : doc->members) {
    if (auto t = table_member(profile_option_table(), name, v, o); t.handled) {
      if (!t.outcome) return t.outcome.failure();
    } else if (name == "error") {
      if (auto taken = data_member(name, v, q.default_error, unused_columns); !taken.outcome) return taken.outcome.failure();
    } else if (name == "fix" || name == "bounds") {
      if (auto c = station_constraints_member(name, v, o.constraints); !c) return c.failure();
    } else if (name == "constraints") {
      // A constraints file's text; its refusals name its line.
      if (v.type != kind::string) return wrong(name, "expected the text of a constraints file");
      auto k = parse_constraints(v.string);
      if (!k) {
        // The line within the constraints text goes into the message, as in "constraints:3: ...",
        // and without a line the number is left out.
        error e = k.failure();
        e.what = "constraints" + (e.line ? ":" + std::to_string(e.line) : std::string()) + ": " + e.what;
        return e;
      }
      // Gives these entries a source name, which the ones built from fix and bounds do not get.
      for (auto& c : *k) c.file = "constraints";
      o.constraints.insert(o.constraints.end(), k->begin(), k->end());
    } else {
      std::string names;
      for (const auto& e : profile_option_table()) names += std::string(e.info.name) + ", ";
      return wrong(name, "not an option of a profile (" + names + "error, fix, bounds, constraints)");
    }
  }
  if (auto r = check_options(profile_option_table(), o); !r) return r.failure();
  return q;
}

}  // namespace vescurve
