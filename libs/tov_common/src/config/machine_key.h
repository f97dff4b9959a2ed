#pragma once

#include <optional>

#include "config/base64.h"

namespace tov_common::config {

// The machine identifier's bytes, or the device public key when it cannot be obtained.
Bytes machine_uid();

// Seals (encrypt) or opens data under the machine key; opening also tries the legacy
// zero-nonce form and the fallback key. None on failure.
std::optional<Bytes> machine_key_crypt(const Bytes& data, bool encrypt);

// The 32-byte secret-box key cut or padded from key material.
Bytes secretbox_key_from(const Bytes& material);

}  // namespace tov_common::config
