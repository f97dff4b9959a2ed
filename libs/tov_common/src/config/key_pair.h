#pragma once

#include <optional>

#include "config/config.h"

namespace tov_common::config {

// The device key pair, read from the file or generated; a new pair is stored in the background.
KeyPair ensure_key_pair();

// Waits until every background store of a new key pair has finished.
void wait_for_key_pair_stores();

// The cached pair's public half, filling the cache from the file when empty; none when the
// file holds no secret key.
std::optional<Bytes> cached_public_key();

// Empties the cache when it holds a pair that differs from the given one.
void invalidate_key_pair_cache_if_changed(const KeyPair& key_pair);

}  // namespace tov_common::config
