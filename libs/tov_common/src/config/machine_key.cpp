/*
 * Encrypts and decrypts small data with a key bound to this machine. The key material is the
 * machine identifier, cached once found, or the device's public key as a fallback. Opening works
 * through the possible forms and keys in turn, relying on the secret box's authentication to
 * reject a wrong guess. Key buffers are wiped when their owner goes out of scope.
 */
#include "config/machine_key.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "config/key_pair.h"
#include "config/log.h"
#include "lib/current_user.h"
#include "lib/machine_id.h"

namespace tov_common::config {
namespace {

// Sealed data is laid out as one version byte, a 24-byte nonce, the 16-byte tag and the
// ciphertext, so 10 bytes of input become 51.
constexpr std::size_t kVersionedHeader = 1 + crypto_secretbox_NONCEBYTES;
constexpr std::uint8_t kVersion = 0x01;
constexpr int kFailureLogLimit = 30;

struct MachineIdCache {
  std::once_flag startup;
  std::mutex lock;
  std::optional<std::string> value;
};

MachineIdCache& machine_id_cache() {
  static auto* cache = new MachineIdCache;
  return *cache;
}

std::optional<std::string> cached_machine_id() {
  auto& cache = machine_id_cache();
  std::lock_guard guard(cache.lock);
  return cache.value;
}

void cache_machine_id(const std::string& id) {
  auto& cache = machine_id_cache();
  std::lock_guard guard(cache.lock);
  // The first identifier found is kept, so the key does not change during the process.
  if (!cache.value) cache.value = id;
}

void run_startup_attempts() {
  // With 50 ms after each failure, the pauses add up to about 800 ms for root and 400 ms for
  // others, and call_once makes concurrent callers wait for them.
  const int attempts = lib::current_user_name() == "root" ? 16 : 8;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    auto result = lib::query_machine_id();
    if (result.value) {
      cache_machine_id(*result.value);
      return;
    }
    TOV_LOG(kCommonTarget, err, "Failed to get machine uid in macOS retry #{}: {}", attempt,
            result.error);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Counts logged failures up to the limit; true while a failure may still be logged.
bool count_logged_failure() {
  static std::atomic<int> logged{0};
  int current = logged.load();
  while (current < kFailureLogLimit) {
    // A failed exchange reloads current, so the limit is tested again and concurrent callers
    // cannot count past 30.
    if (logged.compare_exchange_weak(current, current + 1)) return true;
  }
  return false;
}

Bytes to_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Owns a key buffer and overwrites it on destruction; copying is deleted so that no second buffer
// arises.
class WipedKey {
 public:
  explicit WipedKey(const Bytes& material) : key_(secretbox_key_from(material)) {}
  ~WipedKey() { sodium_memzero(key_.data(), key_.size()); }
  WipedKey(const WipedKey&) = delete;
  WipedKey& operator=(const WipedKey&) = delete;
  const std::uint8_t* data() const { return key_.data(); }

 private:
  Bytes key_;
};

std::optional<Bytes> open_box(const std::uint8_t* box, std::size_t size, const std::uint8_t* nonce,
                              const WipedKey& key) {
  // Without this check, the unsigned subtraction below would wrap round to a huge size for short
  // input.
  if (size < crypto_secretbox_MACBYTES) return std::nullopt;
  Bytes plain(size - crypto_secretbox_MACBYTES);
  if (crypto_secretbox_open_easy(plain.data(), box, size, nonce, key.data()) != 0) {
    return std::nullopt;
  }
  return plain;
}

std::optional<Bytes> open_with(const Bytes& data, const WipedKey& key) {
  // Older data without a header may happen to start with 0x01 too, so a failed opening here falls
  // through to the zero-nonce form instead of ending the attempt.
  if (data.size() >= kVersionedHeader + crypto_secretbox_MACBYTES && data[0] == kVersion) {
    if (auto plain = open_box(data.data() + kVersionedHeader, data.size() - kVersionedHeader,
                              data.data() + 1, key)) {
      return plain;
    }
  }
  const std::uint8_t zero_nonce[crypto_secretbox_NONCEBYTES] = {};
  return open_box(data.data(), data.size(), zero_nonce, key);
}

Bytes seal_with(const Bytes& data, const WipedKey& key) {
  Bytes sealed(kVersionedHeader + crypto_secretbox_MACBYTES + data.size());
  sealed[0] = kVersion;
  // The same key serves many messages, so each one needs a fresh nonce; it travels in the header
  // for opening.
  randombytes_buf(sealed.data() + 1, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(sealed.data() + kVersionedHeader, data.data(), data.size(),
                        sealed.data() + 1, key.data());
  return sealed;
}

}  // namespace

Bytes secretbox_key_from(const Bytes& material) {
  Bytes key(crypto_secretbox_KEYBYTES, 0);
  // A 36-byte identifier keeps its first 32 bytes, and a 20-byte one is followed by 12 zeros.
  std::copy_n(material.begin(), std::min(material.size(), key.size()), key.begin());
  return key;
}

Bytes machine_uid() {
  auto& cache = machine_id_cache();
  std::call_once(cache.startup, run_startup_attempts);
  if (auto id = cached_machine_id()) return to_bytes(*id);
  auto result = lib::query_machine_id();
  if (result.value) {
    cache_machine_id(*result.value);
    return to_bytes(*result.value);
  }
  if (count_logged_failure()) {
    TOV_LOG(kCommonTarget, err, "Failed to get machine uid: {}", result.error);
  }
  // The fallback is not cached as the identifier, so a later call queries the machine again.
  return ensure_key_pair().second;
}

std::optional<Bytes> machine_key_crypt(const Bytes& data, bool encrypt) {
  if (sodium_init() < 0) return std::nullopt;
  const Bytes uid = machine_uid();
  const WipedKey key(uid);
  if (encrypt) return seal_with(data, key);
  if (auto plain = open_with(data, key)) return plain;
  // Data sealed while the identifier was unavailable is under the public key, so that key is tried
  // next, unless it is the one that has just failed.
  const std::optional<Bytes> public_key = cached_public_key();
  if (!public_key || *public_key == uid) return std::nullopt;
  return open_with(data, WipedKey(*public_key));
}

}  // namespace tov_common::config
