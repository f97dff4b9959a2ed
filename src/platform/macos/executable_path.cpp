/*
 * Finds executable paths by reading the /proc links and resolves paths to their canonical form.
 * Failures come back as an empty optional or an error text.
 */
#include "platform/macos/executable_path.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "lib/utf8.h"

namespace libkestrio::platform {
namespace {

std::optional<std::string> read_link(const std::string& link) {
  std::array<char, 4096> buffer{};
  const ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
  if (length <= 0) return std::nullopt;
  // readlink adds no terminating zero, so the length it returns has to bound the string.
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

std::optional<std::filesystem::path> current_executable_path() {
  auto path = read_link("/proc/self/exe");
  if (!path) return std::nullopt;
  return std::filesystem::path(*path);
}

std::optional<std::string> process_executable_path(pid_t pid) {
  auto path = read_link("/proc/" + std::to_string(pid) + "/exe");
  if (!path) return std::nullopt;
  // Bytes that are not UTF-8 are converted here, whereas current_executable_path keeps them as
  // they are.
  return tov_common::lib::to_valid_utf8(*path);
}

std::variant<std::filesystem::path, std::string> canonical_path(const std::filesystem::path& path) {
  std::error_code code;
  // With the error code a missing file gives a message instead of an exception.
  auto canonical = std::filesystem::canonical(path, code);
  if (code) return code.message();
  return canonical;
}

}  // namespace libkestrio::platform
