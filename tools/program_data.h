// A data file read as vescurve-invert reads it: its bytes whole, with the
// default error where it gives none, for the array given (--array NAME,
// Schlumberger without it), and the errors' source kept for the sampler.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "vescurve/arrays.h"
#include "vescurve/formats.h"
#include "vescurve/sampler.h"

// Takes a leading "--array NAME" off the arguments; exits on a name no array has.
inline vescurve::array_kind array_argument(int& argc, char**& argv) {
  if (argc < 3 || std::string(argv[1]) != "--array") return vescurve::array_kind::schlumberger;
  const auto a = vescurve::array_named(argv[2]);
  if (!a) std::fprintf(stderr, "--array %s: no such array\n", argv[2]), std::exit(2);
  argc -= 2, argv += 2;
  return *a;
}

inline vescurve::data_file program_data(const char* path, vescurve::array_kind a) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto file = vescurve::parse_data(text.str(), vescurve::default_error, {}, a);
  if (!file) std::fprintf(stderr, "%s: %s\n", path, file.failure().what.c_str()), std::exit(1);
  return std::move(*file);
}

// The sampler's options for that file, as the program sets them.
inline vescurve::sample_options program_options(const vescurve::data_file& f, vescurve::array_kind a) {
  vescurve::sample_options o;
  o.array = a;
  o.errors_given = f.errors;
  return o;
}
