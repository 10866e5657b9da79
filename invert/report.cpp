/*
 * Turns a finished inversion into text: a table for people to read, plain columns of numbers, and
 * the gnuplot script that draws them. Everything is returned as strings, and no function here
 * opens a file. Numbers take one of two paths: the report rounds to four significant digits, while
 * the data files use the shortest form that reads back to the same value. The curve is built in
 * two steps, first the spacings and then the fit evaluated at them, and the two lists stay
 * parallel from there on.
 */
#include "report.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vescurve {

namespace {

// Four significant digits, as a person reads a table.
std::string g4(double v) {
  // Catches every value that is not finite, so an unbounded end of an interval prints as "inf"
  // (and a NaN does too).
  if (!std::isfinite(v)) return "inf";
  char buf[32];
  return {buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 4).ptr};
}

std::string shortest(double v) {
  char buf[32];
  return {buf, std::to_chars(buf, buf + sizeof buf, v).ptr};
}

std::string with_interval(double v, interval i, bool fixed) {
  if (fixed) return g4(v) + " (fixed)";
  return g4(v) + " (" + g4(i.low) + " .. " + g4(i.high) + ")";
}

// Pads but does not cut: text of w characters or more comes back whole and pushes the later
// columns right.
std::string pad(std::string s, std::size_t w) {
  if (s.size() < w) s.append(w - s.size(), ' ');
  return s;
}

}  // namespace

