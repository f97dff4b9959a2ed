#include "log/file_lock.h"

#include <fcntl.h>

#include <cerrno>

namespace tov_common::log {
namespace {

#ifdef F_OFD_SETLK
constexpr int kTryLock = F_OFD_SETLK;
constexpr int kWaitLock = F_OFD_SETLKW;
#else
constexpr int kTryLock = F_SETLK;
constexpr int kWaitLock = F_SETLKW;
#endif

bool set_lock(int fd, short type, int command) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  int rc = 0;
  do {
    rc = ::fcntl(fd, command, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace

bool lock_shared(int fd) { return set_lock(fd, F_RDLCK, kWaitLock); }

bool try_lock_exclusive(int fd) { return set_lock(fd, F_WRLCK, kTryLock); }

}  // namespace tov_common::log
