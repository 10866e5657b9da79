// From a line to soundings: each reading at the station of its midpoint,
// and the stations written as a survey: of one named array where every
// reading is of its family, else each reading by its four electrodes.
#include <algorithm>
#include <cmath>
#include <optional>

#include "parts.h"
#include "vescurve/formats.h"

namespace vescurve {

double line_spacing(const line_data& d) {
  if (d.meta.spacing > 0) return d.meta.spacing;
  std::vector<double> x;
  for (const auto& e : d.electrodes) x.push_back(e.x);
  std::sort(x.begin(), x.end());
  x.erase(std::unique(x.begin(), x.end()), x.end());
  if (x.size() < 2) return 0;
  std::vector<double> gaps;
  for (std::size_t k = 1; k < x.size(); ++k) gaps.push_back(x[k] - x[k - 1]);
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
  return gaps[gaps.size() / 2];
}

namespace {

// The electrodes of a reading that stand on the line.
std::vector<std::size_t> present(const line_reading& r) {
  std::vector<std::size_t> e{r.a, r.m};
  if (r.b) e.push_back(*r.b);
  if (r.n) e.push_back(*r.n);
  return e;
}

}  // namespace

double line_midpoint(const line_data& d, const line_reading& r) {
  double sum = 0;
  const auto e = present(r);
  for (const std::size_t k : e) sum += d.electrodes[k].x;
  return sum / static_cast<double>(e.size());
}

std::vector<line_station> line_stations(const line_data& file) {
  // A bent line is refused by the survey's writer; here it stays as read.
  const auto along = line_along_its_direction(file);
  const line_data& d = along ? *along : file;
  std::vector<std::size_t> order(d.readings.size());
  std::vector<double> mid(d.readings.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    order[k] = k;
    mid[k] = line_midpoint(d, d.readings[k]);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return mid[i] < mid[j]; });
  const double half = line_spacing(d) / 2;
  std::vector<line_station> out;
  double first = 0;
  for (const std::size_t k : order) {
    if (out.empty() || !(mid[k] - first < half)) {
      out.emplace_back();
      first = mid[k];
    }
    out.back().readings.push_back(k);
  }
  for (auto& s : out) {
    std::sort(s.readings.begin(), s.readings.end());
    double x = 0, z = 0;
    std::size_t electrodes = 0;
    for (const std::size_t k : s.readings) {
      x += mid[k];
      for (const std::size_t e : present(d.readings[k])) {
        z += d.electrodes[e].z;
        ++electrodes;
      }
    }
    s.x = x / static_cast<double>(s.readings.size());
    s.elevation = z / static_cast<double>(electrodes);
  }
  return out;
}

