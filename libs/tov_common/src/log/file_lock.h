#pragma once
// Advisory whole-file locks that belong to one open file (not to the process), so that two
// openings of a file lock each other out even within one process. Every process writing a log
// file holds a shared lock on it for as long as it writes there; a file may be renamed or
// deleted only under the exclusive lock, which nobody gets while another writer holds it.
// Where the system has no such locks, process locks stand in (the same between processes).
namespace tov_common::log {

// Takes or converts to the shared lock, waiting while another opening holds the exclusive one;
// the file must be open for reading. False when the file system gives no locks.
bool lock_shared(int fd);

// Takes or converts to the exclusive lock when no other opening holds any; never waits, and a
// conversion that fails keeps the shared lock. The file must be open for writing.
bool try_lock_exclusive(int fd);

}  // namespace tov_common::log
