#pragma once
// The process-wide privacy-mode registry and its one current implementation.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "privacy_mode/privacy_mode_impl.h"

namespace privacy_mode {

inline constexpr const char* kMacosImplKey = "privacy_mode_impl_macos";
inline constexpr const char* kImplKeyOption = "privacy-mode-impl-key";

using Factory = std::function<std::unique_ptr<PrivacyModeImpl>(std::string key)>;

// Replaces the current implementation with the one registered under `key`; an unknown key or
// the current one's own key changes nothing.
void switch_impl(const std::string& key);
// None when there is no current implementation.
std::optional<Result> turn_off(ConnId conn_id, std::optional<PrivacyModeState> state);
// Runs `use` on the current implementation under its lock; false when there is none.
bool with_current_impl(const std::function<void(PrivacyModeImpl&)>& use);

}  // namespace privacy_mode
