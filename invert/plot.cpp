// What vescurve-invert writes beside the report: the fitted curve and the
// gnuplot script of the picture.
#include "plot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "vescurve/chargeability.h"
#include "vescurve/formats.h"

namespace vescurve {

// Returns where the smooth curve is computed: the readings' own spacings plus a logarithmic grid
// of about 20 points a decade from the smallest to the largest, sorted and without repeats. The
// data must not be empty, as the extremes start from the first reading, and the spacings must be
// positive for the logarithm. Spacings from 1 to 100 span two decades, so the grid has 40 steps,
// 41 points, each 1.122 times the one before.
std::vector<float> curve_spacings(const std::vector<reading>& data) {
  std::vector<float> ab;
  double lo = data.front().spacing, hi = lo;
  for (const auto& r : data) {
    ab.push_back(static_cast<float>(r.spacing));
    lo = std::min(lo, r.spacing);
    hi = std::max(hi, r.spacing);
  }
  // With one distinct spacing hi / lo is 1 and there are no steps. The loop still runs once, and
  // the test on steps in the exponent keeps it from computing 0 / 0.
  const int steps = static_cast<int>(std::ceil(20 * std::log10(hi / lo)));
  for (int i = 0; i <= steps; ++i)
    ab.push_back(static_cast<float>(lo * std::pow(hi / lo, steps ? static_cast<double>(i) / steps : 0.0)));
  std::sort(ab.begin(), ab.end());
  // Repeats are dropped after the cast to float, so two spacings that differ only beyond float
  // precision become one point. The sort has to come first, since unique compares neighbours only.
  ab.erase(std::unique(ab.begin(), ab.end()), ab.end());
  return ab;
}

// Writes one "spacing value" line per point. The two vectors run in parallel and rhoa is not
// checked: it must be at least as long as ab2.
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

// Writes a row for each reading, in the order of the data: the spacing, the second distance where
// the array has one, and the fitted value. Rows for Wenner and pole-pole have two columns, the
// others three, so a reader of this text has to know the array.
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

namespace {

// The model panel's shade below the depth of investigation: light from the
// likely depth, darker from the possible one, down to the panel's bottom
// (the deepest depth drawn, where it is given), behind the model or, over a
// panel filled edge to edge, in front (numbers alone reach the script).
std::string shade_below(const depth_of_investigation& doi, const char* layer = "behind",
                        std::optional<double> deepest = std::nullopt) {
  // In gnuplot "first" is a position on the axis and "graph 0" the lower edge of the panel.
  // Without a deepest depth the shade therefore reaches the edge whatever range is set.
  const std::string bottom = deepest ? "first " + shortest(*deepest) : std::string("graph 0");
  std::string s;
  // The numbers start again at 1 on each call, and a depth that is skipped uses none.
  // joint_plot_inputs relies on this: it removes objects 1 and 2 by number before the next panels.
  int id = 1;
  // Both rectangles run down to the same bottom, so they overlap below the deeper limit. Two
  // layers of 0.18 give 1 - 0.82 * 0.82, about 0.33, which is what makes that part darker without
  // a second colour.
  for (const double z : {doi.likely, doi.possible})
    if (z > 0 && !(deepest && z >= *deepest))
      s += "set object " + std::to_string(id++) + " rectangle from graph 0, first " + shortest(z) + " to graph 1, " +
           bottom + ' ' + layer + " fc rgb '#7f7f7f' fs transparent solid 0.18 noborder\n";
  return s;
}

// The shade's entry in the key, where there is a shade.
std::string shade_key(const depth_of_investigation& doi) {
  // Rectangles set as objects get no entry in gnuplot's key, so one is added by hand. The text
  // starts with a comma and a continuation because it is appended to a plot command that is still
  // open; the caller adds the newline that ends it.
  return doi.likely > 0 ? ", \\\n     keyentry with boxes fs solid 0.25 noborder lc rgb '#7f7f7f' "
                          "title 'below the depth of investigation'"
                        : "";
}

}  // namespace

// One reading with its own electrode positions is enough to make the whole sounding placed. The
// readings share one axis, so they cannot be drawn partly by spacing and partly by depth.
bool placed_sounding(const std::vector<reading>& data) {
  return std::any_of(data.begin(), data.end(), [](const reading& d) { return d.at.has_value(); });
}

// The x of a reading in the plots. Pass the same placed for the whole sounding, from
// placed_sounding, or points of two different quantities end up on one axis.
double plotted_at(array_kind a, const reading& d, bool placed) {
  return placed ? median_investigation_depth(electrodes_of(a, d)) : d.spacing;
}

namespace {

// The picture's frame: its size and rows, and the panels after the two of
// the resistivity (more), before the multiplot ends.
struct plot_frame {
  // These strings go into the script as they stand: width and height, then rows and columns. A
  // caller that adds panels through more must also give a layout with cells for them, as
  // joint_plot_inputs does with 2,2.
  const char* size = "1200,560";
  const char* layout = "1,2";
  std::string more;
};

// Declared ahead of plot_inputs, which calls it. The definition further down is in a reopened
// unnamed namespace, which within one source file is the same namespace.
plot_files plot_inputs_framed(const std::vector<reading>& data, const inversion_result& r, bool svg,
                              const std::string& dir, const std::string& units, const plot_frame& frame);

}  // namespace

// The resistivity alone: the default frame gives two panels side by side and adds no commands
// before the multiplot ends.
plot_files plot_inputs(const std::vector<reading>& data, const inversion_result& r, bool svg, const std::string& dir,
                       const std::string& units) {
  return plot_inputs_framed(data, r, svg, dir, units, {});
}

namespace {

// The bottom of the model panels: the basement drawn down to twice the last
// interface, and deep enough to show where the data stop seeing the model.
double model_bottom(const std::vector<reading>& data, const inversion_result& r) {
  // Takes the deepest of three candidates. With the last interface at 30, the last reading's
  // spacing at 100 and a possible depth of investigation of 80, they are 60, 50 and 96, so the
  // panel ends at 96. Without layers the start value of 1 keeps the result positive, which the
  // logarithmic depth axis needs.
  double bottom_of_all = 1;
  if (!r.layers.empty()) bottom_of_all = std::max(r.layers.back().depth * 2, data.back().spacing / 2);
  return std::max(bottom_of_all, r.doi.possible * 1.2);
}

// Fills the texts of the data, curve, model and boxes, and a script that reads them from dir under
// exactly those names, so whoever writes them out must use the same names. The script takes the
// title as its first argument and the output file as its second.
plot_files plot_inputs_framed(const std::vector<reading>& data, const inversion_result& r, bool svg,
                              const std::string& dir, const std::string& units, const plot_frame& frame) {
  plot_files f;
  // Readings by their own electrodes are of no one array's spacings: each
  // stands at its median depth of investigation.
  const bool placed = placed_sounding(data);
  std::vector<double> x(data.size());
  // The positions are computed once and kept in the order of the data, for the points here and for
  // the sorting and the curve below.
  for (std::size_t i = 0; i < data.size(); ++i) x[i] = plotted_at(r.array, data[i], placed);
  for (std::size_t i = 0; i < data.size(); ++i) {
    const reading& d = data[i];
    // The error is one of the logarithm, so the bar is a factor either way: a reading of 100 with
    // an error of 0.05 runs from 95.1 to 105.1. The columns are position, value, low and high, as
    // yerrorbars reads them.
    f.data += shortest(x[i]) + " " + shortest(d.rhoa) + " " + shortest(d.rhoa * std::exp(-d.error)) + " " +
              shortest(d.rhoa * std::exp(d.error)) + "\n";
  }
  if (r.general) {
    // At the readings themselves, a line for each MN/2 (or n).
    std::vector<std::size_t> order(data.size());
    // Only the indices are sorted. The data, x and the fitted values stay in reading order and are
    // looked up through order, so they remain parallel.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return data[a].second != data[b].second ? data[a].second < data[b].second : x[a] < x[b];
    });
    // These values are indexed like the data, so the shifts are multiplied in by reading before
    // the sorted walk. A shift applies to readings whose second distance equals its mn2 exactly;
    // the comparison has no tolerance.
    auto v = fitted_values(r, data);
    // Each shifted segment is drawn as it was fitted: with its shift.
    for (std::size_t i = 0; i < data.size(); ++i)
      for (const auto& sh : r.shifts)
        if (data[i].second == sh.mn2) v[i] *= sh.factor;
    for (std::size_t k = 0; k < order.size(); ++k) {
      // A blank line makes gnuplot lift the pen, so the last point of one second distance is not
      // joined to the first of the next.
      if (k && data[order[k]].second != data[order[k - 1]].second) f.curve += "\n";
      f.curve += shortest(x[order[k]]) + " " + shortest(v[order[k]]) + "\n";
    }
  } else {
    // Here the curve does not depend on the second distance, so it can be computed between the
    // readings as well and drawn smooth.
    const auto ab = curve_spacings(data);
    f.curve = curve_text(ab, fitted_curve(r, ab));
  }
  // The staircase: depth, rho, and the interval, at the top and the bottom of
  // each layer; the basement drawn down to twice the last interface.
  const double bottom_of_all = model_bottom(data, r);
  for (std::size_t k = 0; k < r.layers.size(); ++k) {
    const auto& l = r.layers[k];
    // The surface cannot be drawn on a log axis: the top layer starts a fifth of
    // its thickness down.
    const double first_bottom = r.layers.size() > 1 ? r.layers[0].thk : bottom_of_all;
    // A top layer 5 thick is drawn from 1 to 5. A lone half-space has no interface, so
    // first_bottom is the panel's bottom: with that at 50 it is drawn from 10 to 50.
    const double top = k == 0 ? first_bottom / 5 : l.depth;
    const double bottom = k + 1 < r.layers.size() ? l.depth + l.thk : bottom_of_all;
    // Each layer gives two points of equal resistivity. The next layer starts at the depth where
    // this one ends, so joining the points in order draws the steps.
    for (double z : {top, bottom}) f.model += shortest(z) + " " + shortest(l.rho) + "\n";
    // An interval the data do not bound is drawn to a factor of 1000.
    f.boxes += shortest(top) + " " + shortest(bottom) + " " + shortest(l.rho) + " " +
               shortest(std::max(l.rho_i.low, l.rho / 1e3)) + " " +
               shortest(std::isfinite(l.rho_i.high) ? std::min(l.rho_i.high, l.rho * 1e3) : l.rho * 1e3) + "\n";
  }
  // The depth panel spans the model's depths, whatever the intervals.
  const double shallowest = (r.layers.size() > 1 ? r.layers[0].thk : bottom_of_all) / 5;
  // Depth down the page: the range from the deepest to the shallowest (an
  // explicit range is drawn in its own order, whatever "reverse" says).
  const std::string depths = "set yrange [" + shortest(bottom_of_all * 1.5) + ":" + shortest(shallowest / 1.5) + "]\n";
  const std::string u = " (" + units + ")";
  // Settings stay in force from panel to panel, so their order matters. The logarithmic axes serve
  // both panels, while the depth range and the shade must come after the first plot, or they would
  // apply to the apparent resistivity too. The box centres are geometric means, the middle on
  // logarithmic axes. The frame's extra commands follow the second plot and inherit what is set by
  // then.
  f.script = std::string("set terminal ") + (svg ? "svg" : "pngcairo") + " size " + frame.size + " font 'Sans,11'\n" +
             "set output ARG2\n" + "set multiplot layout " + frame.layout + " title ARG1 noenhanced\n" +
             "set logscale xy\nset grid xtics ytics mxtics mytics\nset format x '10^{%L}'\nset format y '10^{%L}'\n"
             "set xlabel '" + (placed ? "median depth of investigation" : r.array == array_kind::schlumberger ? "AB/2" : "a") +
             u + "'\nset ylabel 'apparent resistivity (ohm-m)'\nset key top left\n"
             "plot '" + dir + "/data' using 1:2:3:4 with yerrorbars pt 7 ps 0.8 lc rgb '#1f77b4' title 'data', \\\n"
             "     '" + dir + "/curve' using 1:2 with lines lw 2 lc rgb '#d62728' title 'fitted curve'\n"
             "set ylabel 'depth" + u + "'\nset xlabel 'resistivity (ohm-m)'\n" + depths +
             "set key bottom right\n" + shade_below(r.doi) +
             "plot '" + dir + "/boxes' using (sqrt($4*$5)):(sqrt($1*$2)):4:5:1:2 with boxxyerror "
             "fs solid 0.5 noborder lc rgb '#ffbb78' title '68% interval', \\\n"
             "     '" + dir + "/model' using 2:1 with lines lw 2 lc rgb '#2ca02c' title 'model'" + shade_key(r.doi) +
             "\n" + frame.more + "unset multiplot\n";
  return f;
}

}  // namespace

