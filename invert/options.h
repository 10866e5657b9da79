// The command line of vescurve-invert, parsed into a record.
#pragma once

#include <string>
#include <vector>

#include "vescurve/area.h"
#include "vescurve/inversion.h"
#include "vescurve/phase_fit.h"
#include "vescurve/profile.h"
#include "vescurve/sampler.h"

namespace vescurve {

struct invert_command {
  invert_options o;
  double default_error = vescurve::default_error;
  bool json = false;
  bool average_repeats = false;  // --average-repeats
  std::string units = "m";       // --units m|ft: every length's, for the labels
  std::string curve, plot, data;
  std::vector<std::string> columns;  // --columns, empty: the file's header or the plain order
  bool help = false;
  bool version = false;  // --version
  bool sample = false;       // --sample: the posterior instead of one fit
  sample_options s;          // its options
  std::string ensemble;      // --ensemble FILE: the kept samples as CSV
  bool profile = false;      // --profile SURVEY: data is a survey, inverted as a profile
  bool area = false;         // --area SURVEY: the same, tied over the stations' triangulation
  profile_options p;         // its options
  bool array_given = false;  // --array on the command line, not the default (any mode)
  std::string section, csv, geojson;  // --section FILE.png|svg, --csv FILE, --geojson FILE
  std::string constraints;   // --constraints FILE: constraints at the survey's stations
  // --map rho@Z|depth@K|conductance@K FILE.png|svg, with --area; may repeat.
  struct map_output {
    map_quantity quantity;
    std::string file;
  };
  std::vector<map_output> maps;

  // How a data file's chargeability is read: --ip-error E (mV/V, kept as a
  // fraction) and --ms-per-mv FACTOR.
  chargeability_reading ip;

  // --format NAME: the survey read as this line file's format (one of
  // line_format_names), not recognised from its content; empty to recognise.
  std::string format;

  // --frequency F with --tau and --c (and --phase-error E, mrad): a phase
  // column fitted at F; the file's phases are filled in once it is read.
  bool frequency = false;
  phase_readings phase;
};

struct command_outcome {
  invert_command c;
  std::string error;  // empty when the command line is sound
};

command_outcome parse_command(const std::vector<std::string>& args);

std::string invert_usage();

}  // namespace vescurve
