// A file written whole or not at all.
#include "whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vescurve {

// Writes and syncs the temporary file, then renames it; the first error is kept in problem, which
// skips the later steps and leads to the unlink.
std::string write_whole(const std::string& path, std::string_view text) {
  if (path.empty()) return "an empty file name";
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return std::strerror(errno);
  // The permissions a new file gets (mkstemp's are the owner's alone).
  const mode_t mask = umask(0);
  // umask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
  umask(mask);
  std::string problem;
  if (fchmod(fd, 0666 & ~mask) != 0) problem = std::strerror(errno);
  for (std::size_t done = 0; problem.empty() && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) problem = std::strerror(errno);
    else done += static_cast<std::size_t>(n);
  }
  // Done before the rename, so that after a crash path does not name a file whose data never
  // reached the disk.
  if (problem.empty() && fsync(fd) != 0) problem = std::strerror(errno);
  if (close(fd) != 0 && problem.empty()) problem = std::strerror(errno);
  if (problem.empty() && std::rename(temp.c_str(), path.c_str()) != 0) problem = std::strerror(errno);
  if (!problem.empty()) unlink(temp.c_str());
  return problem;
}

}  // namespace vescurve
