/*
 * Appends log records to a current file that several processes may share, and renames it to a
 * timestamped name when a record falls on a later local day. Writers hold a shared lock; renaming
 * needs the exclusive one, so it waits until no one else writes. A process that cannot get the
 * shared lock writes to a file of its own and merges that back once the lock is free. Rotated
 * files beyond the newest keep_ are deleted, and notices gathered on the way are written ahead of
 * the next record.
 */
#include "log/daily_file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <regex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "config/folder_entries.h"
#include "log/file_lock.h"
#include "log/owned_file.h"

namespace tov_common::log {
namespace {

std::tm local_time(std::chrono::system_clock::time_point time) {
  const std::time_t whole =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
  std::tm local{};
  localtime_r(&whole, &local);
  return local;
}

// A number that grows with the local calendar day.
long local_day(std::chrono::system_clock::time_point time) {
  // 2024-12-31 gives 2024365 and 2025-01-01 gives 2025000: the order holds across years, but
  // differences are not day counts.
  const std::tm local = local_time(time);
  return (local.tm_year + 1900L) * 1000L + local.tm_yday;
}

std::string timestamp(std::chrono::system_clock::time_point time) {
  const std::tm local = local_time(time);
  char text[32];
  const auto length = std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
  return std::string(text, length);
}

bool entry_exists(int dir_fd, const std::string& name) {
  struct stat status {};
  // Without following links, a dangling link counts as existing too, so its name is not chosen as
  // a rename target.
  return ::fstatat(dir_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether the name still names the open file (no rename came between opening and locking).
bool names_file(int dir_fd, const std::string& name, int fd) {
  struct stat named {};
  struct stat opened {};
  return ::fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

bool is_empty_file(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && status.st_size == 0;
}

// Goes on after short writes and interrupted calls; any other error ends the attempt without
// telling the caller.
void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t count = ::write(fd, data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    data += count;
    size -= static_cast<std::size_t>(count);
  }
}

// Deletes a rotated file unless a live process still writes it; what is no regular file (a
// FIFO, which would block a plain open, or a link) is no one's log and goes too.
void remove_unless_held(int dir_fd, const std::string& name) {
  const int fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  struct stat status {};
  const bool log_file = fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (!log_file || try_lock_exclusive(fd)) ::unlinkat(dir_fd, name.c_str(), 0);
  if (fd >= 0) ::close(fd);
}

// Appends the whole content of the file `from` to `to`.
void append_file(int from, int to) {
  char buffer[65536];
  for (off_t offset = 0;;) {
    // The explicit offset starts the copy at byte 0, wherever earlier writes left the descriptor's
    // position.
    const ssize_t count = ::pread(from, buffer, sizeof buffer, offset);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    write_all(to, buffer, static_cast<std::size_t>(count));
    offset += count;
  }
}

// Openings of the current file that a concurrent rotation may make stale before giving up.
constexpr int kOpenAttempts = 16;
// The longest wait for another process's lock on the current file.
constexpr auto kLockWait = std::chrono::seconds(1);
// How often a held current file is tried again.
constexpr auto kTakeRetry = std::chrono::milliseconds(200);

}  // namespace

std::shared_ptr<DailyFileSink> DailyFileSink::open(lib::UniqueFd dir_fd, std::filesystem::path dir,
                                                   const std::string& base_name, std::size_t keep,
                                                   const Clock& clock) {
  if (!dir_fd.valid()) return nullptr;
  std::shared_ptr<DailyFileSink> sink(
      new DailyFileSink(std::move(dir_fd), std::move(dir), base_name, keep));
  // Only this first opening moves a leftover aside, so a non-empty file from an earlier run is
  // rotated even on the same day. The clock serves just here; later times come from the records.
  if (!sink->start_file(clock(), true)) return nullptr;
  return sink;
}

DailyFileSink::DailyFileSink(lib::UniqueFd dir_fd, std::filesystem::path dir,
                             std::string base_name, std::size_t keep)
    : dir_fd_(std::move(dir_fd)),
      dir_(std::move(dir)),
      base_name_(std::move(base_name)),
      keep_(keep) {}

DailyFileSink::~DailyFileSink() { close_file(); }

std::string DailyFileSink::current_name() const { return base_name_ + "_rCURRENT.log"; }

std::filesystem::path DailyFileSink::current_path() const { return dir_ / current_name(); }

std::filesystem::path DailyFileSink::own_path() const {
  return own_name_.empty() ? std::filesystem::path() : dir_ / own_name_;
}

std::vector<std::string> DailyFileSink::take_notices() {
  std::lock_guard guard(mutex_);
  return std::exchange(notices_, {});
}

// Resetting both descriptors to -1 makes a second call harmless, as when the destructor follows a
// rotation whose reopening failed.
void DailyFileSink::close_file() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (held_fd_ >= 0) ::close(held_fd_);
  held_fd_ = -1;
}

// Opens the current file and settles how to use it: shared, after moving a leftover aside, or
// beside another process's lock. On failure fd_ stays -1, and sink_it_ tries again with the next
// record.
bool DailyFileSink::start_file(std::chrono::system_clock::time_point now, bool move_leftover) {
  const std::string name = current_name();
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    const int fd = open_own_file(dir_fd_.get(), name, dir_, notices_);
    if (fd < 0) return false;
    const SharedLock lock = lock_shared(fd, kLockWait);
    if (lock == SharedLock::held_elsewhere) {
      start_day_ = local_day(now);
      return write_beside_held_file(fd);
    }
    // Where the lock is neither taken nor held elsewhere, the file is used as it is, since the
    // steps below rely on a lock.
    const bool locked = lock == SharedLock::taken;
    // Another process may have renamed the file before the lock was had; writing on would add to a
    // rotated file.
    if (locked && !names_file(dir_fd_.get(), name, fd)) {
      ::close(fd);
      continue;
    }
    if (locked && move_leftover && !is_empty_file(fd) && try_lock_exclusive(fd)) {
      move_current_aside(now);
      ::close(fd);
      remove_old_files();
      // Limits the move to one pass: should the rename fail, the next pass appends to the same
      // file instead of looping.
      move_leftover = false;
      continue;
    }
    fd_ = fd;
    start_day_ = local_day(now);
    return true;
  }
  return false;
}

// Takes ownership of held_fd: closed on failure, otherwise kept in held_fd_ for take_held_file to
// lock later.
bool DailyFileSink::write_beside_held_file(int held_fd) {
  own_name_ = fmt::format("{}_rCURRENT.{}.log", base_name_, ::getpid());
  const int fd = open_own_file(dir_fd_.get(), own_name_, dir_, notices_);
  if (fd < 0) {
    ::close(held_fd);
    own_name_.clear();
    return false;
  }
  notices_.push_back(fmt::format(
      "The current log file {} is held by another process; writing to {} until it is free",
      current_path().native(), own_path().native()));
  fd_ = fd;
  held_fd_ = held_fd;
  return true;
}

void DailyFileSink::take_held_file(std::chrono::system_clock::time_point now) {
  if (now < next_take_attempt_) return;
  next_take_attempt_ = now + kTakeRetry;
  // A zero wait, tried at most every 200 ms, keeps logging from stalling while the other process
  // holds on.
  if (lock_shared(held_fd_, std::chrono::milliseconds(0)) != SharedLock::taken) return;
  if (!names_file(dir_fd_.get(), current_name(), held_fd_)) {
    // Rotated meanwhile: try the new current file next time.
    ::close(held_fd_);
    held_fd_ = open_own_file(dir_fd_.get(), current_name(), dir_, notices_);
    return;
  }
  // The own records are copied before their file is unlinked, and ahead of the record now being
  // written, which keeps this process's lines in order. start_day_ is left alone, so if midnight
  // passed while waiting, sink_it_ can rotate right after this.
  append_file(fd_, held_fd_);
  ::close(fd_);
  ::unlinkat(dir_fd_.get(), own_name_.c_str(), 0);
  own_name_.clear();
  fd_ = std::exchange(held_fd_, -1);
}

// Callers hold the exclusive lock. With base name app, a second move within the same second finds
// app_r2025-03-01_00-00-05.log taken and uses app_r2025-03-01_00-00-05.restart-0001.log.
void DailyFileSink::move_current_aside(std::chrono::system_clock::time_point now) const {
  const std::string stem = base_name_ + "_r" + timestamp(now);
  std::string target = stem + ".log";
  for (int restart = 1; entry_exists(dir_fd_.get(), target); ++restart) {
    target = fmt::format("{}.restart-{:04}.log", stem, restart);
  }
  ::renameat(dir_fd_.get(), current_name().c_str(), dir_fd_.get(), target.c_str());
}

void DailyFileSink::rotate(std::chrono::system_clock::time_point now) {
  // The rename comes first, while the lock is still held, so no other process can start writing in
  // between. Closing precedes the cleanup because with keep_ 0 the file just renamed is itself to
  // be deleted, and an open locked descriptor would count as a writer.
  move_current_aside(now);
  close_file();
  remove_old_files();
  start_file(now, false);
}

void DailyFileSink::remove_old_files() const {
  const std::regex rotated_name(
      R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}(\.restart-\d+)?\.log)");
  const std::string prefix = base_name_ + "_r";
  std::vector<std::string> rotated;
  for (auto& name : config::folder_entries(dir_fd_.get())) {
    // The _rCURRENT names do not match the pattern, so files being written under them are never
    // candidates.
    if (name.starts_with(prefix) && std::regex_match(name.substr(prefix.size()), rotated_name)) {
      rotated.push_back(std::move(name));
    }
  }
  if (rotated.size() <= keep_) return;
  // Timestamps sort as text, so descending order puts the newest first; a .restart- name sorts
  // after the plain .log of the same second, as it should. With keep_ 2 and three files, the
  // oldest goes.
  std::sort(rotated.begin(), rotated.end(), std::greater<>());
  for (auto it = rotated.begin() + static_cast<std::ptrdiff_t>(keep_); it != rotated.end(); ++it) {
    remove_unless_held(dir_fd_.get(), *it);
  }
}

void DailyFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  // Must precede the rotation check, which is skipped as long as held_fd_ is set.
  if (held_fd_ >= 0) take_held_file(msg.time);
  // Another process writing the file keeps it from rotating until it is gone.
  if (fd_ >= 0 && held_fd_ < 0 && local_day(msg.time) > start_day_ && try_lock_exclusive(fd_)) {
    rotate(msg.time);
  }
  if (fd_ < 0 && !start_file(msg.time, false)) return;
  // Notices and record share one buffer, so they go out together.
  spdlog::memory_buf_t line;
  // What a later opening (at rotation) has to tell comes before the record.
  for (const auto& notice : std::exchange(notices_, {})) {
    const spdlog::details::log_msg notice_msg(msg.time, spdlog::source_loc{__FILE__, __LINE__, ""},
                                              msg.logger_name, spdlog::level::warn, notice);
    formatter_->format(notice_msg, line);
  }
  formatter_->format(msg, line);
  write_all(fd_, line.data(), line.size());
}

// Nothing to do: each record has already been passed to write.
void DailyFileSink::flush_() {}

}  // namespace tov_common::log
