// The inversion result as a table for people.
#include "vescurve/formats.h"
#include "vescurve/inversion.h"
#include "output/additions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vescurve {

namespace {

// Four significant digits, as a person reads a table.
std::string g4(double v) {
  // Handled before to_chars, so that a NaN reads the same whatever its sign bit; the infinities
  // get the same two words everywhere.
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[32];
  // to_chars ignores the locale and writes no terminating zero, so the string is built from the
  // two pointers. The precision counts significant digits: 0.5 stays "0.5" and 12345.6 becomes
  // "1.235e+04". The longest result, such as "-1.234e-308", is far below 32 characters.
  return {buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 4).ptr};
}

// An interval's end past the limit the fit held the quantity within is no
// number the data give: the limit is printed, and says so.
std::string with_interval(double v, interval i, interval limits = {0, 0}) {
  // A high limit of 0, the default, means no limits. With limits 1 to 1000, a value 30 and the
  // interval 0.5 to 2000 print as "30 (limit 1 .. 1000 limit)".
  const bool has = limits.high > 0;
  const std::string low = has && i.low < limits.low ? "limit " + g4(limits.low) : g4(i.low);
  const std::string high = has && i.high > limits.high ? g4(limits.high) + " limit" : g4(i.high);
  return g4(v) + " (" + low + " .. " + high + ")";
}

// A quantity and its one verdict: its interval where resolved, its range
// where equivalent models were sought (an end at the limit says so), words
// where the data leave it open.  An interval that is no verdict is never
// printed: it reaches past what the data say, and may reach past the limits.
std::string judged(double v, interval i, interval limits, verdict w, const std::optional<equivalence_range>& e) {
  // The interval is read only for resolved and e only for range, where it must hold a value. The
  // other verdicts use neither, so callers may pass whatever they have.
  switch (w) {
    case verdict::fixed: return g4(v) + " (fixed)";
    case verdict::at_limit: return g4(v) + " (at its limit)";
    case verdict::range:
      return g4(v) + " (equiv. " + (e->open_low ? "limit " : "") + g4(e->range.low) + " .. " + g4(e->range.high) +
             (e->open_high ? " limit)" : ")");
    case verdict::resolved: return with_interval(v, i, limits);
    case verdict::not_resolved: break;
  }
  return g4(v) + " (not resolved)";
}

// At least w columns, and always a blank after the text.
std::string pad(std::string s, std::size_t w) {
  // The size is compared first because the subtraction is unsigned and would wrap for a long text.
  // With w = 7, "1*" gets five blanks, and a text of seven characters gets one and so takes eight
  // columns.
  s.append(s.size() < w ? w - s.size() : 1, ' ');
  return s;
}

}  // namespace

std::string human_report(const inversion_result& r) { return human_report(r, result_additions{}); }

