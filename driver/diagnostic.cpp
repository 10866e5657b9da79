/*
 * Joins both parts into one string first, so that the two lines normally reach standard error in
 * one write.
 */
#include "diagnostic.h"

#include <string>

#include "write_all.h"

namespace vescurve {

void diagnose(std::string_view position, std::string_view message) {
  std::string text;
  text.reserve(position.size() + message.size() + 24);
  text.append(position).append("\nRun-time error: ").append(message).append("\n");
  write_all(2, text.data(), text.size());
}

}  // namespace vescurve
