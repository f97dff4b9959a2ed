#pragma once
// The connections each peer user holds on one endpoint, bounded per user.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace libkestrio::ipc {

class UserConnections {
 public:
  static constexpr std::size_t kPerUser = 64;

  // Takes a slot for the user; false when the user holds the bound already.
  bool take(std::uint32_t uid);
  void release(std::uint32_t uid);

 private:
  std::unordered_map<std::uint32_t, std::size_t> held_;
};

}  // namespace libkestrio::ipc
