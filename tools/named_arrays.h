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
    {"dipole-dipole, n = 7", [](double s) { return vescurve::dipole_dipole(s, 7); }},
    {"dipole-dipole, n = 10", [](double s) { return vescurve::dipole_dipole(s, 10); }},
    {"pole-dipole, n = 2", [](double s) { return vescurve::pole_dipole(s, 2); }},
    {"pole-dipole, n = 6", [](double s) { return vescurve::pole_dipole(s, 6); }},
    {"pole-dipole, n = 10", [](double s) { return vescurve::pole_dipole(s, 10); }},
    {"pole-pole", [](double s) { return vescurve::pole_pole(s); }},
};
