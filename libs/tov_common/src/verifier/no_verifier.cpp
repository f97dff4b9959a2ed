#include "verifier/no_verifier.h"

#include <openssl/ssl.h>

namespace tov_common::verifier {

std::optional<std::string> install_no_verifier(boost::asio::ssl::context& context) {
  std::string schemes;
  for (const auto scheme : NoVerifier::supported_signature_schemes()) {
    if (!schemes.empty()) schemes += ':';
    schemes += scheme.name;
  }
  if (SSL_CTX_set1_sigalgs_list(context.native_handle(), schemes.c_str()) != 1) {
    return "the TLS stack refused the signature schemes " + schemes;
  }
  // The server is still asked for its certificate; the callback accepts whatever it sends.
  context.set_verify_mode(boost::asio::ssl::verify_peer);
  context.set_verify_callback(NoVerifier{});
  return std::nullopt;
}

}  // namespace tov_common::verifier
