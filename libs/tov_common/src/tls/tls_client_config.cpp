/*
 * Builds the OpenSSL client contexts for two set-ups, one with explicitly loaded roots and one
 * relying on OpenSSL's default verify paths. Both start from new_client_context, which fixes the
 * lowest protocol version, and report failure as text. In the first, trouble with the system's
 * roots is only logged, because the built-in roots are already in the store.
 */
#include "tls/tls_client_config.h"

#include <cstdlib>
#include <vector>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "config/log.h"
#include "tls/standard_roots.h"
#include "verifier/no_verifier.h"

namespace tov_common::tls {

namespace {

namespace ssl = boost::asio::ssl;
constexpr const char* kVerifierTarget = "tov_common::verifier";

// Reports the oldest queued error and empties the rest of the thread's queue, so that stale
// entries are not blamed on a later call.
std::string openssl_error_text() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown TLS error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

TlsContextResult new_client_context(int min_version) {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
  if (SSL_CTX_set_min_proto_version(context->native_handle(), min_version) != 1) {
    return openssl_error_text();
  }
  return context;
}

// Adds every certificate of a PEM text that parses; returns how many were added.
std::size_t add_pem_roots(X509_STORE* store, std::string_view pem) {
  BIO* input = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  std::size_t added = 0;
  while (X509* certificate = PEM_read_bio_X509(input, nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, certificate) == 1) ++added;
    // The store takes its own reference when it adds a certificate, so the one from reading is
    // released either way.
    X509_free(certificate);
  }
  ERR_clear_error();  // the end of the input reads as an error
  BIO_free(input);
  return added;
}

// The system's trusted roots as OpenSSL's default file names them; errors are collected.
std::vector<std::string> add_system_roots(X509_STORE* store) {
  // OpenSSL's environment variable for the certificate file takes precedence over the path
  // compiled into the library.
  const char* from_environment = std::getenv(X509_get_default_cert_file_env());
  const std::string path = from_environment ? from_environment : X509_get_default_cert_file();
  BIO* input = BIO_new_file(path.c_str(), "r");
  if (!input) return {"cannot open " + path + ": " + openssl_error_text()};
  std::string pem;
  char chunk[4096];
  int count = 0;
  while ((count = BIO_read(input, chunk, sizeof chunk)) > 0) pem.append(chunk, count);
  BIO_free(input);
  // A file counts as empty only if nothing was added and it has no PEM certificate marker; one
  // with a marker is not reported, even if no certificate was added.
  if (add_pem_roots(store, pem) == 0 && pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    return {"no certificates found in " + path};
  }
  return {};
}

// Two errors a and b become "[a, b]"; an empty list becomes "[]".
std::string joined(const std::vector<std::string>& errors) {
  std::string text = "[";
  for (std::size_t i = 0; i < errors.size(); ++i) text += (i ? ", " : "") + errors[i];
  return text + "]";
}

}  // namespace

TlsContextResult build_tls_client_config(bool accept_invalid) {
  auto context = new_client_context(TLS1_2_VERSION);
  if (!context) return context;
  if (accept_invalid) {
    // Returns before any roots are loaded, since this branch replaces chain validation with the
    // installed verifier.
    if (auto error = verifier::install_no_verifier(**context)) return *error;
    return context;
  }
  // The store is borrowed: the context owns it, so it must not be freed here.
  X509_STORE* store = SSL_CTX_get_cert_store((*context)->native_handle());
  add_pem_roots(store, standard_root_pem());
  if (const auto errors = add_system_roots(store); !errors.empty()) {
    TOV_LOG(kVerifierTarget, warn, "native root CA certificate loading errors: {}", joined(errors));
  }
  (*context)->set_verify_mode(ssl::verify_peer);
  return context;
}

TlsContextResult build_native_tls_config(bool accept_invalid) {
  auto context = new_client_context(TLS1_VERSION);
  if (!context) return context;
  boost::system::error_code code;
  (*context)->set_default_verify_paths(code);
  // Checked before the verify mode is chosen, so a failure here fails the build even with
  // accept_invalid.
  if (code) return code.message();
  (*context)->set_verify_mode(accept_invalid ? ssl::verify_none : ssl::verify_peer);
  return context;
}

}  // namespace tov_common::tls
