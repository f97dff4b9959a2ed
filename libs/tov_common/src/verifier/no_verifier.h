#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/verify_context.hpp>

namespace tov_common::verifier {

// The accept-all server-certificate verifier: every chain, name and time passes, and every
// handshake signature counts as valid.
struct NoVerifier {
  static constexpr std::string_view debug_name() { return "NoVerifier"; }

  bool operator()(bool /*preverified*/, boost::asio::ssl::verify_context& /*context*/) const {
    return true;
  }

  // The handshake signature schemes offered to the server, in order.
  static constexpr std::array<std::string_view, 13> supported_signature_schemes() {
    return {"rsa_pkcs1_sha1",         "ecdsa_sha1",
            "rsa_pkcs1_sha256",       "ecdsa_secp256r1_sha256",
            "rsa_pkcs1_sha384",       "ecdsa_secp384r1_sha384",
            "rsa_pkcs1_sha512",       "ecdsa_secp521r1_sha512",
            "rsa_pss_rsae_sha256",    "rsa_pss_rsae_sha384",
            "rsa_pss_rsae_sha512",    "ed25519",
            "ed448"};
  }
};

// Installs NoVerifier and its signature schemes on a client context, with no client
// certificate; the error text when the context refuses them.
std::optional<std::string> install_no_verifier(boost::asio::ssl::context& context);

}  // namespace tov_common::verifier
