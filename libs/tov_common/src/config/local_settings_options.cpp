/*
 * Reads and changes single options of the shared LocalSettings, layered between the local override
 * and default maps. Changes go through change_local_option, which edits the record and reports
 * whether to write it; set_local_option holds the write lock over both the edit and the write.
 */
#include "config/local_settings_options.h"

#include <mutex>
#include <shared_mutex>

#include "config/local_settings.h"
#include "config/options.h"

namespace tov_common::config {

std::string get_local_option(const std::string& key) {
  SharedLocalSettings& shared = shared_local_settings();
  // lookup_in_maps leaves locking the middle map to its caller, so this guard must last through
  // the call.
  std::shared_lock guard(shared.lock);
  return lookup_in_maps(local_override_settings(), shared.value.options, local_default_settings(),
                        key)
      .value_or(std::string{});
}

bool change_local_option(LocalSettings& settings, const std::string& key, const std::string& value) {
  const bool storable =
      is_option_storable(local_override_settings(), key, local_default_settings(), value);
  OptionMap& options = settings.options;
  // An overridden key or a value equal to the default is removed rather than stored; the result is
  // true only if an entry was there.
  if (!storable || value.empty()) return options.erase(key) != 0;
  if (key == "lang" && value == "default") {
    options.insert_or_assign(key, std::string{});
    return true;
  }
  const auto [entry, inserted] = options.try_emplace(key, value);
  if (!inserted && entry->second == value) return false;
  entry->second = value;
  return true;
}

void set_local_option(const std::string& key, const std::string& value) {
  SharedLocalSettings& shared = shared_local_settings();
  std::unique_lock guard(shared.lock);
  if (change_local_option(shared.value, key, value)) write_local_settings(shared.value);
}

}  // namespace tov_common::config
