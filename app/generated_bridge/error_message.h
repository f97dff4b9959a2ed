#pragma once
// What a user reads of a failure: a failed core call's message without its code, else the error's own text.
#include <exception>
#include <string>

#include "generated_bridge/bridge_error.h"

namespace bridge {

inline std::string messageOf(const std::exception& error) {
  const auto* failed = dynamic_cast<const BridgeError*>(&error);
  return failed ? failed->message() : error.what();
}

}  // namespace bridge
