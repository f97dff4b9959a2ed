/*
 * Reads and changes single fields of the shared Config and Config2 records, and answers a few
 * switches from the settings. Getters copy the field under a shared lock. Setters take the
 * exclusive lock, return early when the value is unchanged, and otherwise change the record and
 * write it before unlocking, so writes follow the order of the changes.
 */
#include "config/record_fields.h"

#include <mutex>

#include "config/config.h"
#include "config/config2.h"
#include "config/device_id.h"
#include "config/options.h"
#include "config/settings_maps.h"

namespace tov_common::config {

std::string get_id() {
  {
    SharedConfig& shared = shared_config();
    // The lock must end with this block, since set_id takes the same one exclusively and would
    // otherwise wait for ever.
    std::shared_lock guard(shared.lock);
    if (!shared.value.id.empty()) return shared.value.id;
  }
  std::optional<std::string> id = generate_id();
  if (!id) return {};
  set_id(*id);
  return *id;
}

void set_id(const std::string& id) {
  SharedConfig& shared = shared_config();
  std::unique_lock guard(shared.lock);
  if (shared.value.id == id) return;
  shared.value.id = id;
  write_config(shared.value);
}

bool get_key_confirmed() {
  SharedConfig& shared = shared_config();
  std::shared_lock guard(shared.lock);
  return shared.value.key_confirmed;
}

void set_key_confirmed(bool confirmed) {
  SharedConfig& shared = shared_config();
  std::unique_lock guard(shared.lock);
  // Setting false when it is already false returns here, so keys_confirmed is emptied just on the
  // change from true.
  if (shared.value.key_confirmed == confirmed) return;
  shared.value.key_confirmed = confirmed;
  if (!confirmed) shared.value.keys_confirmed.clear();
  write_config(shared.value);
}

bool is_permanent_password_change_disabled() {
  return setting_flag(builtin_settings(), "disable-change-permanent-password");
}

bool is_unlock_pin_disabled() { return setting_flag(builtin_settings(), "disable-unlock-pin"); }

std::string get_unlock_pin() {
  if (is_unlock_pin_disabled()) return {};
  SharedConfig2& shared = shared_config2();
  std::shared_lock guard(shared.lock);
  return shared.value.unlock_pin;
}

void set_unlock_pin(const std::string& pin) {
  // A PIN stored earlier stays in the record while disabled and is returned again once the switch
  // is off.
  if (is_unlock_pin_disabled()) return;
  SharedConfig2& shared = shared_config2();
  std::unique_lock guard(shared.lock);
  if (shared.value.unlock_pin == pin) return;
  shared.value.unlock_pin = pin;
  write_config2(shared.value);
}

bool hide_cm_allowed() {
  // All three options must match exactly; an option with another value or none keeps this false.
  return lookup_option("approve-mode") == "password" &&
         lookup_option("verification-method") == "use-permanent-password" &&
         lookup_option("allow-hide-cm") == "Y";
}

}  // namespace tov_common::config
