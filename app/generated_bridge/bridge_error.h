#pragma once
// What a failed core call raises.
#include <stdexcept>
#include <string>

#include "engine/native_port_value.h"

namespace bridge {

inline constexpr const char* kExecuteSync = "EXECUTE_SYNC";
inline constexpr const char* kExecuteSyncAbort = "EXECUTE_SYNC_ABORT";

class BridgeError : public std::runtime_error {
 public:
  BridgeError(std::string code, std::string message, engine::PortValue details = {});

  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }
  const engine::PortValue& details() const { return details_; }

 private:
  std::string code_;
  std::string message_;
  engine::PortValue details_;
};

// The current call stack as text, one frame a line.
std::string callStackText();

}  // namespace bridge
