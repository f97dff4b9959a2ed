#pragma once
// Ed25519 key pairs and signed custom-client texts for the tests.
#include <sodium.h>

#include <string>

#include "config/base64.h"

namespace service_test {

struct SigningKey {
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];

  SigningKey() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_key, secret_key);
  }
  std::string public_text() const {
    return tov_common::config::base64_encode(public_key, sizeof public_key);
  }
  // base64 of the signature followed by the message.
  std::string sign(const std::string& message) const {
    std::string signed_message(crypto_sign_BYTES + message.size(), '\0');
    unsigned long long size = 0;
    crypto_sign(reinterpret_cast<unsigned char*>(signed_message.data()), &size,
                reinterpret_cast<const unsigned char*>(message.data()), message.size(), secret_key);
    return tov_common::config::base64_encode(signed_message);
  }
};

}  // namespace service_test
