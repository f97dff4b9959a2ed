#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "lib/unique_fd.h"

namespace tov_common::log {

// Writes records to <dir>/<base>_rCURRENT.log (mode 0600), each one before the call returns.
// Every file is opened, renamed, listed and removed through the folder's descriptor, never by
// its path, so that the folder checked before stays the one written however its path changes.
// At the first record of a later local calendar day the file is renamed to
// <base>_r<%Y-%m-%d_%H-%M-%S>.log (".restart-NNNN" after the time when that name exists) and a
// fresh current file starts; only the newest `keep` rotated files remain. Several processes may
// write the current file at once: each holds a shared lock on it, and a file is renamed or
// deleted only when no other writer holds it, so no live process loses its file.
// When another process keeps the current file locked for a second, records go to
// <base>_rCURRENT.<pid>.log beside it until the lock can be taken; that file's records are
// then appended to the current file and it is removed.
class DailyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // Writes in the open folder dir_fd, whose path dir only names the files in notices; rotates
  // away a current file an earlier run left (unless another process still writes it, then
  // appends to it). Null when the folder is not open or the file cannot be created.
  static std::shared_ptr<DailyFileSink> open(lib::UniqueFd dir_fd, std::filesystem::path dir,
                                             const std::string& base_name, std::size_t keep,
                                             const Clock& clock);
  ~DailyFileSink() override;

  DailyFileSink(const DailyFileSink&) = delete;
  DailyFileSink& operator=(const DailyFileSink&) = delete;

  std::filesystem::path current_path() const;
  // The file records go to while the current file is held elsewhere, or empty.
  std::filesystem::path own_path() const;

  // What the opening did that the log should tell (a link moved aside, a held current file);
  // each notice is handed out once.
  std::vector<std::string> take_notices();

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

 private:
  DailyFileSink(lib::UniqueFd dir_fd, std::filesystem::path dir, std::string base_name,
                std::size_t keep);
  std::string current_name() const;

  // Opens the current file under a shared lock; with move_leftover, a non-empty file nobody
  // else writes is rotated first. A current file held elsewhere is waited for, and then
  // written beside.
  bool start_file(std::chrono::system_clock::time_point now, bool move_leftover);
  bool write_beside_held_file(int held_fd);
  // Moves to the current file once its lock is free, with the records written beside it.
  void take_held_file(std::chrono::system_clock::time_point now);
  // Renames the current file, which the caller holds exclusively, to its dated name.
  void move_current_aside(std::chrono::system_clock::time_point now) const;
  void rotate(std::chrono::system_clock::time_point now);
  void remove_old_files() const;
  void close_file();

  lib::UniqueFd dir_fd_;
  std::filesystem::path dir_;
  std::string base_name_;
  std::size_t keep_;
  int fd_ = -1;
  long start_day_ = 0;
  int held_fd_ = -1;  // the current file while another process holds it
  std::string own_name_;  // the file written beside a held current file, or empty
  std::chrono::system_clock::time_point next_take_attempt_;
  std::vector<std::string> notices_;
};

}  // namespace tov_common::log
