#pragma once

#include <array>
#include <cstdint>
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

  struct SignatureScheme {
    std::uint16_t code;     // TLS signature-scheme registry
    std::string_view name;  // as the TLS stack's signature list names it
  };

  // The handshake signature schemes offered to the server, in order.
  static constexpr std::array<SignatureScheme, 13> supported_signature_schemes() {
    return {{{0x0201, "rsa_pkcs1_sha1"},
             {0x0203, "ECDSA+SHA1"},
             {0x0401, "rsa_pkcs1_sha256"},
             {0x0403, "ecdsa_secp256r1_sha256"},
             {0x0501, "rsa_pkcs1_sha384"},
             {0x0503, "ecdsa_secp384r1_sha384"},
             {0x0601, "rsa_pkcs1_sha512"},
             {0x0603, "ecdsa_secp521r1_sha512"},
             {0x0804, "rsa_pss_rsae_sha256"},
             {0x0805, "rsa_pss_rsae_sha384"},
             {0x0806, "rsa_pss_rsae_sha512"},
             {0x0807, "ed25519"},
             {0x0808, "ed448"}}};
  }
};

// Installs NoVerifier and its signature schemes on a client context, with no client
// certificate; the error text when the context refuses them.
std::optional<std::string> install_no_verifier(boost::asio::ssl::context& context);

}  // namespace tov_common::verifier