// Builds the two chargeability panels as script text and hands them to plot_inputs_framed, which
// puts them after the resistivity's two. The single script in base therefore also reads ma_data,
// ma_curve, m_boxes and m_model from dir.
joint_plot_files joint_plot_inputs(const std::vector<reading>& data, const joint_result& j, bool svg,
                                   const std::string& dir, const std::string& units) {
  const inversion_result& r = j.fit;
  // A row of ma_data is value, low, high and then the spacing, which is why the script reads the
  // columns as 4:1:2:3. The bars are the value plus and minus its error, not a factor as for the
  // resistivity.
  joint_plot_files f;
  for (const auto& d : data)
    f.ma_data += shortest(millivolts_per_volt * d.ma) + " " + shortest(millivolts_per_volt * (d.ma - d.ma_error)) + " " +
                 shortest(millivolts_per_volt * (d.ma + d.ma_error)) + " " + shortest(d.spacing) + "\n";
  // The forward calculation wants plain vectors: a resistivity and a chargeability for each layer,
  // and one thickness fewer, since the basement has none.
  std::vector<double> rho, thk, m = j.chargeability;
  for (std::size_t k = 0; k < r.layers.size(); ++k) {
    rho.push_back(r.layers[k].rho);
    if (k + 1 < r.layers.size()) thk.push_back(r.layers[k].thk);
  }
  if (r.general) {
    // At the readings, a line for each MN/2 (or n), as the resistivity's.
    std::vector<std::size_t> order(data.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return data[a].second != data[b].second ? data[a].second < data[b].second : data[a].spacing < data[b].spacing;
    });
    // The bound on ma_response is part of the loop's condition, so the walk ends at the first
    // reading without a response. With an empty response nothing is written, and the curve gets
    // its blank line further down.
    for (std::size_t k = 0; k < order.size() && order[k] < j.ma_response.size(); ++k) {
      if (k && data[order[k]].second != data[order[k - 1]].second) f.ma_curve += "\n";
      f.ma_curve += shortest(data[order[k]].spacing) + " " + shortest(millivolts_per_volt * j.ma_response[order[k]]) + "\n";
    }
  } else if (m.size() == rho.size()) {
    // Reached only when there is one chargeability for each layer. Otherwise the curve stays empty
    // rather than being computed from vectors of different lengths.
    const auto ab = curve_spacings(data);
    std::vector<placement> at;
    for (const float a : ab) at.push_back({a, 0});
    // Sized before the call, one value for each placement, because the function fills it in place.
    std::vector<double> ma(at.size());
    apparent_chargeability_curve(r.array, at, rho, thk, m, ma);
    for (std::size_t i = 0; i < at.size(); ++i)
      f.ma_curve += shortest(ab[i]) + " " + shortest(millivolts_per_volt * ma[i]) + "\n";
  }
  // The chargeability's staircase and its intervals, on the resistivity's depths.
  const double bottom_of_all = model_bottom(data, r);
  // Stops at the shorter of the two, so a result without chargeabilities draws no staircase
  // instead of reading past the end of m.
  for (std::size_t k = 0; k < r.layers.size() && k < m.size(); ++k) {
    const auto& l = r.layers[k];
    const double first_bottom = r.layers.size() > 1 ? r.layers[0].thk : bottom_of_all;
    const double top = k == 0 ? first_bottom / 5 : l.depth;
    const double bottom = k + 1 < r.layers.size() ? l.depth + l.thk : bottom_of_all;
    const double mv = millivolts_per_volt * m[k];
    for (const double z : {top, bottom}) f.m_model += shortest(z) + " " + shortest(mv) + "\n";
    // A layer without an interval gets one of zero width at its value: the box has the right depth
    // but no extent along the chargeability axis.
    const interval i = k < j.chargeability_interval.size() ? j.chargeability_interval[k] : interval{m[k], m[k]};
    f.m_boxes += shortest(top) + " " + shortest(bottom) + " " + shortest(millivolts_per_volt * i.low) + " " +
                 shortest(millivolts_per_volt * i.high) + "\n";
  }
  // A text that is still empty becomes a single blank line, which holds no point. The boxes need
  // no test of their own, as the loop above fills them together with the model.
  if (f.ma_curve.empty()) f.ma_curve = "\n";
  if (f.m_model.empty()) f.m_model = "\n", f.m_boxes = "\n";
  const std::string u = " (" + units + ")";
  // Two rows of two: the resistivity's panels fill the upper row and the chargeability's the
  // lower.
  plot_frame frame{"1200,1000", "2,2", {}};
  // Starts by undoing what the resistivity's depth panel left in force: its shade, its logarithmic
  // axes and its depth range. The logarithmic y has to go before the range from 0, as zero has no
  // place on such an axis. The second panel then swaps the axes, with linear chargeability across
  // and logarithmic depth down, and sets its own depth range and shade.
  frame.more = std::string("unset object 1\nunset object 2\nunset logscale\nset logscale x\nunset yrange\n"
                           "set yrange [0:*]\nset format x '10^{%L}'\nset format y '%g'\n") +
               "set xlabel '" + (r.array == array_kind::schlumberger ? "AB/2" : "a") + u +
               "'\nset ylabel 'apparent chargeability (mV/V)'\nset key top left\n"
               "plot '" + dir + "/ma_data' using 4:1:2:3 with yerrorbars pt 7 ps 0.8 lc rgb '#1f77b4' title 'data', \\\n"
               "     '" + dir + "/ma_curve' using 1:2 with lines lw 2 lc rgb '#d62728' title 'fitted curve'\n"
               "unset logscale\nset logscale y\nset format x '%g'\nset format y '10^{%L}'\n"
               "set xrange [0:*]\nset ylabel 'depth" + u + "'\nset xlabel 'chargeability (mV/V)'\n" +
               "set yrange [" + shortest(bottom_of_all * 1.5) + ":" +
               shortest((r.layers.size() > 1 ? r.layers[0].thk : bottom_of_all) / 5 / 1.5) + "]\n" +
               "set key bottom right\n" + shade_below(r.doi) +
               "plot '" + dir + "/m_boxes' using (($3+$4)/2):(sqrt($1*$2)):3:4:1:2 with boxxyerror "
               "fs solid 0.5 noborder lc rgb '#c5b0d5' title '68% interval', \\\n"
               "     '" + dir + "/m_model' using 2:1 with lines lw 2 lc rgb '#9467bd' title 'model'\n";
  // Comes last, since frame.more is copied into the script during this call.
  f.base = plot_inputs_framed(data, r, svg, dir, units, frame);
  return f;
}

