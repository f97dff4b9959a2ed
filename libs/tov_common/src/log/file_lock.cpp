/*
 * Takes whole-file locks through fcntl without blocking in the kernel: a shared request is tried
 * again at short pauses until its deadline passes, an exclusive one is tried once.
 */
#include "log/file_lock.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace tov_common::log {
namespace {

#ifdef F_OFD_SETLK
constexpr int kTryLock = F_OFD_SETLK;
#else
constexpr int kTryLock = F_SETLK;
#endif

constexpr auto kRetryPause = std::chrono::milliseconds(10);

// 0 when taken, else the errno of the refusal.
int try_lock(int fd, short type) {
  // Zeroed start and length cover the file from its first byte to its end, however far it grows;
  // F_OFD_SETLK also requires l_pid to be 0.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  int rc = 0;
  do {
    rc = ::fcntl(fd, kTryLock, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

bool is_conflict(int error) { return error == EAGAIN || error == EACCES; }

}  // namespace

SharedLock lock_shared(int fd, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const int error = try_lock(fd, F_RDLCK);
    if (error == 0) return SharedLock::taken;
    if (!is_conflict(error)) return SharedLock::unsupported;
    // The clock is read after a refused try, so even a bound of zero makes one attempt.
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return SharedLock::held_elsewhere;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRetryPause,
                                                                               deadline - now));
  }
}

bool try_lock_exclusive(int fd) { return try_lock(fd, F_WRLCK) == 0; }

}  // namespace tov_common::log
