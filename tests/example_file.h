// An example file of the repository (examples/), read whole as bytes.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string example(const char* name) {
  std::ifstream f(std::string(VESCURVE_EXAMPLES) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
