/*
 * Supplies the device's signing key pair from a process-wide cache, then from the configuration
 * file, and at last by generating one. The cache lock is held through the whole lookup, so
 * concurrent callers receive the same pair. A generated pair is usable at once, while a background
 * thread writes it into the shared Config.
 */
#include "config/key_pair.h"

#include <sodium.h>

#include <mutex>
#include <thread>
#include <vector>

#include "config/log.h"

namespace tov_common::config {
namespace {

struct KeyPairCache {
  std::mutex lock;
  std::optional<KeyPair> pair;
};

KeyPairCache& key_pair_cache() {
  static auto* cache = new KeyPairCache;
  return *cache;
}

// Threads storing a new key pair; joined by wait_for_key_pair_stores and at process exit.
class BackgroundStores {
 public:
  // Creating the logger registry first makes it outlive this object at exit.
  BackgroundStores() { spdlog::default_logger(); }
  ~BackgroundStores() { join_all(); }

  void start(KeyPair pair) {
    std::lock_guard guard(lock_);
    // The store needs its own thread because ensure_key_pair can be reached with the Config lock
    // already held, for instance while update_permanent_password seals a digest; taking that lock
    // here would then deadlock. For the same reason, nobody may join these threads while holding
    // it.
    threads_.emplace_back([pair = std::move(pair)] {
      SharedConfig& shared = shared_config();
      std::unique_lock write(shared.lock);
      shared.value.key_pair = pair;
      write_config(shared.value);
    });
  }

  void join_all() {
    std::vector<std::thread> threads;
    {
      std::lock_guard guard(lock_);
      // Swapping the list out lets the joins run without lock_, and leaves each thread to exactly
      // one joining caller.
      threads.swap(threads_);
    }
    for (std::thread& thread : threads) thread.join();
  }

 private:
  std::mutex lock_;
  std::vector<std::thread> threads_;
};

BackgroundStores& background_stores() {
  static BackgroundStores stores;
  return stores;
}

KeyPair generate_key_pair() {
  if (sodium_init() < 0) return {};
  unsigned char seed[crypto_sign_SEEDBYTES];
  randombytes_buf(seed, sizeof seed);
  KeyPair pair{Bytes(crypto_sign_SECRETKEYBYTES), Bytes(crypto_sign_PUBLICKEYBYTES)};
  // The pair keeps the secret key first and the public key second, while libsodium takes the
  // public key first.
  crypto_sign_seed_keypair(pair.second.data(), pair.first.data(), seed);
  sodium_memzero(seed, sizeof seed);
  return pair;
}

}  // namespace

KeyPair ensure_key_pair() {
  auto& cache = key_pair_cache();
  std::lock_guard guard(cache.lock);
  if (!cache.pair) {
    Config file = read_config_file();
    // The secret half alone decides whether the file holds a pair.
    if (!file.key_pair.first.empty()) {
      cache.pair = std::move(file.key_pair);
    } else {
      TOV_LOG(kConfigTarget, info, "Generated new keypair for id: {}", file.id);
      cache.pair = generate_key_pair();
      background_stores().start(*cache.pair);
    }
  }
  return *cache.pair;
}

void wait_for_key_pair_stores() { background_stores().join_all(); }

std::optional<Bytes> cached_public_key() {
  auto& cache = key_pair_cache();
  std::lock_guard guard(cache.lock);
  if (!cache.pair) {
    Config file = read_config_file();
    // Unlike ensure_key_pair, this leaves the cache empty and generates nothing, so a mere lookup
    // cannot create a new identity.
    if (file.key_pair.first.empty()) return std::nullopt;
    cache.pair = std::move(file.key_pair);
  }
  return cache.pair->second;
}

void invalidate_key_pair_cache_if_changed(const KeyPair& key_pair) {
  auto& cache = key_pair_cache();
  std::lock_guard guard(cache.lock);
  if (cache.pair && *cache.pair != key_pair) {
    cache.pair.reset();
    TOV_LOG(kConfigTarget, info, "key pair cache invalidated");
  }
}

}  // namespace tov_common::config
