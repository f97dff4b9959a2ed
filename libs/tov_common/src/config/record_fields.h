#pragma once

#include <string>

namespace tov_common::config {

// The device id; an empty id is first generated and stored ("" when none can be generated).
std::string get_id();
// Replaces the id and stores Config when it changed.
void set_id(const std::string& id);

bool get_key_confirmed();
// Stores Config on change; setting false also empties keys_confirmed.
void set_key_confirmed(bool confirmed);

// Built-in switches "disable-change-permanent-password" and "disable-unlock-pin" are "Y".
bool is_permanent_password_change_disabled();
bool is_unlock_pin_disabled();

// The unlock PIN, "" while the PIN is disabled.
std::string get_unlock_pin();
// Replaces the PIN and stores Config2 when it changed; does nothing while the PIN is disabled.
void set_unlock_pin(const std::string& pin);

// "approve-mode" is "password", "verification-method" is "use-permanent-password" and
// "allow-hide-cm" is "Y".
bool hide_cm_allowed();

}  // namespace tov_common::config
