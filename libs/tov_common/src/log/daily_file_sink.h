#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>

namespace tov_common::log {

// Writes records to <dir>/<base>_rCURRENT.log, each one before the call returns. At the first
// record of a later local calendar day the file is renamed to <base>_r<%Y-%m-%d_%H-%M-%S>.log
// (".restart-NNNN" after the time when that name exists) and a fresh current file starts;
// only the newest `keep` rotated files remain.
class DailyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // Creates the directory when missing and rotates away a current file an earlier run left;
  // null when the directory or the file cannot be created.
  static std::shared_ptr<DailyFileSink> open(const std::filesystem::path& dir,
                                             const std::string& base_name, std::size_t keep,
                                             const Clock& clock);
  ~DailyFileSink() override;

  DailyFileSink(const DailyFileSink&) = delete;
  DailyFileSink& operator=(const DailyFileSink&) = delete;

  std::filesystem::path current_path() const;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

 private:
  DailyFileSink(std::filesystem::path dir, std::string base_name, std::size_t keep);

  bool start_file(std::chrono::system_clock::time_point now);
  void rotate(std::chrono::system_clock::time_point now);
  void remove_old_files() const;

  std::filesystem::path dir_;
  std::string base_name_;
  std::size_t keep_;
  std::FILE* file_ = nullptr;
  long start_day_ = 0;
};

}  // namespace tov_common::log