namespace {

// A station's own columns: its name (its x), x and elevation.
std::string station_head(const line_station& st) {
  std::string h = shortest(st.x);
  h += ',';
  append_shortest(h, st.x);
  h += ',';
  append_shortest(h, st.elevation);
  return h;
}

// The kept stations' readings, one a line: the station's columns, the
// reading's place (its own columns, each after a comma), its rhoa, and err
// where every reading has one; stations of fewer readings counted as left out.
template <class Place>
void write_rows(const line_data& d, std::size_t min_readings, bool all_err, survey_text& out, Place place) {
  std::string& s = out.text;
  for (const auto& st : line_stations(d)) {
    if (st.readings.size() < min_readings) {
      ++out.left_out;
      continue;
    }
    ++out.stations;
    const std::string head = station_head(st);
    for (const std::size_t k : st.readings) {
      s += head;
      place(s, st, k);
      s += ',';
      append_shortest(s, d.readings[k].rhoa);
      if (all_err) {
        s += ',';
        append_shortest(s, *d.readings[k].error);
      }
      s += '\n';
    }
  }
}

// The survey of a line of mixed arrays: each reading by its electrodes'
// positions along the line relative to its station's x, a remote one inf.
survey_text write_general_survey(const line_data& d, std::size_t min_readings, bool all_err) {
  survey_text out;
  out.general = true;
  out.text = "# vescurve-invert --profile FILE\n";
  out.text += all_err ? "station,x,elevation,xa,xb,xm,xn,rhoa,err\n" : "station,x,elevation,xa,xb,xm,xn,rhoa\n";
  write_rows(d, min_readings, all_err, out, [&](std::string& s, const line_station& st, std::size_t k) {
    const line_reading& r = d.readings[k];
    for (const std::optional<std::size_t> e : {std::optional<std::size_t>(r.a), r.b, std::optional<std::size_t>(r.m), r.n}) {
      s += ',';
      if (e) append_shortest(s, d.electrodes[*e].x - st.x);
      else s += "inf";
    }
  });
  return out;
}

// A reading in the terms of a named array's family, or none.
struct named {
  const char* array = nullptr;
  double first = 0, second = 0;  // ab2 and mn2, or a and n (n 0 for pole-pole)
};

named named_array(const line_data& d, const line_reading& r, double tolerance) {
  const auto x = [&](std::size_t k) { return d.electrodes[k].x; };
  const auto near = [&](double p, double q) { return std::fabs(p - q) <= tolerance; };
  const double a = x(r.a), m = x(r.m);
  if (r.b && r.n) {
    const double b = x(*r.b), n = x(*r.n);
    // Symmetric: A B and M N about one centre, M and N inside A and B, or
    // (its reciprocal, which measures the same) A and B inside M and N.
    const double ab2 = std::fabs(b - a) / 2, mn2 = std::fabs(n - m) / 2;
    if (near((a + b) / 2, (m + n) / 2) && ab2 > 0 && mn2 > 0 && ab2 != mn2)
      return {"schlumberger", std::max(ab2, mn2), std::min(ab2, mn2)};
    // Dipole-dipole: dipoles of one length apart, their nearer ends n a apart.
    const double lo_ab = std::min(a, b), hi_ab = std::max(a, b), lo_mn = std::min(m, n), hi_mn = std::max(m, n);
    const double len = hi_ab - lo_ab;
    if (len > 0 && near(len, hi_mn - lo_mn) && (lo_mn >= hi_ab || lo_ab >= hi_mn)) {
      const double gap = lo_mn >= hi_ab ? lo_mn - hi_ab : lo_ab - hi_mn;
      if (gap > 0) return {"dipole-dipole", len, gap / len};
    }
    return {};
  }
  if (!r.b && r.n) {
    const double n = x(*r.n);
    const double len = std::fabs(n - m), gap = std::min(std::fabs(m - a), std::fabs(n - a));
    const bool outside = (m > a && n > a) || (m < a && n < a);
    if (len > 0 && gap > 0 && outside) return {"pole-dipole", len, gap / len};
    return {};
  }
  if (r.b && !r.n) {  // dipole-pole, the reciprocal of a pole-dipole
    const double b = x(*r.b);
    const double len = std::fabs(b - a), gap = std::min(std::fabs(a - m), std::fabs(b - m));
    const bool outside = (a > m && b > m) || (a < m && b < m);
    if (len > 0 && gap > 0 && outside) return {"pole-dipole", len, gap / len};
    return {};
  }
  if (!r.b && !r.n && a != m) return {"pole-pole", std::fabs(m - a), 0};
  return {};
}

}  // namespace

expected<survey_text> write_survey(const line_data& file, std::size_t min_readings) {
  const auto along = line_along_its_direction(file);
  if (!along) return along.failure();
  const line_data& d = *along;
  for (const auto& e : d.electrodes)
    if (e.y != d.electrodes.front().y)
      return fault("the electrodes do not stand on one line along x: a survey's arrays take places along x");
  const double spacing = line_spacing(d);
  const double tolerance = 1e-6 * std::max(spacing, 1e-300);
  std::vector<named> as(d.readings.size());
  const char* family = nullptr;
  bool general = false;  // readings of more than one family, or of none
  bool all_err = !d.readings.empty();
  for (std::size_t k = 0; k < d.readings.size(); ++k) {
    const line_reading& r = d.readings[k];
    if (!std::isfinite(r.rhoa)) return lines::at_line(r.line, "a void reading (no apparent resistivity): --drop void leaves it out");
    if (r.rhoa <= 0)
      return lines::at_line(r.line, "an apparent resistivity of 0 or below, which no sounding holds: --drop negative,zero leaves it out");
    as[k] = named_array(d, r, tolerance);
    if (!as[k].array) general = true;
    else if (!family) family = as[k].array;
    else if (std::string_view(as[k].array) != family) general = true;
    all_err = all_err && r.error.has_value();
  }
  if (general) return write_general_survey(d, min_readings, all_err);
  survey_text out;
  out.array = family ? family : "schlumberger";
  const bool symmetric = out.array == "schlumberger", pole_pole = out.array == "pole-pole";
  std::string& s = out.text;
  s = "# vescurve-invert --profile FILE --array " + out.array + "\n";
  s += symmetric ? "station,x,elevation,ab2,mn2,rhoa" : pole_pole ? "station,x,elevation,a,rhoa" : "station,x,elevation,a,n,rhoa";
  s += all_err ? ",err\n" : "\n";
  write_rows(d, min_readings, all_err, out, [&](std::string& row, const line_station&, std::size_t k) {
    row += ',';
    append_shortest(row, as[k].first);
    if (!pole_pole) {
      row += ',';
      append_shortest(row, as[k].second);
    }
  });
  return out;
}

}  // namespace vescurve
