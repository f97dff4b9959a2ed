/*
 * Resolves and edits options over three layers: overrides win, then the options stored in Config2,
 * then the defaults. Edits reach the middle layer alone, and keep out entries that an override
 * would hide or that repeat a default. Changes are made and written under the Config2 write lock,
 * so memory and file are updated together.
 */
#include "config/options.h"

#include <mutex>

#include "config/config2.h"

namespace tov_common::config {
namespace {

// The pointer leads into the map, so it may be used only while that map is locked and unchanged.
const std::string* find_in(const OptionMap& map, const std::string& key) {
  const auto found = map.find(key);
  return found != map.end() ? &found->second : nullptr;
}

void merge_into(OptionMap& target, const OptionMap& source) {
  for (const auto& [key, value] : source) target.insert_or_assign(key, value);
}

// Removes key from the stored options and stores Config2 when it was there.
void remove_stored_option(SharedConfig2& shared, const std::string& key) {
  if (shared.value.options.erase(key) != 0) write_config2(shared.value);
}

}  // namespace

std::optional<std::string> lookup_in_maps(const LockedOptionMap& first, const OptionMap& middle,
                                          const LockedOptionMap& last, const std::string& key) {
  std::shared_lock first_guard(first.lock);
  if (const std::string* value = find_in(first.values, key)) return *value;
  // A key present with an empty value counts as found and hides the layers below it.
  if (const std::string* value = find_in(middle, key)) return *value;
  std::shared_lock last_guard(last.lock);
  if (const std::string* value = find_in(last.values, key)) return *value;
  return std::nullopt;
}

std::string lookup_option(const std::string& key) {
  SharedConfig2& shared = shared_config2();
  std::shared_lock guard(shared.lock);
  return lookup_in_maps(override_settings(), shared.value.options, default_settings(), key)
      .value_or(std::string{});
}

bool is_option_storable(const LockedOptionMap& override_map, const std::string& key,
                        const LockedOptionMap& default_map, const std::string& value) {
  {
    // This lock is released before the next is taken, so the two maps are not locked together.
    std::shared_lock guard(override_map.lock);
    if (override_map.values.contains(key)) return false;
  }
  std::shared_lock guard(default_map.lock);
  const std::string* default_value = find_in(default_map.values, key);
  return default_value == nullptr || *default_value != value;
}

void store_option(const std::string& key, const std::string& value) {
  // Checked before the Config2 lock is taken, so no override or default lock is held while waiting
  // for it.
  const bool storable = is_option_storable(override_settings(), key, default_settings(), value);
  SharedConfig2& shared = shared_config2();
  std::unique_lock guard(shared.lock);
  if (!storable || value.empty()) {
    // Setting a value equal to the default thus drops the stored entry: with a default of "Y",
    // storing "Y" over "N" erases "N", and the lookup then reaches the default.
    remove_stored_option(shared, key);
    return;
  }
  // try_emplace leaves an existing entry alone, which allows comparing the old value and skipping
  // the write when nothing changes.
  const auto [entry, inserted] = shared.value.options.try_emplace(key, value);
  if (!inserted && entry->second == value) return;
  entry->second = value;
  write_config2(shared.value);
}

OptionMap get_options() {
  OptionMap options;
  {
    // The layers are copied one after another, each under its own lock, so a change made in
    // between can show in a later layer; the result is not a single snapshot.
    const LockedOptionMap& defaults = default_settings();
    std::shared_lock guard(defaults.lock);
    options = defaults.values;
  }
  {
    SharedConfig2& shared = shared_config2();
    std::shared_lock guard(shared.lock);
    merge_into(options, shared.value.options);
  }
  const LockedOptionMap& overrides = override_settings();
  std::shared_lock guard(overrides.lock);
  merge_into(options, overrides.values);
  return options;
}

void set_options(OptionMap options) {
  // Filtering comes before the comparison below, so dropped entries alone do not cause a write.
  // Empty values may stay here, whereas store_option treats them as removal.
  std::erase_if(options, [](const OptionMap::value_type& entry) {
    return !is_option_storable(override_settings(), entry.first, default_settings(), entry.second);
  });
  SharedConfig2& shared = shared_config2();
  std::unique_lock guard(shared.lock);
  if (options == shared.value.options) return;
  shared.value.options = std::move(options);
  write_config2(shared.value);
}

}  // namespace tov_common::config