namespace {

// A sample as a result the curve functions take.
inversion_result as_result(const posterior_sample& x, const posterior& p, bool general) {
  // Fills just what the curve functions are given here: array, general flag, layers and the float
  // vectors. Intervals and depth of investigation keep their initial values, so the result is no
  // substitute for a real fit.
  inversion_result r;
  r.array = p.options.array;
  r.general = general;
  double above = 0;
  // The sample's depths are interfaces, one fewer than its resistivities. With depths 2 and 10 and
  // three resistivities the layers start at 0, 2 and 10 with thicknesses 2 and 8; the last keeps
  // its initial thickness and adds nothing to r.thk.
  for (std::size_t k = 0; k < x.rho.size(); ++k) {
    layer_estimate l{};
    l.rho = x.rho[k];
    l.depth = above;
    if (k < x.depth.size()) {
      l.thk = x.depth[k] - above;
      above = x.depth[k];
    }
    r.layers.push_back(l);
    r.rho.push_back(static_cast<float>(l.rho));
    if (k < x.depth.size()) r.thk.push_back(static_cast<float>(l.thk));
  }
  return r;
}

// The model's curve: through the spacings for the ideal array, else at the
// readings, with the sample's shifts, a line for each MN/2.
std::string sample_curve(const std::vector<reading>& data, const posterior_sample& x, const posterior& p) {
  // One reading that is not ideal for the array switches the whole curve to the values at the
  // readings.
  bool general = false;
  for (const auto& d : data) general = general || !ideal_reading(p.options.array, d);
  const inversion_result r = as_result(x, p, general);
  const bool placed = placed_sounding(data);
  const auto at = [&](std::size_t i) { return plotted_at(p.options.array, data[i], placed); };
  if (!general) {
    const auto ab = curve_spacings(data);
    return curve_text(ab, fitted_curve(r, ab));
  }
  // The sorting and the blank lines between groups are those of plot_inputs_framed, on the same
  // positions as the data points, so curve and points share their x.
  std::vector<std::size_t> order(data.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return data[a].second != data[b].second ? data[a].second < data[b].second : at(a) < at(b);
  });
  const auto v = fitted_values(r, data);
  std::string s;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k && data[order[k]].second != data[order[k - 1]].second) s += "\n";
    s += shortest(at(order[k])) + " " + shortest(v[order[k]]) + "\n";
  }
  return s;
}

}  // namespace

