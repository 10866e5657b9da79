// An inversion asked for as JSON: the options every face fills, read from
// the page's text.
#include <cmath>

#include "vescurve/formats.h"
#include "vescurve/inversion.h"
#include "vescurve/profile.h"
#include "vescurve/sampler.h"

namespace vescurve {

namespace {

using kind = json_value::kind;

error wrong(const std::string& member, std::string what) {
  return fault_in(fault_kind::option, member, member + ": " + std::move(what));
}

bool positive_number(const json_value& v) { return v.type == kind::number && v.number > 0 && std::isfinite(v.number); }

bool whole(const json_value& v, int lo, int hi) {
  return v.type == kind::number && v.number >= lo && v.number <= hi && v.number == std::floor(v.number);
}

// The data file's members, which every request shares: error and columns.
struct member_outcome {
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

// "array": one of the arrays' names.
status array_member(const std::string& name, const json_value& v, array_kind& array) {
  const auto a = v.type == kind::string ? array_named(v.string) : std::nullopt;
  if (!a) return wrong(name, "expected " + array_name_list());
  array = *a;
  return success();
}

}  // namespace

status check_layers(double layers) {
  if (!(layers >= 1 && layers <= max_layers && layers == std::floor(layers)))
    return fault("expected a count from 1 to " + std::to_string(max_layers) + ", or auto");
  return success();
}

expected<invert_request> request_from_json(std::string_view json) {
  auto doc = options_of(json);
  if (!doc) return doc.failure();
  invert_request q;
  auto& o = q.options;
  for (const auto& [name, v] : doc->members) {
    if (name == "layers") {
      if (v.type == kind::string && v.string == "auto") {
        o.layers = 0;
      } else if (auto c = v.type == kind::number ? check_layers(v.number) : check_layers(-1); !c) {
        return wrong(name, c.failure().what);
      } else {
        o.layers = static_cast<int>(v.number);
      }
    } else if (name == "smooth" || name == "segment_shift") {
      if (v.type != kind::boolean) return wrong(name, "expected true or false");
      (name == "smooth" ? o.smooth : o.segment_shift) = v.boolean;
    } else if (name == "array") {
      if (auto e = array_member(name, v, o.array); !e) return e.failure();
    } else if (name == "equivalence") {
      if (v.type == kind::boolean) {
        if (v.boolean) o.equivalence = 0.0;
      } else if (positive_number(v)) {
        o.equivalence = v.number;
      } else {
        return wrong(name, "expected true, false or a positive delta chi2");
      }
    } else if (name == "sampled_starts") {
      if (!whole(v, 0, 1000000) || (v.number > 0 && v.number < 100))
        return wrong(name, "expected 0, or a count of steps from 100 to 1000000");
      o.sampled_starts = static_cast<int>(v.number);
    } else if (name == "max_evaluations") {
      if (!whole(v, 1, 1000000)) return wrong(name, "expected a count from 1 to 1000000");
      o.max_evaluations = static_cast<int>(v.number);
    } else if (auto taken = data_member(name, v, q.default_error, q.columns); taken.handled) {
      if (!taken.outcome) return taken.outcome.failure();
    } else if (name == "fix" || name == "bounds" || name == "start") {
      if (v.type != kind::object) return wrong(name, "expected an object of parameter names");
      for (const auto& [p, x] : v.members) {
        named_constraint c{p, {}};
        if (name == "bounds") {
          if (x.type != kind::array || x.items.size() != 2 || !positive_number(x.items[0]) || !positive_number(x.items[1]))
            return wrong(name, p + ": expected [LOW, HIGH] with positive numbers");
          if (!(x.items[0].number < x.items[1].number)) return wrong(name, p + ": LOW must be below HIGH");
          c.constraint.low = x.items[0].number;
          c.constraint.high = x.items[1].number;
        } else {
          if (!positive_number(x)) return wrong(name, p + ": the value must be a positive number");
          (name == "fix" ? c.constraint.fixed : c.constraint.start) = x.number;
        }
        o.constraints.push_back(std::move(c));
      }
    } else {
      return wrong(name, "no such option");
    }
  }
  if (o.smooth && o.layers != 0) return fault("the smooth model chooses its own layers; leave out layers");
  return q;
}


expected<sample_request> sample_request_from_json(std::string_view json) {
  auto doc = options_of(json);
  if (!doc) return doc.failure();
  sample_request q;
  auto& o = q.options;
  for (const auto& [name, v] : doc->members) {
    if (name == "array") {
      if (auto e = array_member(name, v, o.array); !e) return e.failure();
    } else if (name == "segment_shift" || name == "noise_scale") {
      if (v.type != kind::boolean) return wrong(name, "expected true or false");
      (name == "segment_shift" ? o.segment_shift : o.noise_scale) = v.boolean;
    } else if (name == "chains" || name == "samples" || name == "max_layers" || name == "temperatures") {
      if (!whole(v, 0, max_samples)) return wrong(name, "expected a whole number");
      const int n = static_cast<int>(v.number);
      (name == "chains" ? o.chains : name == "samples" ? o.samples : name == "max_layers" ? o.max_layers : o.temperatures) = n;
    } else if (name == "seed") {
      if (!(v.type == kind::number && v.number >= 0 && v.number <= 9007199254740992.0 && v.number == std::floor(v.number)))
        return wrong(name, "expected a whole number from 0 to 2^53");
      o.seed = static_cast<std::uint64_t>(v.number);
    } else if (name == "rho_range" || name == "depth_range") {
      if (v.type != kind::array || v.items.size() != 2 || !positive_number(v.items[0]) || !positive_number(v.items[1]))
        return wrong(name, "expected [LOW, HIGH] with positive numbers");
      (name == "rho_range" ? o.rho_range : o.depth_range) = interval{v.items[0].number, v.items[1].number};
    } else if (name == "max_temperature") {
      if (!positive_number(v)) return wrong(name, "expected a number, 1 or more");
      o.max_temperature = v.number;
    } else if (auto taken = data_member(name, v, q.default_error, q.columns); taken.handled) {
      if (!taken.outcome) return taken.outcome.failure();
    } else {
      return wrong(name, "no such option");
    }
  }
  return q;
}

expected<profile_request> profile_request_from_json(std::string_view json) {
  auto doc = options_of(json);
  if (!doc) return doc.failure();
  profile_request q;
  auto& o = q.options;
  std::vector<std::string> unused_columns;
  for (const auto& [name, v] : doc->members) {
    if (name == "layers") {
      if (auto c = v.type == kind::number ? check_layers(v.number) : check_layers(-1); !c || v.number < 1)
        return wrong(name, c ? "a profile needs a layer count for every station" : c.failure().what);
      o.layers = static_cast<int>(v.number);
    } else if (name == "lateral") {
      if (v.type != kind::number) return wrong(name, "expected a number");
      if (auto c = check_lateral(v.number); !c) return wrong(name, c.failure().what);
      o.lateral = v.number;
    } else if (name == "segment_shift" || name == "smooth") {
      if (v.type != kind::boolean) return wrong(name, "expected true or false");
      (name == "smooth" ? o.smooth : o.segment_shift) = v.boolean;
    } else if (name == "array") {
      if (auto e = array_member(name, v, o.array); !e) return e.failure();
    } else if (name == "error") {
      if (auto taken = data_member(name, v, q.default_error, unused_columns); !taken.outcome) return taken.outcome.failure();
    } else {
      return wrong(name, "not an option of a profile (layers, lateral, smooth, array, segment_shift, error)");
    }
  }
  return q;
}

}  // namespace vescurve
