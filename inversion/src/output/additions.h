// What a product that extends the layered result adds to its JSON and its
// report: members of each layer and of the result, and a column of the
// layer table.  Empty additions give the result's own bytes.
#pragma once

#include <string>
#include <vector>

#include "vescurve/inversion.h"
#include "vescurve/profile.h"

namespace vescurve {

struct result_additions {
  std::vector<std::string> layer_members;  // JSON: each layer's, after its depth ("\"name\": value, ...")
  std::string after_chi2;                  // JSON: after "chi2" (", \"name\": value ...")
  std::string column_title;                // the report: a column after the resistivity's
  std::vector<std::string> column;         // its cell of each layer
  std::string after_misfit;                // the report: lines after the misfit's
};

// Each layer's chargeability (a fraction, shown in mV/V) and its 68%
// interval, as a JSON member of the layer and a cell of the report's
// column (joint_formats.cpp).
void add_chargeabilities(result_additions& add, const std::vector<double>& m, const std::vector<interval>& m_i);

std::string to_json(const inversion_result& r, const result_additions& add);
std::string human_report(const inversion_result& r, const result_additions& add);

// A profile's JSON with each station's additions (stations[s], or none
// where stations is empty) and members after the profile's chi2; its CSV
// with columns after chi2, named by header (",m,..") and filled with
// cells[s][k] of station s and layer k (",12,..").
std::string to_json(const profile_result& r, const std::vector<result_additions>& stations, const std::string& after_chi2);
std::string profile_csv(const profile_result& r, const std::string& header, const std::vector<std::vector<std::string>>& cells);

}  // namespace vescurve