// Prepares three panels: the ensemble's curves over the data, the density of resistivity against
// depth with its quantiles, and the probability of each number of layers. The depth grid must not
// be empty, as the script takes its range from the first and last depth.
posterior_plot_files posterior_plot_inputs(const std::vector<reading>& data, const posterior& p, bool svg,
                                           const std::string& dir, const std::string& units) {
  posterior_plot_files f;
  const bool placed = placed_sounding(data);
  for (const auto& d : data)
    f.data += shortest(plotted_at(p.options.array, d, placed)) + " " + shortest(d.rhoa) + " " + shortest(d.rhoa * std::exp(-d.error)) + " " +
              shortest(d.rhoa * std::exp(d.error)) + "\n";
  // A hundred of the ensemble's curves, evenly through it.
  const std::size_t shown_curves = std::min<std::size_t>(100, p.ensemble.size());
  // The extra newline leaves a blank line after each sample's curve, so that gnuplot does not join
  // one curve to the next.
  for (std::size_t i = 0; i < shown_curves; ++i)
    f.curves += sample_curve(data, p.ensemble[i * p.ensemble.size() / shown_curves], p) + "\n";
  f.best = sample_curve(data, p.best, p);
  // The density: the share of samples in each cell of depth (the grid's) and
  // ln rho (40 cells over the prior), as boxes.
  constexpr int bins = 40;
  // The cells are equal in the logarithm. A prior from 1 to 10000 has four decades, so each of the
  // 40 cells is a tenth of a decade, a factor of 1.26.
  const double lo = std::log(p.rho_range.low), hi = std::log(p.rho_range.high), width = (hi - lo) / bins;
  for (std::size_t g = 0; g < p.depth.size(); ++g) {
    // Cells meet at the geometric mean of neighbouring depths, halfway on a logarithmic axis, and
    // the outer two stop at the grid's own ends. Grid depths 1, 4 and 16 give cells from 1 to 2, 2
    // to 8 and 8 to 16.
    const double top = g == 0 ? p.depth[0] : std::sqrt(p.depth[g - 1] * p.depth[g]);
    const double bottom = g + 1 == p.depth.size() ? p.depth[g] : std::sqrt(p.depth[g] * p.depth[g + 1]);
    std::vector<double> share(bins, 0.0);
    for (const auto& x : p.ensemble) {
      // The count of interfaces at or above this depth is the index of the layer there. With
      // interfaces 2 and 10, depth 2 gives layer 1: a depth exactly on an interface belongs to the
      // layer below. Deeper than the last interface the index is the number of interfaces, which
      // is still valid as there is one more resistivity.
      const auto layer = static_cast<std::size_t>(std::upper_bound(x.depth.begin(), x.depth.end(), p.depth[g]) -
                                                  x.depth.begin());
      // A resistivity at the very top of the prior would fall in cell 40, one past the end. The
      // clamp puts it in the last cell and also catches rounding at either end.
      const int b = std::clamp(static_cast<int>((std::log(x.rho[layer]) - lo) / width), 0, bins - 1);
      share[static_cast<std::size_t>(b)] += 1.0 / static_cast<double>(p.ensemble.size());
    }
    // Cells no sample passes through are left out, which keeps the file small and their place
    // blank. The row is the centre, the two resistivity limits, the two depth limits and the
    // share; the shares at one depth add up to 1.
    for (int b = 0; b < bins; ++b)
      if (share[static_cast<std::size_t>(b)] > 0)
        f.density += shortest(std::exp(lo + (b + 0.5) * width)) + " " + shortest(std::sqrt(top * bottom)) + " " +
                     shortest(std::exp(lo + b * width)) + " " + shortest(std::exp(lo + (b + 1) * width)) + " " +
                     shortest(top) + " " + shortest(bottom) + " " + shortest(share[static_cast<std::size_t>(b)]) + "\n";
    // The script picks these columns by number: depth, then the 5, 16, 50, 84 and 95% quantiles.
    // Changing their order means changing the using clauses as well.
    f.quantiles += shortest(p.depth[g]) + " " + shortest(p.q05[g]) + " " + shortest(p.q16[g]) + " " +
                   shortest(p.q50[g]) + " " + shortest(p.q84[g]) + " " + shortest(p.q95[g]) + "\n";
  }
  for (std::size_t k = 0; k < p.layer_probability.size(); ++k)
    f.counts += std::to_string(k + 1) + " " + shortest(p.layer_probability[k]) + "\n";
  const std::string u = " (" + units + ")";
  // The density panel is covered by its boxes, so the shade goes in front of them and stops at the
  // last grid depth. Before the third panel the objects, logarithmic axes, colour box and ranges
  // are cleared, as the counts need plain linear axes starting at 0.
  f.script = std::string("set terminal ") + (svg ? "svg" : "pngcairo") + " size 1500,560 font 'Sans,11'\n" +
             "set output ARG2\n" + "set multiplot layout 1,3 title ARG1 noenhanced\n" +
             "set logscale xy\nset grid xtics ytics mxtics mytics\nset format x '10^{%L}'\nset format y '10^{%L}'\n"
             "set xlabel '" + (placed ? "median depth of investigation" : p.options.array == array_kind::schlumberger ? "AB/2" : "a") + u +
             "'\nset ylabel 'apparent resistivity (ohm-m)'\nset key top left\n"
             "plot '" + dir + "/curves' using 1:2 with lines lw 1 lc rgb '#c0c0c0' title '100 samples', \\\n"
             "     '" + dir + "/best' using 1:2 with lines lw 2 lc rgb '#d62728' title 'best sample', \\\n"
             "     '" + dir + "/data' using 1:2:3:4 with yerrorbars pt 7 ps 0.8 lc rgb '#1f77b4' title 'data'\n"
             "set ylabel 'depth" + u + "'\nset xlabel 'resistivity (ohm-m)'\n"
             "set yrange [" + shortest(p.depth.front()) + ":" + shortest(p.depth.back()) + "] reverse\n"
             "set xrange [" + shortest(p.rho_range.low) + ":" + shortest(p.rho_range.high) + "]\n"
             "set palette defined (0 'white', 1 '#6baed6', 2 '#08306b')\nset cblabel 'share of samples'\n"
             "set key bottom left\n" + shade_below(p.doi, "front", p.depth.back()) +
             "plot '" + dir + "/density' using 1:2:3:4:5:6:7 with boxxyerror fs solid noborder lc palette notitle, \\\n"
             "     '" + dir + "/quantiles' using 2:1 with lines lw 1 dt 2 lc rgb '#ff7f0e' title '5 and 95%', \\\n"
             "     '" + dir + "/quantiles' using 6:1 with lines lw 1 dt 2 lc rgb '#ff7f0e' notitle, \\\n"
             "     '" + dir + "/quantiles' using 3:1 with lines lw 1.5 lc rgb '#ff7f0e' title '16 and 84%', \\\n"
             "     '" + dir + "/quantiles' using 5:1 with lines lw 1.5 lc rgb '#ff7f0e' notitle, \\\n"
             "     '" + dir + "/quantiles' using 4:1 with lines lw 2.5 lc rgb '#d62728' title 'median'" + shade_key(p.doi) +
             "\nunset object\nunset logscale\nunset colorbox\nunset yrange\nunset xrange\nset yrange [0:*] noreverse\n"
             "set format x '%g'\nset format y '%g'\nset xlabel 'layers'\nset ylabel 'posterior probability'\n"
             "set xtics 1\nset style fill solid 0.7\nset boxwidth 0.7\n"
             "plot '" + dir + "/counts' using 1:2 with boxes lc rgb '#1f77b4' notitle\n"
             "unset multiplot\n";
  return f;
}

