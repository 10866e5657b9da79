// The arrays the general model's accuracy is measured for, each at a spacing
// parameter s: what the array tests check and tools/accuracy publishes.
#pragma once

#include "vescurve/arrays.h"

struct named_array {
  const char* name;
  vescurve::electrodes (*at)(double s);
};

inline constexpr named_array measured_arrays[] = {
    {"Schlumberger, MN/2 = AB/2 / 50", [](double s) { return vescurve::schlumberger(s, s / 50); }},
    {"Schlumberger, MN/2 = AB/2 / 3", [](double s) { return vescurve::schlumberger(s, s / 3); }},
    {"Wenner", [](double s) { return vescurve::wenner(s); }},
    {"dipole-dipole, n = 1", [](double s) { return vescurve::dipole_dipole(s, 1); }},
    {"dipole-dipole, n = 4", [](double s) { return vescurve::dipole_dipole(s, 4); }},
    {"pole-dipole, n = 2", [](double s) { return vescurve::pole_dipole(s, 2); }},
    {"pole-pole", [](double s) { return vescurve::pole_pole(s); }},
};
