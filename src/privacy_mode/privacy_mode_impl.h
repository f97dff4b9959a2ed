#pragma once
// An implementation of privacy mode as one connection at a time uses it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "ipc/data_services.h"
#include "lib/query_result.h"

namespace privacy_mode {

using ConnId = std::int32_t;  // 0 is no connection
using PrivacyModeState = libkestrio::ipc::PrivacyModeState;
// Success carries a truth value (true where an operation has none to give); failure a message.
using Result = tov_common::lib::QueryResult<bool>;

class PrivacyModeImpl {
 public:
  virtual ~PrivacyModeImpl() = default;
  virtual bool is_async_privacy_mode() const = 0;
  virtual Result init() = 0;
  virtual void clear() = 0;
  virtual Result turn_on(ConnId conn_id) = 0;
  virtual Result turn_off(ConnId conn_id, std::optional<PrivacyModeState> state) = 0;
  virtual ConnId owner_conn_id() const = 0;
  virtual std::string_view impl_key() const = 0;
  virtual Result check_turn_on(ConnId conn_id) const = 0;
  virtual Result check_turn_off(ConnId conn_id) const = 0;
};

}  // namespace privacy_mode