// Prepares four panels along the line: readings, fitted values, misfits, and the layered section,
// all in elevation. Stations are expected in order of x, since each column's width is worked out
// from the stations just before and after it.
section_plot_files section_plot_inputs(const profile_result& r, const survey& sv, array_kind array, bool svg,
                                       const std::string& dir, const std::string& units) {
  section_plot_files f;
  const auto& st = r.stations;
  const std::size_t n = st.size();
  // The pseudo-sections: each reading of each station (the survey's, by
  // name) at its median depth below the station, with its fit and misfit.
  std::vector<double> per_n;
  // A station without a response has no misfit per reading, so it is left out of the median
  // instead of counting as a perfect fit.
  for (const auto& x : st)
    if (!x.fit.response.empty()) per_n.push_back(x.fit.chi2 / static_cast<double>(x.fit.response.size()));
  std::sort(per_n.begin(), per_n.end());
  // For an even count this is the upper of the two middle values: of 1, 2, 3 and 10 it takes 3.
  const double median_per_n = per_n.empty() ? 0 : per_n[per_n.size() / 2];
  // The infinities are neutral starts for min and max. They survive if no reading is drawn, and
  // the script's range is chosen by testing for that.
  double pseudo_lo = std::numeric_limits<double>::infinity(), pseudo_hi = -pseudo_lo;
  for (const auto& x : st) {
    // The same index k serves the survey's readings and the fit's response, so a station whose
    // counts differ is passed over, and is then not marked either. The first station with the name
    // is the one used.
    const auto own = std::find_if(sv.stations.begin(), sv.stations.end(), [&](const station& y) { return y.name == x.name; });
    if (own == sv.stations.end() || own->readings.size() != x.fit.response.size()) continue;
    for (std::size_t k = 0; k < own->readings.size(); ++k) {
      const reading& d = own->readings[k];
      const double z = median_investigation_depth(electrodes_of(array, d));
      const double fit = x.fit.response[k];
      // The logarithms below need positive values, and a point without a finite depth has no place
      // in the panel.
      if (!std::isfinite(z) || !(d.rhoa > 0) || !(fit > 0)) continue;
      pseudo_lo = std::min(pseudo_lo, x.elevation - z);
      pseudo_hi = std::max(pseudo_hi, x.elevation);
      // The last column is the misfit in units of the reading's error: 110 read against 100
      // fitted, with an error of 0.05, gives 0.0953 / 0.05, about 1.9. Colours use the logarithms,
      // matching the colour scale's range.
      f.pseudo += shortest(x.x) + ' ' + shortest(x.elevation - z) + ' ' + shortest(std::log10(d.rhoa)) + ' ' +
                  shortest(std::log10(fit)) + ' ' + shortest(std::log(d.rhoa / fit) / d.error) + '\n';
    }
    const double own_per_n = x.fit.response.empty() ? 0 : x.fit.chi2 / static_cast<double>(x.fit.response.size());
    // Both tests must hold. With a median of 1 a station at 3 is not marked and one at 4.5 is.
    // With a median of 0.3 a station at 1.5 is five times the median but stays unmarked, because
    // it is under 2.
    if (own_per_n > 2 && own_per_n > 4 * median_per_n) f.marked += shortest(x.x) + ' ' + shortest(x.elevation) + '\n';
  }
  if (f.pseudo.empty()) f.pseudo = "0 0 0 0 0\n";
  // Each station's column reaches halfway to its neighbours (a lone station,
  // or stations at one x, a tenth of their deepest investigation either side).
  double deepest = 0, lowest = std::numeric_limits<double>::infinity(), lo_rho = lowest, hi_rho = 0;
  for (const auto& s : st) {
    deepest = std::max(deepest, s.investigation);
    for (const auto& l : s.fit.layers) lo_rho = std::min(lo_rho, l.rho), hi_rho = std::max(hi_rho, l.rho);
  }
  // A second pass, because the deepest investigation must be known for the whole line first. It
  // gives one common floor: with stations at 100 and 90 and a deepest investigation of 40, the
  // floor is 90 - 50 = 40.
  for (const auto& s : st) lowest = std::min(lowest, s.elevation - 1.25 * deepest);
  const double fallback = deepest > 0 ? deepest / 10 : 1;
  double x_lo = std::numeric_limits<double>::infinity(), x_hi = -x_lo;
  for (std::size_t i = 0; i < n; ++i) {
    // An end station mirrors its half-distance to its one neighbour. Stations at 0, 10 and 30 get
    // columns from -5 to 5, 5 to 20 and 20 to 40, so neighbours meet without gap or overlap.
    const double left = i > 0 && st[i].x > st[i - 1].x ? (st[i].x + st[i - 1].x) / 2 : st[i].x - (i + 1 < n && st[i + 1].x > st[i].x ? (st[i + 1].x - st[i].x) / 2 : fallback);
    const double right = i + 1 < n && st[i + 1].x > st[i].x ? (st[i].x + st[i + 1].x) / 2 : st[i].x + (i > 0 && st[i].x > st[i - 1].x ? (st[i].x - st[i - 1].x) / 2 : fallback);
    const double top = st[i].elevation;
    x_lo = std::min(x_lo, left);
    x_hi = std::max(x_hi, right);
    const auto& layers = st[i].fit.layers;
    for (std::size_t k = 0; k < layers.size(); ++k) {
      const double z1 = top - layers[k].depth;
      const double z2 = k + 1 < layers.size() ? top - layers[k].depth - layers[k].thk : lowest;
      // Skips a layer without thickness and one that starts at or below the floor; neither leaves
      // a box to draw.
      if (!(z2 < z1)) continue;
      f.cells += shortest((left + right) / 2) + ' ' + shortest((z1 + z2) / 2) + ' ' + shortest(left) + ' ' +
                 shortest(right) + ' ' + shortest(std::max(z2, lowest)) + ' ' + shortest(z1) + ' ' +
                 shortest(std::log10(layers[k].rho)) + '\n';
      // This layer already reached the floor, where its box was cut, so the layers under it would
      // be out of the picture.
      if (z2 <= lowest) break;
    }
    const double doi = top - st[i].investigation;
    // The floor lies at least 1.25 times the deepest investigation below each station, so there is
    // something to shade whenever that depth is above 0. The row has the same first six columns as
    // a cell: centre, then limits.
    if (doi > lowest)
      f.shade += shortest((left + right) / 2) + ' ' + shortest((doi + lowest) / 2) + ' ' + shortest(left) + ' ' +
                 shortest(right) + ' ' + shortest(lowest) + ' ' + shortest(doi) + '\n';
    f.surface += shortest(st[i].x) + ' ' + shortest(top) + '\n';
    // The name as gnuplot reads a string in data: quoted, and a quote in it
    // written as an apostrophe.
    std::string name = "\"";
    for (const char c : st[i].name) name += c == '"' ? '\'' : c;
    name += '"';
    f.stations += shortest(st[i].x) + ' ' + shortest(top) + ' ' + name + '\n';
  }
  if (f.shade.empty()) f.shade = "0 0 0 0 0 0\n";
  const std::string u = " (" + units + ")";
  // The scale is widened outwards to quarters of a decade. Resistivities from 12 to 800 have
  // logarithms 1.08 and 2.90, which become 1 and 3, a scale from 10 to 1000.
  const double cb_lo = std::floor(std::log10(lo_rho) * 4) / 4, cb_hi = std::ceil(std::log10(hi_rho) * 4) / 4;
  const std::string resistivity_palette =
      "set palette defined (0 '#08306b', 1 '#2171b5', 2 '#6baed6', 3 '#c7e9c0', 4 '#fdae6b', 5 '#d94801', 6 '#7f2704')\n"
      "set cbrange [" + shortest(cb_lo) + ":" + shortest(cb_hi == cb_lo ? cb_hi + 1 : cb_hi) + "]\n"
      "set cbtics ('1' 0, '3' log10(3), '10' 1, '30' log10(30), '100' 2, '300' log10(300), '1000' 3, "
      "'3000' log10(3000), '10^4' 4, '10^5' 5, '10^6' 6, '0.1' -1, '0.3' log10(0.3))\n";
  // The marked stations, where there are any, on every panel.
  const std::string marked = f.marked.empty() ? std::string("\n")
                                              : ", \\\n     '" + dir + "/marked' using 1:2 with points pt 11 ps 1.6 lc rgb '#e31a1c' "
                                                "title 'chi2/N far above the rest: not layered here'\n";
  // Must stay after marked is built. Filled in earlier, the row of zeros would make the test for
  // an empty text fail and be drawn as a marked station.
  if (f.marked.empty()) f.marked = "0 0\n";
  // A twentieth of the span above and below. With no reading drawn the comparison of the
  // infinities is false and the pad is 1, though the range is then left to gnuplot.
  const double pad = pseudo_hi > pseudo_lo ? (pseudo_hi - pseudo_lo) / 20 : 1;
  const std::string pseudo_range = std::isfinite(pseudo_lo) ? "set yrange [" + shortest(pseudo_lo - pad) + ":" +
                                                                  shortest(pseudo_hi + pad) + "]\n"
                                                            : "set yrange [*:*]\n";
  // One panel of the pseudo-section, coloured by a column of the same file: 3 is the reading, 4
  // the fit, 5 the misfit. The text in marked ends with a newline in both its forms, and that ends
  // the plot command.
  const auto pseudo_panel = [&](const char* title, const char* label, const char* column) {
    return std::string("set title '") + title + "'\nset cblabel '" + label + "'\n" + "plot '" + dir + "/pseudo' using 1:2:" +
           column + " with points pt 5 ps 1.1 lc palette notitle" + marked;
  };
  // The misfit panel replaces palette, colour range and tics, so the resistivity's are set again
  // before the section. There the white shade is plotted after the cells to fade them, and the
  // surface, stations and names after the shade to stay legible.
  f.script = std::string("set terminal ") + (svg ? "svg" : "pngcairo") + " size 1200,1500 font 'Sans,11'\n" +
             "set output ARG2\nset multiplot layout 4,1 title ARG1 noenhanced\n"
             "set xlabel 'distance" + u + "'\nset ylabel 'elevation" + u + "'\n"
             "set xrange [" + shortest(x_lo) + ":" + shortest(x_hi) + "]\nset key below\nset datafile separator whitespace\n" +
             "set ylabel 'median depth, as elevation" + u + "'\n" + pseudo_range +
             resistivity_palette + pseudo_panel("the readings at their median depth (Edwards 1977)", "apparent resistivity (ohm-m)", "3") +
             pseudo_panel("the apparent resistivity of the fit", "apparent resistivity (ohm-m)", "4") +
             "set palette defined (0 '#2166ac', 1 '#92c5de', 2 '#f7f7f7', 3 '#f4a582', 4 '#b2182b')\nset cbrange [-3:3]\n"
             "set cbtics autofreq\n" +
             pseudo_panel("misfit: ln(reading / fit) in errors", "misfit (errors)", "5") + resistivity_palette +
             "set title 'the layered section'\nset cblabel 'resistivity (ohm-m)'\nset ylabel 'elevation" + u + "'\n"
             "set yrange [" + shortest(lowest) + ":*]\n"
             "plot '" + dir + "/cells' using 1:2:3:4:5:6:7 with boxxyerror fs solid 1.0 noborder lc palette notitle, \\\n"
             "     '" + dir + "/shade' using 1:2:3:4:5:6 with boxxyerror fs transparent solid 0.55 noborder lc rgb '#ffffff' "
             "title 'below the depth of investigation', \\\n"
             "     '" + dir + "/surface' using 1:2 with lines lw 2 lc rgb '#000000' title 'surface', \\\n"
             "     '" + dir + "/stations' using 1:2 with points pt 9 ps 1.2 lc rgb '#000000' title 'stations', \\\n"
             "     '" + dir + "/stations' using 1:2:3 with labels noenhanced rotate by 60 left offset 0.3,0.6 font ',8' notitle" +
             marked + "unset multiplot\n";
  return f;
}

}  // namespace vescurve

