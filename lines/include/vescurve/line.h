// Multi-electrode lines as instruments and exchange formats write them: one
// record for every format (the electrodes, the readings by index into them,
// the file's own metadata), the readers that fill it from a file's bytes,
// and the writers that give it back as Res2DInv, the unified data format or
// JSON.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vescurve/error.h"

namespace vescurve {

// An electrode's place in metres: x along the line, y across it, z the
// elevation (0 where the file gives none).
struct point {
  double x = 0, y = 0, z = 0;
};

// The unit of a line's IP values.
enum class ip_unit { none, mv_per_v, ms, mrad };
const char* ip_unit_name(ip_unit u);  // "mV/V", "ms", "mrad"; "" for none

// One reading: A and M index the line's electrodes; B and N too, or are
// none where the electrode is remote.
struct line_reading {
  std::size_t a = 0;
  std::optional<std::size_t> b;
  std::size_t m = 0;
  std::optional<std::size_t> n;
  std::optional<double> resistance;  // R = V/I in ohm, where the file gives it
  double rhoa = 0;                   // apparent resistivity, ohm m: as printed, else K R; NaN: none (a void reading)
  std::optional<double> ip;          // in the line's ip unit
  std::optional<double> error;       // relative (0.02 for 2 %)
  std::size_t line = 0;              // the reading's line in the file, from 1
};

// What the file says of itself.
struct line_metadata {
  std::string format;        // the reader's name: "res2dinv", "bert", ...
  std::string title;         // UTF-8 (Latin-1 bytes converted)
  double spacing = 0;        // the unit electrode spacing in m; 0: the file gives none
  std::string array;         // "wenner", "dipole-dipole", "general", ...; empty: not said
  std::string units = "m";   // the unit of lengths in the file
  ip_unit ip = ip_unit::none;
  // A remote electrode's place where the file gives it (Res2DInv's remote
  // block); the readings still name the electrode none.
  std::optional<point> remote_b, remote_n;
  // The file numbers its electrodes without places (OhmPi, PRIME):
  // electrode k stands at x = (k - 1) spacing, 1 m apart as read
  // (spacing_assumed) until space_numbered_electrodes gives the survey's.
  // PRIME's numbers out of the line's order (cable by cable) are put in the
  // order its readings' dipoles chain, the electrodes no reading uses left
  // out; electrode k is then the k-th along the line.
  bool numbered = false, spacing_assumed = false;
};

struct line_data {
  line_metadata meta;
  std::vector<point> electrodes;
  std::vector<line_reading> readings;
};

// ---- Reading -----------------------------------------------------------------

// Every format's name, in the order --format lists them.
const std::vector<std::string_view>& line_format_names();
// "res2dinv, bert, ..."
std::string line_format_list();

// The format a file's bytes show from their first lines, or none.
std::optional<std::string_view> recognise_line_format(std::string_view bytes);

// A line from a file's bytes: format names the reader (one of
// line_format_names), or is empty to recognise the format from the content.
// The bytes may start with a UTF-8 byte-order mark and end their lines in
// CR LF.  A refusal names the line at fault (error.line, from 1; 0 where the
// whole file is at fault); the faces add the file's name.
expected<line_data> read_line(std::string_view bytes, std::string_view format = {});

// A line whose file numbers its electrodes without places, its electrodes
// put spacing m apart (x = (k - 1) spacing for electrode k) and its
// apparent resistivities K R with the new K.  Refused (field "spacing")
// for a line whose file gives places, or a spacing not finite and above 0.
status space_numbered_electrodes(line_data& d, double spacing);

// The geometric factor of a reading, K = 2 pi / (1/AM - 1/BM - 1/AN + 1/BN),
// from the straight-line distances between the electrodes' places (a flat
// surface: no image of the ground's slope), a term left out for a remote
// electrode.  Signed; NaN where an electrode of one pair stands on one of
// the other or where the sum cancels (no potential difference).
double line_geometric_factor(const line_data& d, const line_reading& r);

// ---- Quality control ---------------------------------------------------------

// Why a reading may be set aside: void (no apparent resistivity: the file
// holds no measurement, or its electrodes measure none), negative or zero
// apparent resistivity.
enum class line_fault { void_reading, negative, zero };
inline constexpr line_fault line_faults[] = {line_fault::void_reading, line_fault::negative, line_fault::zero};
const char* line_fault_name(line_fault f);  // "void", "negative", "zero"
std::optional<line_fault> line_fault_of(const line_reading& r);

// The counts by fault, and the reciprocal pairs: two readings whose current
// and potential pairs are exchanged (A B M N and M N A B, either way round
// within a pair).  Over the pairs, the error model |dR| = a + b |R| fitted by
// least squares (R the pair's mean, dR their difference, each reading's R as
// the file gives it or rhoa / K); none with fewer than two pairs of
// different |R|.
struct line_quality {
  std::size_t readings = 0;
  std::size_t faults[std::size(line_faults)] = {};
  std::size_t reciprocal_pairs = 0;
  std::optional<double> model_a, model_b;  // ohm, and relative
};
line_quality quality(const line_data& d);

// The readings with none of the faults named in reasons ("void,negative", or
// "all"): the count removed, or an error (field "drop") naming an unknown
// reason.
expected<std::size_t> drop_readings(line_data& d, std::string_view reasons);

// ---- From a line to soundings ------------------------------------------------

// A line whose electrodes' y are not all one as a line along x: the
// straight line fitted through their x and y (the principal axis), each
// electrode (remote ones too) at x = its distance along it from the first
// (a line along y: x = y), y = 0, z kept; refused where an electrode stands farther off it than half
// the spacing along it (a bent line).  A line along x is returned as it is.
// The stations and the survey and Res2DInv writers take lines so.
expected<line_data> line_along_its_direction(const line_data& d);

// The line's unit electrode spacing: the file's, or else the median gap
// between neighbouring electrodes along x; 0 with fewer than two places.
double line_spacing(const line_data& d);

// A reading's midpoint: the mean x of its electrodes, remote ones left out.
double line_midpoint(const line_data& d, const line_reading& r);

// The line's stations in order of x: a station holds the readings whose
// midpoints lie within half an electrode spacing above the lowest of them;
// it stands at their mean midpoint, at the mean elevation of their electrodes.
struct line_station {
  double x = 0, elevation = 0;
  std::vector<std::size_t> readings;  // indices into the line's readings, in the file's order
};
std::vector<line_station> line_stations(const line_data& d);

// ---- Writing -----------------------------------------------------------------

// Res2DInv's general array (code 11), apparent resistivities, positions as
// x and elevation z: refused (by the reading's line) where a reading has no
// apparent resistivity, or where electrodes stand off the line (y not 0).
expected<std::string> write_res2dinv(const line_data& d);

// The unified data format: the electrode table (x y z) and the readings'
// columns a b m n (1-based, 0 for a remote electrode), rhoa, r and ip where
// every reading has them, and err where any has one (0 for none, which the
// reader takes for none).
expected<std::string> write_bert(const line_data& d);

// The line's stations as the survey file vescurve-invert --profile reads:
// station,x,elevation and each reading in the terms of its named array,
// with err where every reading has one.  Where every reading is of one
// array's family (symmetric about its midpoint: Wenner, Schlumberger,
// Wenner-Schlumberger, written as schlumberger's ab2 and mn2; or
// dipole-dipole, pole-dipole or pole-pole, a and n, or a; a reciprocal,
// current and potential pairs exchanged, as the array it is the reciprocal
// of, which measures the same), array names the family, the --array the
// survey wants.  Otherwise (a line of dipole-dipole and
// Wenner-Schlumberger, say) each reading is written by its electrodes, xa,
// xb, xm and xn along x relative to its station's x, a remote one inf, and
// general is set.  The electrodes stand on a line along x.  A reading
// stands at its station, up to half a spacing from its own midpoint.
// Refused, by the reading's line, for a void reading.  Stations of fewer than
// min_readings readings are left out (an inversion of N layers needs 2N - 1
// at least).
struct survey_text {
  std::string text;
  std::string array;  // "schlumberger", "dipole-dipole", "pole-dipole" or "pole-pole"
  // Readings of more than one family (or of none): each then by its four
  // electrodes (xa, xb, xm, xn relative to the station's x, remote inf), and
  // array empty.
  bool general = false;
  std::size_t stations = 0, left_out = 0;  // stations written, and left out
};
expected<survey_text> write_survey(const line_data& d, std::size_t min_readings = 1);

// {"format": NAME, "electrodes": [[x, y, z], ...], "readings": [{"a": i,
// "b": i|null, "m": i, "n": i|null, "resistance": R|null, "rhoa": value,
// "ip": value|null, "ip_unit": "mV/V"|"ms"|"mrad"|null, "error": e|null},
// ...]}, indices from 0 into "electrodes", a void reading's rhoa null.
std::string line_json(const line_data& d);

}  // namespace vescurve
