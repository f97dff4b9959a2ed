#pragma once
// The user logged in at the console: the owner of the console device.
#include <cstdint>
#include <optional>
#include <string>

namespace libkestrio::ipc {

inline constexpr const char* kConsolePath = "/dev/console";

class ConsoleOwner {
 public:
  ConsoleOwner() = default;
  explicit ConsoleOwner(std::string path) : path_(std::move(path)) {}
  // None when the console path cannot be examined.
  std::optional<std::uint32_t> uid() const;
  const std::string& path() const { return path_; }

 private:
  std::string path_ = kConsolePath;
};

}  // namespace libkestrio::ipc
