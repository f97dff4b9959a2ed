/*
 * Remembers, per host and port, which TLS kind worked and whether invalid certificates were
 * accepted, for the whole process. Two separately locked maps share the key from tls_cache_key, so
 * URLs that differ only in path or query share an entry. Plain URLs are answered from their scheme
 * and never stored.
 */
#include "tls/tls_config_cache.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "config/options.h"

namespace tov_common::tls {

namespace {

// Readers share the lock and writers take it alone. Values are returned as copies, so they stay
// valid after the lock is released.
template <typename Value>
struct GuardedMap {
  std::shared_mutex lock;
  std::unordered_map<std::string, Value> entries;

  void put(const std::string& key, Value value) {
    std::unique_lock guard(lock);
    entries.insert_or_assign(key, value);
  }
  std::optional<Value> get(const std::string& key) {
    std::shared_lock guard(lock);
    const auto found = entries.find(key);
    if (found == entries.end()) return std::nullopt;
    return found->second;
  }
  void clear() {
    std::unique_lock guard(lock);
    entries.clear();
  }
};

GuardedMap<TlsType>& kind_map() {
  static GuardedMap<TlsType> map;
  return map;
}

GuardedMap<bool>& accept_invalid_map() {
  static GuardedMap<bool> map;
  return map;
}

bool is_plain_url(const std::string& url) {
  return url.starts_with("ws://") || url.starts_with("http://");
}

}  // namespace

std::string tls_cache_key(const std::string& url) {
  std::string rest = url;
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string::npos) {
    rest = rest.substr(scheme_end + 3);
  }
  if (const auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  // With no '/' or '?' the search gives npos and the whole rest is kept.
  return rest.substr(0, rest.find_first_of("/?"));
}

void remember_tls_choice(const std::string& url, TlsType kind, bool accept_invalid) {
  if (is_plain_url(url)) return;
  const std::string key = tls_cache_key(url);
  kind_map().put(key, kind);
  accept_invalid_map().put(key, accept_invalid);
}

std::optional<TlsType> remembered_tls_type(const std::string& url) {
  if (is_plain_url(url)) return TlsType::Plain;
  return kind_map().get(tls_cache_key(url));
}

AcceptInvalid remembered_accept_invalid(const std::string& url) {
  // The option is read on each call, so a recorded true is withheld as soon as the option is no
  // longer "Y".
  if (config::lookup_option("allow-insecure-tls-fallback") != "Y") return false;
  if (is_plain_url(url)) return false;
  return accept_invalid_map().get(tls_cache_key(url));
}

void reset_tls_cache() {
  kind_map().clear();
  accept_invalid_map().clear();
}

}  // namespace tov_common::tls
