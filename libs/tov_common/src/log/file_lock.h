#pragma once
// Advisory whole-file locks that belong to one open file (not to the process), so that two
// openings of a file lock each other out even within one process. Every process writing a log
// file holds a shared lock on it for as long as it writes there; a file may be renamed or
// deleted only under the exclusive lock, which nobody gets while another writer holds it.
// Where the system has no such locks, process locks stand in (the same between processes).
#include <chrono>

namespace tov_common::log {

enum class SharedLock {
  taken,
  held_elsewhere,  // another opening kept the exclusive lock for the whole wait
  unsupported,     // the file system gives no locks
};

// Takes or converts to the shared lock, waiting at most `bound` while another opening holds
// the exclusive one; the file must be open for reading.
SharedLock lock_shared(int fd, std::chrono::milliseconds bound);

// Takes or converts to the exclusive lock when no other opening holds any; never waits, and a
// conversion that fails keeps the shared lock. The file must be open for writing.
bool try_lock_exclusive(int fd);

}  // namespace tov_common::log
