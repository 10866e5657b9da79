// The result file: opened once after the dialogue, written in one step from
// its first byte, cut to what was written, and closed.
#pragma once

#include <cstddef>
#include <string_view>

namespace vescurve {

struct result_file {
  int fd = -1;
  bool read_only = false;  // connected for reading only, by the second attempt
  bool had_data = false;   // the file held data when it was opened
};

// Opens for reading and writing (creating it, 0666 under the umask); failing
// for lack of permission or a read-only file system, for reading only; failing
// again for lack of permission or because it does not exist, for writing only
// (creating it).  Returns 0, or the error number of the last attempt.  A name
// holding a NUL byte names no file: EINVAL, and nothing is created.
int open_result(result_file& f, std::string_view name);

// True when f is the very file that descriptor fd is open on.
bool same_file(const result_file& f, int fd);

// The outcome of writing: ok, the file was opened for reading only, or an
// error number.
struct write_status {
  bool ok;
  bool read_only;
  int error;
};

// Writes data from the first byte, cuts the file after it when it held data,
// and closes it.  Every failure is reported, close(2)'s included.
write_status write_result(result_file& f, const char* data, std::size_t n);

}  // namespace vescurve
