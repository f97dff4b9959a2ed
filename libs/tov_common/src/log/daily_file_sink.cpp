#include "log/daily_file_sink.h"

#include <algorithm>
#include <ctime>
#include <regex>
#include <system_error>
#include <vector>

#include <fmt/format.h>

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
  const std::tm local = local_time(time);
  return (local.tm_year + 1900L) * 1000L + local.tm_yday;
}

std::string timestamp(std::chrono::system_clock::time_point time) {
  const std::tm local = local_time(time);
  char text[32];
  const auto length = std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
  return std::string(text, length);
}

bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

std::shared_ptr<DailyFileSink> DailyFileSink::open(const std::filesystem::path& dir,
                                                   const std::string& base_name, std::size_t keep,
                                                   const Clock& clock) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return nullptr;
  std::shared_ptr<DailyFileSink> sink(new DailyFileSink(dir, base_name, keep));
  const auto now = clock();
  if (path_exists(sink->current_path())) sink->rotate(now);
  if (!sink->file_ && !sink->start_file(now)) return nullptr;
  return sink;
}

DailyFileSink::DailyFileSink(std::filesystem::path dir, std::string base_name, std::size_t keep)
    : dir_(std::move(dir)), base_name_(std::move(base_name)), keep_(keep) {}

DailyFileSink::~DailyFileSink() {
  if (file_) std::fclose(file_);
}

std::filesystem::path DailyFileSink::current_path() const {
  return dir_ / (base_name_ + "_rCURRENT.log");
}

bool DailyFileSink::start_file(std::chrono::system_clock::time_point now) {
  file_ = std::fopen(current_path().c_str(), "ae");
  start_day_ = local_day(now);
  return file_ != nullptr;
}

void DailyFileSink::rotate(std::chrono::system_clock::time_point now) {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  const std::string stem = base_name_ + "_r" + timestamp(now);
  auto target = dir_ / (stem + ".log");
  for (int restart = 1; path_exists(target); ++restart) {
    target = dir_ / fmt::format("{}.restart-{:04}.log", stem, restart);
  }
  std::error_code error;
  std::filesystem::rename(current_path(), target, error);
  remove_old_files();
  start_file(now);
}

void DailyFileSink::remove_old_files() const {
  const std::regex rotated_name(
      R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}(\.restart-\d+)?\.log)");
  const std::string prefix = base_name_ + "_r";
  std::vector<std::filesystem::path> rotated;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dir_, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(prefix) && std::regex_match(name.substr(prefix.size()), rotated_name)) {
      rotated.push_back(it->path());
    }
  }
  if (rotated.size() <= keep_) return;
  std::sort(rotated.begin(), rotated.end(), std::greater<>());
  for (auto it = rotated.begin() + static_cast<std::ptrdiff_t>(keep_); it != rotated.end(); ++it) {
    std::filesystem::remove(*it, error);
  }
}

void DailyFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  if (local_day(msg.time) > start_day_) rotate(msg.time);
  if (!file_ && !start_file(msg.time)) return;
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

void DailyFileSink::flush_() {
  if (file_) std::fflush(file_);
}

}  // namespace tov_common::log