// Builds the whole report in one string, section by section; optional sections appear only where
// the result has content for them. Table and sentences both ask verdict_of, so they can't disagree
// on what is resolved.
std::string human_report(const inversion_result& r, const result_additions& add) {
  // The cells first, so that a wide one widens its column, not the next.
  std::vector<std::string> titles = {"layer", "resistivity (68% interval)", "thickness (68% interval)",
                                     "depth to top (68% interval)", "S = h/rho (68% interval)",
                                     "T = h*rho (68% interval)"};
  // One starting width per title, only ever enlarged below. The last is 0 because nothing follows
  // that column, and its padding is trimmed.
  std::vector<std::size_t> widths = {7, 29, 29, 29, 30, 0};
  const bool extra = !add.column_title.empty();
  // Titles and widths are indexed together, so both grow at the same place, index 2, just after
  // the resistivity. This has to come before the titles are copied into rows.
  if (extra) titles.insert(titles.begin() + 2, add.column_title), widths.insert(widths.begin() + 2, 29);
  std::vector<std::vector<std::string>> rows = {titles};
  bool ranges = false;
  for (std::size_t k = 0; k < r.layers.size(); ++k) {
    const auto& l = r.layers[k];
    const bool base = k + 1 == r.layers.size();
    // Besides making the text, this records in ranges whether a range was shown, and the legend
    // after the table depends on that. Depth, S and T pass no limits, so their intervals print
    // unmarked.
    const auto cell = [&](double v, interval i, quantity q, interval limits = {0, 0}) {
      const verdict w = verdict_of(r, k, q);
      ranges = ranges || w == verdict::range;
      return judged(v, i, limits, w, range_of(r, k, q));
    };
    // The last layer has no bottom, hence "-" for its thickness, and the first layer's top is the
    // surface, hence a plain "0". A single layer is both: "1*", its resistivity, "-", "0".
    std::vector<std::string> row = {std::to_string(k + 1) + (base ? "*" : ""),
                                    cell(l.rho, l.rho_i, quantity::resistivity, l.rho_limits),
                                    base ? "-" : cell(l.thk, l.thk_i, quantity::thickness, l.thk_limits),
                                    k == 0 ? "0" : cell(l.depth, l.depth_i, quantity::depth)};
    if (!base) {
      row.push_back(cell(l.s, l.s_i, quantity::conductance));
      row.push_back(cell(l.t, l.t_i, quantity::transverse_resistance));
    }
    // The same index 2 as in the titles. A column shorter than the layers is filled up with "-".
    if (extra) row.insert(row.begin() + 2, k < add.column.size() ? add.column[k] : "-");
    rows.push_back(std::move(row));
  }
  // A row's last cell is not measured, since nothing stands to its right; for the basement that is
  // its depth, as it has no S or T. The added 1 keeps a blank: a cell of 34 characters makes its
  // column 35 wide.
  for (const auto& row : rows)
    for (std::size_t c = 0; c + 1 < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size() + 1);
  std::string s;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) line += pad(row[c], widths[c]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    s += line + "\n";
  }
  s += "(* the basement)\n";
  if (r.intervals_scaled)
    s += "(the misfit shows errors " + g4(r.noise_scale) +
         " times the stated ones: every interval" + (r.equivalence_dchi2 > 0 ? " and range" : "") +
         " takes the errors that much larger)\n";
  if (ranges)
    s += "(equiv.: the range over the equivalent models, chi2 within " + g4(r.equivalence_dchi2) +
         " of the best, in place of the 68% interval (of a depth, S or T: the bounds of its parts' ranges);"
         " limit: the range reaches the parameter's limit)\n";
  // What the data do not determine, said in words, with what they do.
  for (std::size_t k = 0; k < r.layers.size(); ++k) {
    const auto& l = r.layers[k];
    const bool base = k + 1 == r.layers.size();
    // Only not_resolved counts as open; a fixed value, one at its limit or one with a range is
    // already explained by its cell.
    const bool rho_open = verdict_of(r, k, quantity::resistivity) == verdict::not_resolved;
    const bool thk_open = !base && verdict_of(r, k, quantity::thickness) == verdict::not_resolved;
    if (!rho_open && !thk_open) continue;
    std::string line = "layer " + std::to_string(k + 1) + ": " +
                       (rho_open && thk_open ? "resistivity and thickness" : rho_open ? "resistivity" : "thickness") +
                       " not resolved";
    // A layer's S or T can be known where its parts are not: 10 m at 5 ohm-m and 20 m at 10 ohm-m
    // both give S = 2. S is tried first, and T is named only if S is not resolved.
    if (!base && verdict_of(r, k, quantity::conductance) == verdict::resolved)
      line += "; resolved: S = h/rho " + with_interval(l.s, l.s_i);
    else if (!base && verdict_of(r, k, quantity::transverse_resistance) == verdict::resolved)
      line += "; resolved: T = h*rho " + with_interval(l.t, l.t_i);
    s += line + "\n";
  }
  if (!r.at_limit.empty()) {
    s += "at a limit (the value is the limit's, not a fit; --bound moves it):";
    for (const auto& n : r.at_limit) s += " " + n;
    s += "\n";
  }
  for (const auto& n : r.notes) s += "note: " + n + "\n";
  if (r.equivalence_dchi2 > 0) {
    s += "\nequivalent models (chi2 within " + g4(r.equivalence_dchi2) + " of the best), each parameter's range:\n";
    const auto& c = r.equivalence_sampled;
    for (const auto& e : r.equivalence) {
      std::string line = pad(e.name, 7) + pad(g4(e.value), 12) + (e.open_low ? "to the limit " : "") + g4(e.range.low) +
                         " .. " + g4(e.range.high) + (e.open_high ? " (to the limit)" : "");
      // The sampler's range starts at column 42, or one blank after a longer line; a parameter
      // without one shows "none".
      if (c.run) line = pad(line, 42) + (e.sampled ? g4(e.sampled->low) + " .. " + g4(e.sampled->high) : "none");
      s += line + "\n";
    }
    if (c.run) {
      s += "(the last column: the same ranges over the " + std::to_string(c.models) +
           " models of a sampler's ensemble within the threshold, an inner check of the first";
      s += c.deeper ? "; the sampler found chi2 " + g4(c.best_chi2) + ", below the fit's: another minimum lies deeper)\n"
                    : ")\n";
    } else {
      s += "(not checked by the sampler: " + c.reason + ")\n";
    }
  }
  s += "\n";
  if (r.general) s += std::string("array ") + array_name(r.array) + ", by the general model\n";
  if (!r.shifts.empty()) {
    s += "segment  MN/2        readings  static shift (68% interval)\n";
    for (std::size_t k = 0; k < r.shifts.size(); ++k) {
      const auto& x = r.shifts[k];
      // Segments count from 1 and the first shift is printed as segment 2, hence k + 2. A shift
      // has no equivalence range, so shift_verdict must not answer range here: judged would read
      // the empty optional.
      s += pad(std::to_string(k + 2), 9) + pad(g4(x.mn2), 12) + pad(std::to_string(x.readings), 10) +
           judged(x.factor, x.factor_i, x.factor_limits, shift_verdict(r, k), std::nullopt) + "\n";
    }
    s += "(the reference segment, the shortest MN/2 unless chosen, and segments of fewer than 3 readings carry no shift)\n\n";
  }
  // With no readings the ratio is printed as 0 instead of dividing by zero.
  s += "chi2/N " + g4(r.n ? r.chi2 / static_cast<double>(r.n) : 0) + " (chi2 " + g4(r.chi2) + ", N " +
       std::to_string(r.n) + "), RMS misfit " + g4(r.rms_percent) + "%\n";
  // Inserted as it stands, so a text given here must end its own line, or the iterations would run
  // on after it.
  s += add.after_misfit;
  s += counted(r.iterations, "iteration") + " of the best of " + counted(r.starts, "start") + "; " +
       (r.converged ? "converged: " : "not converged: ") + r.reason + "\n";
  s += "depth of investigation: likely " + g4(r.doi.likely) + ", possible " + g4(r.doi.possible) +
       " (below them the data tell little, then nothing, of the model)\n";
  if (r.lambda > 0) {
    // Errors larger by a factor lower chi2 by its square, so a noise scale of 1.5 moves the target
    // for chi2/N from 1 to 2.25.
    const double scale2 = r.noise_scale * r.noise_scale;
    // The order of the tests matters: a missed target is reported first, whatever the scale. With
    // N = 20 and scale 1.5 the target is 45, so chi2 = 50 gives the first text and 40 the second;
    // the third is for a target met without enlarged errors.
    s += "roughness weight " + g4(r.lambda) +
         (r.chi2 > scale2 * static_cast<double>(r.n)
              ? std::string(" (the smoothest model within 5% of the least misfit reached)\n")
          : scale2 > 1 ? " (the smoothest model with chi2/N <= " + g4(scale2) + ", the noise scale " +
                             g4(r.noise_scale) + " the layered fits estimate, squared)\n"
                       : std::string(" (the smoothest model with chi2/N <= 1)\n"));
  }
  if (!r.candidates.empty()) {
    s += "\nlayers  chi2        BIC\n";
    for (const auto& c : r.candidates) {
      std::string line = pad(std::to_string(c.layers) + (c.layers == static_cast<int>(r.layers.size()) ? "*" : ""), 8);
      line += c.fitted ? pad(g4(c.chi2), 12) + g4(c.bic) : std::string("too few readings or constraints exclude it");
      s += line + "\n";
    }
    // Starting at infinity lets the first fitted count set the least. The two can be compared
    // exactly afterwards, as both are copies of the candidates' own values: with BIC 31, 24 and 26
    // for 1 to 3 layers and 3 chosen, 26 is not 24, and the second text is printed.
    double least = std::numeric_limits<double>::infinity(), chosen = least;
    for (const auto& c : r.candidates)
      if (c.fitted) {
        least = std::min(least, c.bic);
        if (c.layers == static_cast<int>(r.layers.size())) chosen = c.bic;
      }
    s += chosen == least ? "(* chosen: the least BIC)\n" : "(* chosen: not the least BIC, see the note above)\n";
    if (r.noise_scale > 1)
      s += "The misfit exceeds the stated errors: BIC took them " + g4(r.noise_scale) +
           " times larger, so that the understatement adds no layers.\n";
  }
  return s;
}

}  // namespace vescurve