std::string human_report(const inversion_result& r) {
  std::string s;
  s += "layer  resistivity (68% interval)   thickness (68% interval)     depth to top (68% interval)  "
       "S = h/rho (68% interval)      T = h*rho (68% interval)\n";
  // The last layer is the basement, which has no bottom: its thickness is a dash and its S and T
  // are left out. Padding left at the end of a row is trimmed.
  for (std::size_t k = 0; k < r.layers.size(); ++k) {
    const auto& l = r.layers[k];
    const bool base = k + 1 == r.layers.size();
    std::string line = pad(std::to_string(k + 1) + (base ? "*" : ""), 7);
    line += pad(with_interval(l.rho, l.rho_i, l.fixed_rho), 29);
    line += pad(base ? "-" : with_interval(l.thk, l.thk_i, l.fixed_thk), 29);
    line += pad(k == 0 ? "0" : with_interval(l.depth, l.depth_i, false), 29);
    if (!base) {
      line += pad(with_interval(l.s, l.s_i, false), 30);
      line += with_interval(l.t, l.t_i, false);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    s += line + "\n";
  }
  s += "(* the basement)\n\n";
  if (r.general) s += std::string("array ") + array_name(r.array) + ", by the general model\n";
  if (!r.shifts.empty()) {
    s += "segment  MN/2        readings  static shift (68% interval)\n";
    for (std::size_t k = 0; k < r.shifts.size(); ++k) {
      const auto& x = r.shifts[k];
      // Shifts are held from the second segment on, since the first is the reference, so index 0
      // prints as segment 2.
      s += pad(std::to_string(k + 2), 9) + pad(g4(x.mn2), 12) + pad(std::to_string(x.readings), 10) +
           with_interval(x.factor, x.factor_i, false) + "\n";
    }
    s += "(segment 1, the first MN/2 in the file, is the reference)\n\n";
  }
  // With no readings the ratio prints as 0 instead of dividing by zero.
  s += "chi2/N " + g4(r.n ? r.chi2 / static_cast<double>(r.n) : 0) + " (chi2 " + g4(r.chi2) + ", N " +
       std::to_string(r.n) + "), RMS misfit " + g4(r.rms_percent) + "%\n";
  s += std::to_string(r.iterations) + " iterations of the best of " + std::to_string(r.starts) + " starts; " +
       (r.converged ? "converged: " : "not converged: ") + r.reason + "\n";
  if (r.lambda > 0) s += "roughness weight " + g4(r.lambda) + " (the smoothest model with chi2/N <= 1)\n";
  if (!r.candidates.empty()) {
    s += "\nlayers  chi2        BIC\n";
    for (const auto& c : r.candidates) {
      std::string line = pad(std::to_string(c.layers) + (c.layers == static_cast<int>(r.layers.size()) ? "*" : ""), 8);
      // A layer count that was not fitted has no chi2 or BIC to show, so the reason takes their
      // place.
      line += c.fitted ? pad(g4(c.chi2), 12) + g4(c.bic) : std::string("too few readings or constraints exclude it");
      s += line + "\n";
    }
    s += "(* chosen: the least BIC)\n";
  }
  return s;
}

// Needs at least one reading, and spacings above zero for the logarithm. Spacings from 1 to 100
// give ceil(20 * 2) = 40 steps, so 41 grid points join the data's own.
std::vector<float> curve_spacings(const std::vector<reading>& data) {
  std::vector<float> ab;
  double lo = data.front().ab2, hi = lo;
  for (const auto& r : data) {
    ab.push_back(static_cast<float>(r.ab2));
    lo = std::min(lo, r.ab2);
    hi = std::max(hi, r.ab2);
  }
  const int steps = static_cast<int>(std::ceil(20 * std::log10(hi / lo)));
  // When all spacings are equal steps is 0; the loop still runs once, and the test avoids 0/0.
  for (int i = 0; i <= steps; ++i)
    ab.push_back(static_cast<float>(lo * std::pow(hi / lo, steps ? static_cast<double>(i) / steps : 0.0)));
  std::sort(ab.begin(), ab.end());
  // unique drops only neighbours, hence the sort first. Values are compared as floats, the
  // precision they are printed in.
  ab.erase(std::unique(ab.begin(), ab.end()), ab.end());
  return ab;
}

// rhoa must be at least as long as ab2. The values go to to_chars as floats: widened to double,
// 0.1f would print as 0.10000000149011612.
std::string curve_text(const std::vector<float>& ab2, const std::vector<float>& rhoa) {
  std::string s;
  char buf[32];
  for (std::size_t i = 0; i < ab2.size(); ++i) {
    s.append(buf, std::to_chars(buf, buf + sizeof buf, ab2[i]).ptr);
    s += ' ';
    s.append(buf, std::to_chars(buf, buf + sizeof buf, rhoa[i]).ptr);
    s += '\n';
  }
  return s;
}

std::string readings_text(const std::vector<reading>& data, const inversion_result& r) {
  const auto v = fitted_values(r, data);
  const bool second = r.array != array_kind::wenner && r.array != array_kind::pole_pole;
  std::string s;
  for (std::size_t i = 0; i < data.size(); ++i) {
    s += shortest(data[i].ab2);
    if (second) s.append(" ").append(shortest(data[i].mn2));
    s.append(" ").append(shortest(v[i])).append("\n");
  }
  return s;
}

// The script reads data, curve, boxes and model from dir, so the caller must store the strings
// under those names before running it. data must not be empty.
plot_files plot_inputs(const std::vector<reading>& data, const inversion_result& r, const std::string& title,
                       const std::string& output, const std::string& dir) {
  plot_files f;
  // The error is relative, on a natural log scale, so the bar is symmetric on the log axis: rhoa
  // 100 with error 0.05 runs from about 95.1 to 105.1.
  for (const auto& d : data)
    f.data += shortest(d.ab2) + " " + shortest(d.rhoa) + " " + shortest(d.rhoa * std::exp(-d.error)) + " " +
              shortest(d.rhoa * std::exp(d.error)) + "\n";
  if (r.general) {
    // At the readings themselves, a line for each MN/2 (or n).
    std::vector<std::size_t> order(data.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices rather than readings, because the fitted values are looked up by a reading's
    // place in data.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return data[a].mn2 != data[b].mn2 ? data[a].mn2 < data[b].mn2 : data[a].ab2 < data[b].ab2;
    });
    const auto v = fitted_values(r, data);
    for (std::size_t k = 0; k < order.size(); ++k) {
      // A blank line makes gnuplot lift the pen, so curves of different MN/2 are not joined.
      if (k && data[order[k]].mn2 != data[order[k - 1]].mn2) f.curve += "\n";
      f.curve += shortest(data[order[k]].ab2) + " " + shortest(v[order[k]]) + "\n";
    }
  } else {
    const auto ab = curve_spacings(data);
    f.curve = curve_text(ab, fitted_curve(r, ab));
  }
  // The staircase: depth, rho, and the interval, at the top and the bottom of
  // each layer; the basement drawn down to twice the last interface.
  double bottom_of_all = 1;
  // A last interface at 30 with a last AB/2 of 100 gives max(60, 50) = 60. For a single layer at
  // depth 0 the spacing decides.
  if (!r.layers.empty()) bottom_of_all = std::max(r.layers.back().depth * 2, data.back().ab2 / 2);
  for (std::size_t k = 0; k < r.layers.size(); ++k) {
    const auto& l = r.layers[k];
    // The surface cannot be drawn on a log axis: the top layer starts a fifth of
    // its thickness down.
    const double first_bottom = r.layers.size() > 1 ? r.layers[0].thk : bottom_of_all;
    const double top = k == 0 ? first_bottom / 5 : l.depth;
    const double bottom = k + 1 < r.layers.size() ? l.depth + l.thk : bottom_of_all;
    for (double z : {top, bottom}) f.model += shortest(z) + " " + shortest(l.rho) + "\n";
    // Columns are top, bottom, rho, low and high. A log axis cannot show an infinite bound, so a
    // thousand times rho stands in for it.
    f.boxes += shortest(top) + " " + shortest(bottom) + " " + shortest(l.rho) + " " + shortest(l.rho_i.low) + " " +
               shortest(std::isfinite(l.rho_i.high) ? l.rho_i.high : l.rho * 1e3) + "\n";
  }
  const bool svg = output.size() > 4 && output.compare(output.size() - 4, 4, ".svg") == 0;
  std::string q = "'";
  // Inside gnuplot's single quotes a quote is written twice, so a title such as John's does not
  // end the string early.
  for (char c : title) q += c == '\'' ? std::string("''") : std::string(1, c);
  q += "'";
  std::string out = "'";
  for (char c : output) out += c == '\'' ? std::string("''") : std::string(1, c);
  out += "'";
  // Box centres are geometric means, the middle of a box on log axes; columns 4:5:1:2 then give
  // its x and y limits. The y range is reversed for the second panel so that depth grows
  // downwards.
  f.script = std::string("set terminal ") + (svg ? "svg" : "pngcairo") + " size 1200,560 font 'Sans,11'\n" +
             "set output " + out + "\n" + "set multiplot layout 1,2 title " + q + "\n" +
             "set logscale xy\nset grid xtics ytics mxtics mytics\nset format x '10^{%L}'\nset format y '10^{%L}'\n"
             "set xlabel '" + (r.array == array_kind::schlumberger ? "AB/2" : "a") + " (m)'\nset ylabel 'apparent resistivity (ohm-m)'\nset key top left\n"
             "plot '" + dir + "/data' using 1:2:3:4 with yerrorbars pt 7 ps 0.8 lc rgb '#1f77b4' title 'data', \\\n"
             "     '" + dir + "/curve' using 1:2 with lines lw 2 lc rgb '#d62728' title 'fitted curve'\n"
             "set ylabel 'depth (m)'\nset xlabel 'resistivity (ohm-m)'\nset yrange [*:*] reverse\n"
             "set key bottom right\n"
             "plot '" + dir + "/boxes' using (sqrt($4*$5)):(sqrt($1*$2)):4:5:1:2 with boxxyerror "
             "fs solid 0.5 noborder lc rgb '#ffbb78' title '68% interval', \\\n"
             "     '" + dir + "/model' using 2:1 with lines lw 2 lc rgb '#2ca02c' title 'model'\n"
             "unset multiplot\n";
  return f;
}

}  // namespace vescurve
