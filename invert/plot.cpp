// What vescurve-invert writes beside the report: the fitted curve and the
// gnuplot script of the picture.
#include "plot.h"

#include <algorithm>
#include <cmath>

#include "vescurve/formats.h"

namespace vescurve {

std::vector<float> curve_spacings(const std::vector<reading>& data) {
  std::vector<float> ab;
  double lo = data.front().spacing, hi = lo;
  for (const auto& r : data) {
    ab.push_back(static_cast<float>(r.spacing));
    lo = std::min(lo, r.spacing);
    hi = std::max(hi, r.spacing);
  }
  const int steps = static_cast<int>(std::ceil(20 * std::log10(hi / lo)));
  for (int i = 0; i <= steps; ++i)
    ab.push_back(static_cast<float>(lo * std::pow(hi / lo, steps ? static_cast<double>(i) / steps : 0.0)));
  std::sort(ab.begin(), ab.end());
  ab.erase(std::unique(ab.begin(), ab.end()), ab.end());
  return ab;
}

std::string curve_text(const std::vector<float>& ab2, const std::vector<float>& rhoa) {
  std::string s;
  for (std::size_t i = 0; i < ab2.size(); ++i) {
    append_shortest(s, ab2[i]);
    s += ' ';
    append_shortest(s, rhoa[i]);
    s += '\n';
  }
  return s;
}

std::string readings_text(const std::vector<reading>& data, const inversion_result& r) {
  const auto v = fitted_values(r, data);
  const bool second = r.array != array_kind::wenner && r.array != array_kind::pole_pole;
  std::string s;
  for (std::size_t i = 0; i < data.size(); ++i) {
    s += shortest(data[i].spacing);
    if (second) s.append(" ").append(shortest(data[i].second));
    s.append(" ").append(shortest(v[i])).append("\n");
  }
  return s;
}

plot_files plot_inputs(const std::vector<reading>& data, const inversion_result& r, bool svg, const std::string& dir,
                       const std::string& units) {
  plot_files f;
  for (const auto& d : data)
    f.data += shortest(d.spacing) + " " + shortest(d.rhoa) + " " + shortest(d.rhoa * std::exp(-d.error)) + " " +
              shortest(d.rhoa * std::exp(d.error)) + "\n";
  if (r.general) {
    // At the readings themselves, a line for each MN/2 (or n).
    std::vector<std::size_t> order(data.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return data[a].second != data[b].second ? data[a].second < data[b].second : data[a].spacing < data[b].spacing;
    });
    auto v = fitted_values(r, data);
    // Each shifted segment is drawn as it was fitted: with its shift.
    for (std::size_t i = 0; i < data.size(); ++i)
      for (const auto& x : r.shifts)
        if (data[i].second == x.mn2) v[i] *= x.factor;
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (k && data[order[k]].second != data[order[k - 1]].second) f.curve += "\n";
      f.curve += shortest(data[order[k]].spacing) + " " + shortest(v[order[k]]) + "\n";
    }
  } else {
    const auto ab = curve_spacings(data);
    f.curve = curve_text(ab, fitted_curve(r, ab));
  }
  // The staircase: depth, rho, and the interval, at the top and the bottom of
  // each layer; the basement drawn down to twice the last interface.
  double bottom_of_all = 1;
  if (!r.layers.empty()) bottom_of_all = std::max(r.layers.back().depth * 2, data.back().spacing / 2);
  for (std::size_t k = 0; k < r.layers.size(); ++k) {
    const auto& l = r.layers[k];
    // The surface cannot be drawn on a log axis: the top layer starts a fifth of
    // its thickness down.
    const double first_bottom = r.layers.size() > 1 ? r.layers[0].thk : bottom_of_all;
    const double top = k == 0 ? first_bottom / 5 : l.depth;
    const double bottom = k + 1 < r.layers.size() ? l.depth + l.thk : bottom_of_all;
    for (double z : {top, bottom}) f.model += shortest(z) + " " + shortest(l.rho) + "\n";
    // An interval the data do not bound is drawn to a factor of 1000.
    f.boxes += shortest(top) + " " + shortest(bottom) + " " + shortest(l.rho) + " " +
               shortest(std::max(l.rho_i.low, l.rho / 1e3)) + " " +
               shortest(std::isfinite(l.rho_i.high) ? std::min(l.rho_i.high, l.rho * 1e3) : l.rho * 1e3) + "\n";
  }
  // The depth panel spans the model's depths, whatever the intervals.
  const double shallowest = (r.layers.size() > 1 ? r.layers[0].thk : bottom_of_all) / 5;
  const std::string depths = "set yrange [" + shortest(shallowest / 1.5) + ":" + shortest(bottom_of_all * 1.5) + "] reverse\n";
  const std::string u = " (" + units + ")";
  f.script = std::string("set terminal ") + (svg ? "svg" : "pngcairo") + " size 1200,560 font 'Sans,11'\n" +
             "set output ARG2\n" + "set multiplot layout 1,2 title ARG1 noenhanced\n" +
             "set logscale xy\nset grid xtics ytics mxtics mytics\nset format x '10^{%L}'\nset format y '10^{%L}'\n"
             "set xlabel '" + (r.array == array_kind::schlumberger ? "AB/2" : "a") + u + "'\nset ylabel 'apparent resistivity (ohm-m)'\nset key top left\n"
             "plot '" + dir + "/data' using 1:2:3:4 with yerrorbars pt 7 ps 0.8 lc rgb '#1f77b4' title 'data', \\\n"
             "     '" + dir + "/curve' using 1:2 with lines lw 2 lc rgb '#d62728' title 'fitted curve'\n"
             "set ylabel 'depth" + u + "'\nset xlabel 'resistivity (ohm-m)'\n" + depths +
             "set key bottom right\n"
             "plot '" + dir + "/boxes' using (sqrt($4*$5)):(sqrt($1*$2)):4:5:1:2 with boxxyerror "
             "fs solid 0.5 noborder lc rgb '#ffbb78' title '68% interval', \\\n"
             "     '" + dir + "/model' using 2:1 with lines lw 2 lc rgb '#2ca02c' title 'model'\n"
             "unset multiplot\n";
  return f;
}

}  // namespace vescurve
