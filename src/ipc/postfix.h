#pragma once
// Endpoint classes by postfix.
#include <string_view>

namespace libkestrio::ipc {

inline constexpr std::string_view kServicePostfix = "_service";

// "_service" and "_uinput_*" endpoints live in the shared directory and verify every peer.
inline bool is_protected_postfix(std::string_view postfix) {
  return postfix == kServicePostfix || postfix.starts_with("_uinput_");
}

}  // namespace libkestrio::ipc
