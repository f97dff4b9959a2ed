/*
 * Keeps a table of factories by key and one current implementation, both built on first use and
 * each behind its own mutex. The functions at the end reach the implementation only under its lock
 * and hold that lock for the whole call. Where both locks are held, the current one is taken
 * before the registry's, and new code must keep that order.
 */
#include "privacy_mode/privacy_mode.h"

#include <map>
#include <mutex>

#include "config/options.h"
#include "privacy_mode/mac_privacy_mode.h"

namespace privacy_mode {
namespace {

void init_impls(std::map<std::string, Factory>& factories) {
  factories.emplace(kMacosImplKey, &MacPrivacyMode::create);
}

struct Registry {
  Registry() { init_impls(factories); }
  std::mutex lock;
  std::map<std::string, Factory> factories;
};

Registry& registry() {
  static Registry r;
  return r;
}

// The merged option map as it was at the first read; nothing refreshes it.
std::string cached_option(const std::string& key) {
  static std::mutex lock;
  static std::optional<tov_common::config::OptionMap> options;
  std::lock_guard guard(lock);
  if (!options) options = tov_common::config::get_options();
  auto it = options->find(key);
  // An absent key and an empty value look alike to the caller.
  return it == options->end() ? std::string() : it->second;
}

std::unique_ptr<PrivacyModeImpl> build_current() {
  std::string key = cached_option(kImplKeyOption);
  // Any other value, including the empty text of an unset option, falls back to the macOS key.
  if (key != kMacosImplKey) key = kMacosImplKey;
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  auto it = r.factories.find(key);
  return it == r.factories.end() ? nullptr : it->second(key);
}

struct Current {
  std::mutex lock;
  std::unique_ptr<PrivacyModeImpl> impl = build_current();
};

Current& current() {
  static Current c;
  return c;
}

}  // namespace

void switch_impl(const std::string& key) {
  Current& c = current();
  std::lock_guard current_guard(c.lock);
  if (c.impl && c.impl->impl_key() == key) return;
  Registry& r = registry();
  std::lock_guard registry_guard(r.lock);
  auto it = r.factories.find(key);
  if (it == r.factories.end()) return;
  // Built before the assignment, so an exception from the factory leaves the current
  // implementation in place.
  auto replacement = it->second(key);
  c.impl = std::move(replacement);  // the old object turns the machine's privacy mode off
}

std::optional<Result> turn_off(ConnId conn_id, std::optional<PrivacyModeState> state) {
  Current& c = current();
  std::lock_guard guard(c.lock);
  if (!c.impl) return std::nullopt;
  return c.impl->turn_off(conn_id, state);
}

bool with_current_impl(const std::function<void(PrivacyModeImpl&)>& use) {
  Current& c = current();
  std::lock_guard guard(c.lock);
  if (!c.impl) return false;
  // The mutex is not recursive, so `use` must not call back into the functions here that take it.
  use(*c.impl);
  return true;
}

}  // namespace privacy_mode
