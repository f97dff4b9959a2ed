#include "ipc/pid_file.h"

#include <fcntl.h>
#include <spdlog/fmt/fmt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>

#include "ipc/system_error_text.h"
#include "lib/unique_fd.h"
#include "lib/utf8.h"

namespace libkestrio::ipc {

using tov_common::lib::UniqueFd;
namespace {

std::string_view trim(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<IpcError> write_all(int fd, const std::string& text, const std::string& path) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = write(fd, text.data() + written, text.size() - written);
    if (count < 0) {
      return IpcError{fmt::format("failed to write pid file '{}': {}", path, system_error_text())};
    }
    if (count == 0) {
      return IpcError{fmt::format("failed to write pid file '{}': write returned 0 bytes", path)};
    }
    written += static_cast<std::size_t>(count);
  }
  return std::nullopt;
}

}  // namespace

std::optional<pid_t> read_pid_file(int dir_fd, const std::string& entry) {
  if (entry.find('\0') != std::string::npos) return std::nullopt;
  UniqueFd fd(openat(dir_fd, entry.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!fd.valid() || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::array<char, 64> buffer{};
  const ssize_t count = read(fd.get(), buffer.data(), buffer.size());
  if (count < 1) return std::nullopt;
  const std::string text = tov_common::lib::to_valid_utf8({buffer.data(), static_cast<std::size_t>(count)});
  std::string_view digits = trim(text);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint32_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || pid == 0 ||
      pid > static_cast<std::uint32_t>(INT32_MAX)) {
    return std::nullopt;
  }
  return static_cast<pid_t>(pid);
}

std::optional<IpcError> write_pid_file(int dir_fd, const std::string& entry,
                                       const std::string& path) {
  if (path.find('\0') != std::string::npos || entry.find('\0') != std::string::npos) {
    return IpcError{fmt::format("invalid pid file path '{}': {}", path, system_error_text(EINVAL))};
  }
  UniqueFd fd(openat(dir_fd, entry.c_str(),
                     O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    return IpcError{
        fmt::format("failed to open pid file with no-follow '{}': {}", path, system_error_text())};
  }
  struct stat status {};
  if (fstat(fd.get(), &status) != 0) {
    return IpcError{fmt::format("failed to stat pid file '{}': {}", path, system_error_text())};
  }
  if (!S_ISREG(status.st_mode)) {
    return IpcError{fmt::format("pid file path is not a regular file: '{}'", path)};
  }
  if (status.st_uid != geteuid()) {
    return IpcError{fmt::format("pid file owner mismatch: expected uid {}, got {} for '{}'",
                                geteuid(), status.st_uid, path)};
  }
  if (fchmod(fd.get(), 0600) != 0) {
    return IpcError{fmt::format("failed to chmod pid file '{}': {}", path, system_error_text())};
  }
  if (ftruncate(fd.get(), 0) != 0) {
    return IpcError{fmt::format("failed to truncate pid file '{}': {}", path, system_error_text())};
  }
  return write_all(fd.get(), std::to_string(getpid()), path);
}

}  // namespace libkestrio::ipc
