// The profile's result as JSON, as CSV (a row a station and layer) and as
// GeoJSON points.
#include <algorithm>
#include <charconv>
#include <string>

#include "output/additions.h"
#include "vescurve/formats.h"
#include "vescurve/profile.h"

namespace vescurve {

namespace {

void num(std::string& s, double v) { append_json_number(s, v); }

// A station's place, then the members of its layered result.
void station_json(std::string& s, const station_result& st, const result_additions* add = nullptr) {
  s += "{\"name\": ";
  append_json_string(s, st.name);
  s += ", \"x\": ";
  num(s, st.x);
  // A station without a y has no such member, so a reader cannot mistake a missing coordinate for
  // a zero.
  if (st.has_y) {
    s += ", \"y\": ";
    num(s, st.y);
  }
  s += ", \"elevation\": ";
  num(s, st.elevation);
  s += ", \"investigation_depth\": ";
  num(s, st.investigation);
  s += ",\n  ";
  std::string fit = add ? to_json(st.fit, *add) : to_json(st.fit);  // {"layers": ...}\n
  // Takes the members out of their braces: the copy starts after the opening brace and stops
  // before the closing brace and the newline, 1 + 2 = 3 characters fewer. It relies on the exact
  // first and last characters that to_json writes for a layered result.
  s.append(fit, 1, fit.size() - 3);
  s += '}';
}

// A CSV field: numbers in their shortest form; a name quoted where it holds
// a separator or a quote, and never starting as a spreadsheet's formula
// (=, +, -, @, and a tab or a carriage return before one).
std::string csv_text(const std::string& t) {
  std::string v = t;
  // The apostrophe goes in before the test for quoting, so =A1,B first becomes '=A1,B and is then
  // quoted as a whole because of its comma.
  if (!v.empty() && std::string_view("=+-@\t\r").find(v[0]) != std::string_view::npos) v.insert(v.begin(), '\'');
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string q = "\"";
  for (const char c : v) {
    // Inside a quoted field a quote is written twice: a"b becomes "a""b".
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

// Four significant digits, for the table; std::to_chars takes no locale.
std::string four(double v) {
  // The longest results look like -1.234e-308, 11 characters, so the buffer cannot run out and the
  // error code needs no test. 123.456 gives 123.5, and 12346 gives 1.235e+04.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 4);
  return std::string(buf, r.ptr);
}

// A held parameter's layer, from 1: rho2, h2 and z2 (the depth to its
// bottom) are the second layer's.
std::size_t layer_of(const named_constraint& c) {
  // The digits are read as one decimal number, so h12 gives 12. A name without digits gives 0,
  // which matches no layer, since profile_csv compares with k + 1.
  std::size_t k = 0;
  for (const char ch : c.name)
    if (ch >= '0' && ch <= '9') k = k * 10 + static_cast<std::size_t>(ch - '0');
  return k;
}

const char* held_word(const named_constraint& c) { return c.constraint.fixed ? "fixed" : "bounded"; }

// "z2 fixed at 14.5", "rho1 bounded 10 to 20".
std::string held_words(const named_constraint& c) {
  const parameter_constraint& p = c.constraint;
  std::string s = shown(c.name, 40) + ' ' + held_word(c);
  if (p.fixed) return s + " at " + shortest(*p.fixed);
  // The numbers are added where both ends are set. With one end alone the text stops after
  // "bounded".
  if (p.low && p.high) s += ' ' + shortest(*p.low) + " to " + shortest(*p.high);
  return s;
}

}  // namespace

std::string to_json(const profile_result& r) { return to_json(r, {}, {}); }

// stations may be shorter than r.stations: a station beyond its end gets a null pointer and so the
// plain form. after_chi2 is put in as raw JSON text and must bring its own leading comma.
std::string to_json(const profile_result& r, const std::vector<result_additions>& stations, const std::string& after_chi2) {
  std::string s = "{\"stations\": [\n ";
  for (std::size_t i = 0; i < r.stations.size(); ++i) {
    if (i) s += ",\n ";
    station_json(s, r.stations[i], i < stations.size() ? &stations[i] : nullptr);
  }
  s += "],\n \"layers\": " + std::to_string(r.layers) + ", \"lateral\": ";
  num(s, r.lateral);
  if (r.smooth) {
    s += ", \"smooth\": true";
    // Alone, each station has its own, in its object.
    if (r.lateral > 0) {
      s += ", \"roughness_weight\": ";
      num(s, r.roughness_weight);
    }
  }
  s += ", \"chi2\": ";
  num(s, r.chi2);
  s += after_chi2;
  s += ", \"n\": " + std::to_string(r.n) + ", \"chi2_per_n\": ";
  num(s, r.n ? r.chi2 / static_cast<double>(r.n) : 0.0);
  s += ", \"lateral_chi2\": ";
  num(s, r.constraint_chi2);
  s += ", \"iterations\": " + std::to_string(r.iterations) + ", \"converged\": ";
  s += r.converged ? "true" : "false";
  s += ", \"reason\": ";
  append_json_string(s, r.reason);
  s += "}\n";
  return s;
}

std::string profile_csv(const profile_result& r) { return profile_csv(r, {}, {}); }

std::string profile_csv(const profile_result& r, const std::string& header, const std::vector<std::vector<std::string>>& cells) {
  // The header is joined on directly, so extra columns must start with a comma. The same goes for
  // each text in cells, or the columns no longer line up.
  std::string s = "station,x,y,elevation,layer,rho,rho_low,rho_high,top,bottom,thickness,chi2,doi_likely,doi_possible,held" + header + "\n";
  for (std::size_t i = 0; i < r.stations.size(); ++i)
    for (std::size_t k = 0; k < r.stations[i].fit.layers.size(); ++k) {
      const auto& st = r.stations[i];
      const auto& l = st.fit.layers[k];
      const bool base = k + 1 == st.fit.layers.size();
      // Gathers the constraints that belong to this layer: with rho2 fixed and h2 bounded, the row
      // of layer 2 holds "rho2 fixed; h2 bounded". The semicolon keeps the list from needing
      // quotes.
      std::string held;
      for (const auto& c : st.held)
        if (layer_of(c) == k + 1) held += (held.empty() ? "" : "; ") + c.name + ' ' + held_word(c);
      // The station's own values are repeated in each of its rows, so a row can be read alone. The
      // bottom is top plus thickness, 5 + 7 = 12 for instance. The last layer leaves both fields
      // empty but keeps their commas.
      s += csv_text(st.name) + ',' + shortest(st.x) + ',' + (st.has_y ? shortest(st.y) : "") + ',' +
           shortest(st.elevation) + ',' + std::to_string(k + 1) + ',' + shortest(l.rho) + ',' + shortest(l.rho_i.low) +
           ',' + shortest(l.rho_i.high) + ',' + shortest(l.depth) + ',' + (base ? "" : shortest(l.depth + l.thk)) +
           ',' + (base ? "" : shortest(l.thk)) + ',' + shortest(st.fit.chi2) + ',' + shortest(st.fit.doi.likely) + ',' +
           shortest(st.fit.doi.possible) + ',' + csv_text(held) +
           (i < cells.size() && k < cells[i].size() ? cells[i][k] : std::string()) + '\n';
    }
  return s;
}

std::string profile_geojson(const profile_result& r) {
  std::string s = "{\"type\": \"FeatureCollection\", \"features\": [";
  // Stations without a y are skipped, so the loop's position cannot tell whether a comma is due.
  // The flag marks the first feature written.
  bool first = true;
  for (const auto& st : r.stations) {
    if (!st.has_y) continue;
    if (!first) s += ',';
    first = false;
    s += "\n {\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": [";
    num(s, st.x);
    s += ", ";
    num(s, st.y);
    s += ", ";
    num(s, st.elevation);
    s += "]}, \"properties\": ";
    // No additions are passed, so the properties hold the plain layered result.
    station_json(s, st);
    s += '}';
  }
  s += "]}\n";
  return s;
}

std::string profile_report(const profile_result& r) {
  std::string s = "station        x          rho (ohm-m) / depth to each interface (m) ...         chi2/n   "
                  "DOI (m)   held\n";
  for (const auto& st : r.stations) {
    std::string line = shown(st.name, 14);
    // Pads to the column, or by one blank where the name already fills it, so that two columns do
    // not run together. The x below is treated alike.
    line.resize(std::max<std::size_t>(line.size() + 1, 15), ' ');
    std::string x = shortest(st.x);
    x.resize(std::max<std::size_t>(x.size() + 1, 11), ' ');
    line += x;
    for (std::size_t k = 0; k < st.fit.layers.size(); ++k) {
      const auto& l = st.fit.layers[k];
      // From the second layer on, the depth of its top stands between the two resistivities: 100
      // over 20 with the interface at 5 reads "100 / 5 / 20".
      if (k) {
        line += " / ";
        line += four(l.depth);
        line += " / ";
      }
      line += four(l.rho);
    }
    line += "   ";
    line += four(st.fit.chi2 / static_cast<double>(st.fit.n));
    line += "   ";
    line += four(st.fit.doi.likely);
    for (std::size_t k = 0; k < st.held.size(); ++k) {
      line += k ? ", " : "   ";
      line += held_words(st.held[k]);
    }
    s += line + '\n';
  }
  s += '\n';
  s += counted(r.stations.size(), "station") + ", " + counted(r.n, "reading") + ", " +
       counted(r.layers, "layer") + " each; chi2/n " +
       four(r.n ? r.chi2 / static_cast<double>(r.n) : 0.0) + "\n";
  s += "DOI: each station's likely depth of investigation below its surface\n";
  // With a lateral strength above 0 the stations share one weight, which is printed. Otherwise
  // each has its own, and no single number would be true.
  if (r.smooth)
    s += r.lateral > 0 ? "smooth model, vertical roughness weight " + four(r.roughness_weight) + '\n'
                       : std::string("smooth model, each station's own roughness weight\n");
  if (r.lateral > 0)
    s += std::string("lateral strength ") + shortest(r.lateral) + ": neighbours' constraint chi2 " +
         four(r.constraint_chi2) + "; " + counted(r.iterations, "joint iteration") +
         "; " + (r.converged ? "converged: " : "not converged: ") + r.reason + "\n";
  else
    s += "lateral strength 0: each station inverted alone\n";
  return s;
}

std::string line_summary(const survey& s) {
  // A survey with no line origin gives an empty string, which callers can take as nothing to
  // report.
  if (!s.line) return {};
  const line_origin& l = *s.line;
  // Within this function the lambda hides the two-argument counted used above, and it takes the
  // plural as a word of its own.
  const auto counted = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
  };
  std::string out = "a " + l.format + " line of " + counted(l.readings, "reading", "readings");
  std::vector<std::string> aside;
  if (l.void_readings) aside.push_back(std::to_string(l.void_readings) + " void");
  if (l.negative) aside.push_back(std::to_string(l.negative) + " negative");
  if (l.zero) aside.push_back(std::to_string(l.zero) + " zero");
  // Kinds with a count of 0 have no entry. Three entries read ", 3 void, 2 negative and 1 zero",
  // and two are joined by "and". The test for k == 0 comes first, so that a single entry starts
  // with a comma and not with "and".
  for (std::size_t k = 0; k < aside.size(); ++k)
    out += (k == 0 ? ", " : k + 1 == aside.size() ? " and " : ", ") + aside[k];
  if (!aside.empty()) out += " set aside";
  // Summed over the stations, so it counts what they hold now and can differ from the line's own
  // l.readings at the start of the sentence.
  std::size_t readings = 0;
  for (const auto& st : s.stations) readings += st.readings.size();
  out += ": " + counted(s.stations.size(), "station", "stations") + " of " + std::to_string(readings) + ' ' +
         (s.array ? std::string(array_name(*s.array)) + " readings" : "readings of mixed arrays, by their electrodes");
  if (l.stations_left_out) out += ", " + counted(l.stations_left_out, "station", "stations") + " with too few readings left out";
  return out;
}

}  // namespace vescurve
