// What vescurve-invert writes beside the report: the fitted curve and the
// gnuplot script of the picture.
#pragma once

#include <string>
#include <vector>

#include "vescurve/area.h"
#include "vescurve/inversion.h"
#include "vescurve/joint.h"
#include "vescurve/profile.h"
#include "vescurve/sampler.h"

namespace vescurve {

// Half-spacings at the data's own and 20 a decade between its extremes.
std::vector<float> curve_spacings(const std::vector<reading>& data);

// "AB/2 rhoa" a line, each float in its shortest round-trip form.
std::string curve_text(const std::vector<float>& ab2, const std::vector<float>& rhoa);

// The fitted values at each reading: "AB/2 MN/2 rhoa" (the dipole arrays:
// "a n rhoa"; Wenner and pole-pole: "a rhoa"), shortest round-trip doubles.
std::string readings_text(const std::vector<reading>& data, const inversion_result& r);

// The files gnuplot reads for the picture, and its script.  The script holds
// no text of the user's: it is run as `gnuplot -c SCRIPT TITLE PICTURE`, and
// takes the title and the picture's name as its arguments ARG1 and ARG2 (the
// picture is drawn under a name of the caller's, in dir, never the user's).
// dir is the folder of the data files, which the caller made.
struct plot_files {
  std::string data, curve, model, boxes, script;
};
// units: "m" or "ft", for the axes' labels.  Shifted segments are drawn with
// their shifts.
plot_files plot_inputs(const std::vector<reading>& data, const inversion_result& r, bool svg, const std::string& dir,
                       const std::string& units);

// Whether a sounding holds readings by their own electrodes (reading::at),
// which its picture places by their median depth of investigation, not by
// their spacings; and where it places a reading so.
bool placed_sounding(const std::vector<reading>& data);
double plotted_at(array_kind a, const reading& d, bool placed);

// The joint fit's picture: the resistivity's two panels above, and below
// them the apparent chargeability against spacing with the fit's curve, and
// the model's chargeability against depth beside its resistivity's (mV/V,
// the 68% intervals shaded).  The script reads the files of base and these.
struct joint_plot_files {
  plot_files base;
  std::string ma_data, ma_curve, m_model, m_boxes;
};
joint_plot_files joint_plot_inputs(const std::vector<reading>& data, const joint_result& j, bool svg,
                                   const std::string& dir, const std::string& units);

// The posterior's picture: the data with a hundred of the ensemble's curves
// and the best sample's; the density of rho against depth, shaded, with its
// quantiles and the best sample over it; the layer count's probabilities.
struct posterior_plot_files {
  std::string data, curves, density, quantiles, best, counts, script;
};
posterior_plot_files posterior_plot_inputs(const std::vector<reading>& data, const posterior& p, bool svg,
                                           const std::string& dir, const std::string& units);

// The profile's section, under the pseudo-sections of the readings, of the
// fit and of the misfit: each reading at its station, at the median depth
// of investigation of its electrodes (Edwards 1977) below the surface,
// coloured by log10 rhoa (the readings', the fit's) or by the misfit in
// errors; each station's layers as cells coloured by log10 rho, elevation
// against distance, the stations marked at the surface and what lies below
// the depth of investigation shaded.  Stations whose chi2/N stands far
// above the rest's (four times their median, and above 2), where a layered
// earth fails, are marked on every panel.  Station names reach gnuplot as
// data (a labels file), never as program text.  sv is the survey the
// profile inverted, array its readings' array.
struct section_plot_files {
  std::string cells, shade, surface, stations, pseudo, marked, script;
};
section_plot_files section_plot_inputs(const profile_result& r, const survey& sv, array_kind array, bool svg,
                                       const std::string& dir, const std::string& units);

// An area's map: beside each other the quantity interpolated over the
// triangulation (log10 of a resistivity or conductance, a depth as it is)
// and the half-width of its 68% interval in percent, blank outside the
// survey and below the depth of investigation; the triangulation's edges
// faint, the outline, the stations marked (open where the quantity lies
// below the station's own depth of investigation).  No name of the user's
// reaches the script.
struct map_plot_files {
  std::string grid, edges, outline, stations, script;
};
map_plot_files map_plot_inputs(const area_result& r, const area_map& m, bool svg, const std::string& dir,
                               const std::string& units);

}  // namespace vescurve
