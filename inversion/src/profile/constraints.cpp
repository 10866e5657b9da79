// What constraints at stations mean for a survey and a layer count: each
// refused in one wording for every face, named by its file and line where
// it has them, then by its station.
#include "profile/constraints.h"

#include <algorithm>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "vescurve/formats.h"

namespace vescurve {

namespace {

error at_station(const station_constraint& c, error e) {
  std::string where;
  // A file's line, or a record's name alone ("constraints[3]", line 0).
  if (!c.file.empty()) {
    where = shown(c.file);
    if (c.line) {
      where += ':';
      where += std::to_string(c.line);
    }
    where += ": ";
  }
  e.what = where + "station '" + shown(c.station, 40) + "': " + e.what;
  e.line = c.line;
  return e;
}

bool same_parameter(const station_constraint& a, const station_constraint& b) {
  return a.station == b.station && a.parameter.name == b.parameter.name;
}

}  // namespace

std::vector<named_constraint> constraints_at(const profile_options& o, const std::string& station) {
  std::vector<named_constraint> out;
  for (const auto& c : o.constraints)
    if (c.station == station) out.push_back(c.parameter);
  std::erase_if(out, [&out](const named_constraint& n) {
    return n.constraint.low && std::any_of(out.begin(), out.end(), [&n](const named_constraint& m) {
             return m.name == n.name && m.constraint.fixed;
           });
  });
  return out;
}

status check_station_constraints(const survey& sv, const profile_options& o) {
  const int nl = o.smooth ? o.smooth_layers : o.layers;
  const auto kind_of = [](const station_constraint& c) { return c.parameter.constraint.fixed ? fault_kind::fix : fault_kind::bound; };
  for (const auto& c : o.constraints) {
    const parameter_constraint& p = c.parameter.constraint;
    const auto fail = [&](std::string what) { return at_station(c, fault(kind_of(c), std::move(what))); };
    if (p.start || !(p.fixed || p.low) || p.low.has_value() != p.high.has_value())
      return fail(shown(c.parameter.name, 40) + ": a station's constraint is a fixed value, or a low and a high bound");
    if (!std::any_of(sv.stations.begin(), sv.stations.end(), [&c](const station& s) { return s.name == c.station; }))
      return fail("no station of the survey has this name");
    if (!p.fixed) continue;
    // A fixed value with a bound beside it: the bound sound, the value within it.
    for (const auto& b : o.constraints) {
      if (!b.parameter.constraint.low || !same_parameter(c, b)) continue;
      const double lo = *b.parameter.constraint.low, hi = *b.parameter.constraint.high;
      if (!(lo > 0 && hi > lo))
        return at_station(b, fault(fault_kind::bound, shown(b.parameter.name, 40) + ": the bounds must satisfy 0 < LOW < HIGH"));
      if (!(*p.fixed >= lo && *p.fixed <= hi))
        return fail(shown(c.parameter.name, 40) + ": the fixed value " + shortest(*p.fixed) + " lies outside its bound " +
                    shortest(lo) + ":" + shortest(hi));
    }
  }
  // Each station's constraints as one sounding's, added one by one, so that
  // the one that cannot hold with those before it is named.
  for (const auto& st : sv.stations) {
    profile_options one_station;
    invert_options one;
    one.smooth = o.smooth;
    for (const auto& c : o.constraints) {
      if (c.station != st.name) continue;
      one_station.constraints.push_back(c);
      one.constraints = constraints_at(one_station, st.name);
      if (auto s = stages::constraint_problem(one, nl); !s) return at_station(c, s.failure());
    }
  }
  return success();
}

}  // namespace vescurve
