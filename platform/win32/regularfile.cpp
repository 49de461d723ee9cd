/*
 * Opens the path without waiting, keeps the descriptor only if fstat shows a regular file, then
 * clears O_NONBLOCK so reads block as usual.
 */
#include "regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace win32 {

int OpenRegularFileForReading(const char* path) {
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return -1;
  struct stat status {};
  int error = 0;
  if (::fstat(descriptor, &status) != 0)
    error = errno;
  else if (!S_ISREG(status.st_mode))
    error = EINVAL;
  else if (::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  if (!error) return descriptor;
  ::close(descriptor);
  // The close may change errno, so the first failure's code is put back.
  errno = error;
  return -1;
}

}  // namespace win32
