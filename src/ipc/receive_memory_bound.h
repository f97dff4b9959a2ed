#pragma once
// The memory the receive buffers of one endpoint's connections hold for frames still arriving,
// bounded across them: past the bound the connection holding the most is closed, which is
// logged at most once a window.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "ipc/ipc_connection.h"
#include "ipc/rejection_limiter.h"

namespace libkestrio::ipc {

class ReceiveMemoryBound : public std::enable_shared_from_this<ReceiveMemoryBound> {
 public:
  static constexpr std::size_t kBound = 64 * 1024 * 1024;

  // A connection's part, given up when it goes.
  class Watch {
   public:
    Watch(std::shared_ptr<ReceiveMemoryBound> bound, std::uint64_t id)
        : bound_(std::move(bound)), id_(id) {}
    Watch(Watch&&) = delete;
    ~Watch() { bound_->forget(id_); }

   private:
    std::shared_ptr<ReceiveMemoryBound> bound_;
    std::uint64_t id_;
  };

  explicit ReceiveMemoryBound(std::string postfix, std::size_t bound = kBound)
      : postfix_(std::move(postfix)), bound_(bound) {}

  // Counts what the connection's receive buffer holds until the watch goes; the connection
  // outlives the watch.
  [[nodiscard]] std::unique_ptr<Watch> watch(IpcConnection& connection);
  std::size_t total() const { return total_; }

 private:
  struct Entry {
    IpcConnection* connection;
    std::size_t held = 0;
  };

  void hold(std::uint64_t id, std::size_t bytes);
  void forget(std::uint64_t id);
  // Closes connections, the largest first, until the total is within the bound.
  void close_largest();

  const std::string postfix_;
  const std::size_t bound_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::uint64_t next_id_ = 0;
  std::size_t total_ = 0;
  RejectionLimiter log_window_;
};

}  // namespace libkestrio::ipc
