/*
 * Keeps total_ equal to the sum of the held bytes of the watched connections. Each connection
 * reports its buffer size through the callback set in watch, hold replaces its old figure, and a
 * total past the bound closes the largest holders. Destroying the Watch calls forget, which takes
 * the connection's share out again.
 */
#include "ipc/receive_memory_bound.h"

#include <spdlog/fmt/fmt.h>

#include <algorithm>
#include <utility>

#include "common/log_targets.h"
#include "config/log.h"

namespace libkestrio::ipc {

std::unique_ptr<ReceiveMemoryBound::Watch> ReceiveMemoryBound::watch(IpcConnection& connection) {
  const std::uint64_t id = next_id_++;
  entries_.emplace(id, Entry{&connection});
  // The callback holds a plain this; the Watch keeps the object alive and clears the callback
  // before letting go.
  connection.set_receive_watch([this, id](std::size_t bytes) { hold(id, bytes); });
  return std::make_unique<Watch>(shared_from_this(), id);
}

void ReceiveMemoryBound::hold(std::uint64_t id, std::size_t bytes) {
  const auto found = entries_.find(id);
  if (found == entries_.end()) return;
  // bytes is the new size, not an increase: with a total of 50, a held 10 that becomes 30 gives
  // 70.
  total_ = total_ - found->second.held + bytes;
  found->second.held = bytes;
  if (total_ > bound_) close_largest();
}

void ReceiveMemoryBound::forget(std::uint64_t id) {
  const auto found = entries_.find(id);
  if (found == entries_.end()) return;
  total_ -= found->second.held;
  found->second.connection->set_receive_watch(nullptr);
  entries_.erase(found);
}

void ReceiveMemoryBound::close_largest() {
  while (total_ > bound_) {
    const auto largest = std::max_element(
        entries_.begin(), entries_.end(),
        [](const auto& a, const auto& b) { return a.second.held < b.second.held; });
    // With nothing left to release, closing more would not lower the total and the loop would not
    // end.
    if (largest == entries_.end() || largest->second.held == 0) return;
    Entry& entry = largest->second;
    const std::size_t before = total_;
    total_ -= entry.held;
    const std::size_t held = std::exchange(entry.held, 0);
    // Its task ends at its next read; the entry goes with it.
    boost::system::error_code ignored;
    entry.connection->stream().close(ignored);
    // The window limits the log line alone; the connection is closed either way.
    if (const auto left_out = log_window_.admit(RejectionLimiter::Clock::now())) {
      TOV_LOG(kIpcTarget, warn,
              "Closed ipc '{}' connection holding {} bytes of a frame still arriving: connections "
              "held {} bytes, past the bound of {}{}",
              postfix_, held, before, bound_,
              *left_out > 0 ? fmt::format(" (suppressed {} similar events)", *left_out) : "");
    }
  }
}

}  // namespace libkestrio::ipc
