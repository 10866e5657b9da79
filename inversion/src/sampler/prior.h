// The sampler's prior, as the moves' acceptance and the chains' first states
// take it.  A model of k layers has
//   P(k) proportional to r^(k - 1), k = 1 .. max_layers (r: layer_ratio),
//   its k - 1 interfaces' ln z uniform over [lo_z, hi_z] where neighbouring
//     ones are at least min_gap apart (a layer at least a share of its top's
//     depth thick), nowhere else: the density m! / (L - (m - 1) g)^m for m
//     interfaces over a range L with the gap g,
//   the top layer's ln rho uniform over [lo_rho, hi_rho] (width W), and each
//     layer's below it its upper neighbour's plus a normal step of jump_sd,
//     folded back into the range at its ends: a walk whose every layer is
//     alone uniform over the range, since the folded step is symmetric.
// Each part is a density of its own (the folded step integrates to one), so
// the layer count's prior is P(k) itself.  With jump_sd 0 the layers'
// resistivities are independent, each uniform; with min_gap 0 the interfaces
// are uniform and ordered.
#pragma once

#include <cstddef>
#include <vector>

#include "sampler/chains.h"

namespace vescurve::stages {

struct generator;

// ln of the density of the layer below, ln rho b, given the one above, a:
// the folded normal step, or 1 / W with no jump prior.
double log_jump(const sampling& s, double a, double b);

// A value folded into [lo_rho, hi_rho] at its ends, as the step is.
double fold(const sampling& s, double v);

// Whether two neighbouring interfaces' ln z are far enough apart.
inline bool apart(const sampling& s, double upper, double lower) { return lower - upper > s.min_gap; }

// ln of the interfaces' prior ratio from m to m + 1 of them times the ratio
// of the proposals that pass between (death's 1 / (m + 1) over birth's
// 1 / L): ln L + m ln(L - (m - 1) g) - (m + 1) ln(L - m g).  Zero without a gap.
double log_interfaces_birth(const sampling& s, std::size_t m);

// Whether m interfaces fit the depth range at the least gap.
bool interfaces_fit(const sampling& s, std::size_t m);

// A model drawn from the prior, independently: ln z of its interfaces and
// ln rho of its layers.
void draw_prior(const sampling& s, generator& g, std::vector<double>& u, std::vector<double>& lr);

}  // namespace vescurve::stages
