/*
 * Decides which SOCKS proxy applies from three layers: override options, the stored Config2 choice
 * and the default options. get_socks takes the first layer that names a proxy, and the presence of
 * "proxy-url" alone makes an options map count, even with an empty value. set_socks changes just
 * the middle layer. Where locks are nested, the order is overrides, Config2, defaults, and new
 * code should keep to it.
 */
#include "config/proxy.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace tov_common::config {
namespace {

std::string value_or_empty(const OptionMap& options, const std::string& key) {
  const auto found = options.find(key);
  return found != options.end() ? found->second : std::string{};
}

bool equals_default_proxy(const Socks5Server& socks) {
  {
    const LockedOptionMap& defaults = default_settings();
    // This lock ends with the block because is_default_option_value takes the same one again, and
    // a thread must not lock a shared_mutex it already holds.
    std::shared_lock guard(defaults.lock);
    if (!defaults.values.contains("proxy-url")) return false;
  }
  return is_default_option_value("proxy-url", socks.proxy) &&
         is_default_option_value("proxy-username", socks.username) &&
         is_default_option_value("proxy-password", socks.password);
}

}  // namespace

std::optional<Socks5Server> socks_from_options(const OptionMap& options) {
  if (!options.contains("proxy-url")) return std::nullopt;
  return Socks5Server{value_or_empty(options, "proxy-url"),
                      value_or_empty(options, "proxy-username"),
                      value_or_empty(options, "proxy-password")};
}

bool is_default_option_value(const std::string& key, const std::string& value) {
  const LockedOptionMap& defaults = default_settings();
  std::shared_lock guard(defaults.lock);
  const auto found = defaults.values.find(key);
  return found != defaults.values.end() && found->second == value;
}

std::optional<Socks5Server> get_socks() {
  const LockedOptionMap& overrides = override_settings();
  std::shared_lock override_guard(overrides.lock);
  if (auto forced = socks_from_options(overrides.values)) return forced;
  SharedConfig2& shared = shared_config2();
  std::shared_lock config_guard(shared.lock);
  if (shared.value.socks) return shared.value.socks;
  const LockedOptionMap& defaults = default_settings();
  std::shared_lock default_guard(defaults.lock);
  return socks_from_options(defaults.values);
}

void set_socks(std::optional<Socks5Server> socks) {
  {
    const LockedOptionMap& overrides = override_settings();
    std::shared_lock guard(overrides.lock);
    // While an override names a proxy the choice is dropped, not kept for later.
    if (overrides.values.contains("proxy-url")) return;
  }
  SharedConfig2& shared = shared_config2();
  std::unique_lock guard(shared.lock);
  // The comparison with the defaults applies only while nothing is stored. Once a choice exists,
  // one equal to the defaults replaces it, and none clears it so that the defaults apply again.
  if (shared.value.socks) {
    if (shared.value.socks == socks) return;
  } else if (!socks || equals_default_proxy(*socks)) {
    return;
  }
  shared.value.socks = std::move(socks);
  write_config2(shared.value);
}

}  // namespace tov_common::config