namespace vescurve {

// Prepares two maps from one grid file, the value and the width of its interval, with the same
// stations, edges and outline over both.
map_plot_files map_plot_inputs(const area_result& r, const area_map& m, bool svg, const std::string& dir,
                               const std::string& units) {
  map_plot_files f;
  // Resistivity and conductance are mapped as logarithms, depth as it is. The flag also decides
  // the colour tics and the width given to a scale of one value, which must agree with what the
  // grid holds.
  const bool logarithmic = m.quantity.kind != map_kind::depth;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo, widest = 0;
  for (std::size_t j = 0; j < m.ny; ++j) {
    for (std::size_t i = 0; i < m.nx; ++i) {
      // Both arrays are stored row by row, x running fastest. The spread is one of the logarithm
      // and is written as a percentage, 100 * (e^s - 1): 0.1 gives 10.5% and 0.693 gives 100%.
      const double v = m.value[j * m.nx + i], s = m.spread[j * m.nx + i];
      f.grid += shortest(m.x0 + static_cast<double>(i) * m.step) + ' ' + shortest(m.y0 + static_cast<double>(j) * m.step) + ' ';
      if (std::isfinite(v)) {
        const double shown_value = logarithmic ? std::log10(v) : v;
        lo = std::min(lo, shown_value), hi = std::max(hi, shown_value);
        f.grid += shortest(shown_value) + ' ';
        if (std::isfinite(s)) widest = std::max(widest, 100 * std::expm1(s));
        f.grid += std::isfinite(s) ? shortest(100 * std::expm1(s)) : std::string("NaN");
      } else {
        f.grid += "NaN NaN";
      }
      f.grid += '\n';
    }
    // A blank line closes each row of the grid, so the rows stay separate blocks.
    f.grid += '\n';
  }
  const auto& st = r.fit.stations;
  // An edge holds two indices into the fit's stations. The blank line after each pair keeps the
  // edges separate strokes.
  for (const auto& e : r.mesh.edges)
    f.edges += shortest(st[e[0]].x) + ' ' + shortest(st[e[0]].y) + '\n' + shortest(st[e[1]].x) + ' ' + shortest(st[e[1]].y) + "\n\n";
  for (const auto& p : m.outline) f.outline += shortest(p[0]) + ' ' + shortest(p[1]) + '\n';
  std::size_t below = 0;
  for (std::size_t k = 0; k < st.size(); ++k) {
    // The map's stations run parallel to the fit's. The third column, 1 or 0, lets the script
    // choose the symbol.
    f.stations += shortest(st[k].x) + ' ' + shortest(st[k].y) + ' ' + (m.stations[k].seen ? "1" : "0") + '\n';
    below += !m.stations[k].seen;
  }
  if (!std::isfinite(lo)) lo = 0, hi = 1;  // nothing seen: an empty map, with its stations
  // The colour range needs some width. A resistivity map of 100 everywhere has lo = hi = 2 and
  // gets a scale from 2 to 2.25. The case without values has to be settled first, as its
  // infinities would not compare equal.
  if (hi == lo) hi = lo + (logarithmic ? 0.25 : 1);
  // Past 100%, the data hardly bound the value: the scale stops there.
  const double spread_top = widest > 0 ? std::min(widest, 100.0) : 1;
  const std::string u = " (" + units + ")";
  const std::string unit_of_value =
      m.quantity.kind == map_kind::resistivity ? "ohm-m" : m.quantity.kind == map_kind::depth ? units : "S";
  const std::string value_palette =
      m.quantity.kind == map_kind::depth
          ? "set palette defined (0 '#fff7bc', 1 '#fec44f', 2 '#d95f0e', 3 '#993404')\n"
          : "set palette defined (0 '#08306b', 1 '#2171b5', 2 '#6baed6', 3 '#c7e9c0', 4 '#fdae6b', 5 '#d94801', 6 '#7f2704')\n";
  // For logarithmic maps the grid holds log10 of the value, so the tics carry the plain numbers at
  // their logarithms: '30' stands at 1.48.
  const std::string value_tics =
      logarithmic ? "set cbtics ('0.01' -2, '0.03' log10(0.03), '0.1' -1, '0.3' log10(0.3), '1' 0, '3' log10(3), '10' 1, "
                    "'30' log10(30), '100' 2, '300' log10(300), '1000' 3, '3000' log10(3000), '10^4' 4, '10^5' 5)\n"
                  : "set cbtics autofreq\n";
  // Shared by both maps and written to follow an open plot command. The stations are plotted twice
  // from one file, with NaN as x for those that belong to the other symbol: filled dots for
  // stations whose value is seen, open circles for the rest.
  const std::string marks =
      "     '" + dir + "/edges' using 1:2 with lines lw 0.5 lc rgb '#a0a0a0' title 'neighbours', \\\n"
      "     '" + dir + "/outline' using 1:2 with lines lw 1.5 lc rgb '#000000' title 'outline', \\\n"
      "     '" + dir + "/stations' using ($3 > 0 ? $1 : NaN):2 with points pt 7 ps 0.5 lc rgb '#000000' title 'stations', \\\n"
      "     '" + dir + "/stations' using ($3 > 0 ? NaN : $1):2 with points pt 6 ps 0.7 lc rgb '#000000' title '" +
      (below ? "below the station's depth of investigation" : "") + "'\n";
  // A size ratio of -1 gives x and y the same scale, so distances on the map are true. Cells
  // written as NaN count as missing and stay blank. The second panel's scale ends at the widest
  // spread but at most at 100: a widest of 250% gives a scale to 100 and a label that says so, and
  // with no spread at all it ends at 1.
  f.script = std::string("set terminal ") + (svg ? "svg" : "pngcairo") + " size 1400,620 font 'Sans,11'\n" +
             "set output ARG2\nset multiplot layout 1,2 title ARG1 noenhanced\n"
             "set datafile missing 'NaN'\nset size ratio -1\nset key below\n"
             "set xlabel 'x" + u + "'\nset ylabel 'y" + u + "'\n"
             "set title '" + map_title(m.quantity, units) + " (" + unit_of_value + "), blank below the depth of investigation'\n" +
             value_palette + "set cbrange [" + shortest(lo) + ":" + shortest(hi) + "]\n" + value_tics +
             "set cblabel '" + map_title(m.quantity, units) + " (" + unit_of_value + ")'\n"
             "plot '" + dir + "/grid' using 1:2:3 with image notitle, \\\n" + marks +
             "set title 'its 68% interval: half-width (%), blank where unbounded'\n"
             "set palette defined (0 '#f7fcf5', 1 '#74c476', 2 '#00441b')\nset cbrange [0:" + shortest(spread_top) +
             "]\nset cbtics autofreq\nset cblabel 'half-width of the 68% interval (%" + (widest > spread_top ? ", 100 and more at the top" : "") +
             ")'\n"
             "plot '" + dir + "/grid' using 1:2:4 with image notitle, \\\n" + marks + "unset multiplot\n";
  return f;
}

}  // namespace vescurve
