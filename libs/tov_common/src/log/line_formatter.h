#pragma once

#include <memory>

#include <spdlog/formatter.h>

namespace tov_common::log {

// Lays a record out as "[<local time>] <LEVEL> [<file>:<line>] <message>" and a line feed,
// the time as "%Y-%m-%d %H:%M:%S%.6f %:z" and the file as its path within the source tree.
class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
  std::unique_ptr<spdlog::formatter> clone() const override;
};

}  // namespace tov_common::log
