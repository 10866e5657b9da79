// The command line of vescurve-forward and its file of electrodes, read into
// records; nothing is printed here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vescurve/arrays.h"
#include "vescurve/error.h"

namespace vescurve {

struct forward_command {
  bool help = false;
  bool version = false;                   // --version
  std::vector<double> rho, thk;           // checked by validate_earth
  std::string electrodes_file;            // or:
  std::optional<array_kind> array;
  std::vector<placement> at;              // each checked by validate
  bool second_column = false;             // the readings' lines show MN/2 or n
  // Induced polarisation in frequency: each layer's Pelton m (a fraction
  // in [0, 1)), tau (s) and c, at one frequency (Hz); checked by
  // validate_pelton.  Empty m: none asked for.
  struct pelton_options {
    std::vector<double> m, tau, c;
    double frequency = 0;
    bool given = false;  // any of the four options
    bool have_frequency = false;
  } pelton;

  // --chargeability: each layer's intrinsic chargeability as a fraction
  // (given in mV/V), checked by validate_chargeability; empty: none, and no
  // column of apparent chargeability.
  std::vector<double> chargeability;
};

// The failure's what is the line to print after "vescurve-forward: ".
expected<forward_command> parse_forward_command(const std::vector<std::string>& args);

// A file of electrodes: xA xB xM xN a line (inf for a remote B or N), '#'
// comments.  A failure's line is the file's line; its what has no file name.
expected<std::vector<electrodes>> parse_electrodes(std::string_view text);

extern const char* const forward_usage;

}  // namespace vescurve
