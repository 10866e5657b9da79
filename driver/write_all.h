// Writing a whole buffer to a descriptor.
#pragma once

#include <cstddef>

namespace vescurve {

// Writes all of data, through short writes and interruptions; false on
// failure, with errno set (EIO when write(2) took nothing and said nothing).
bool write_all(int fd, const char* data, std::size_t n);

}  // namespace vescurve
