/*
 * Checks server names and readies a TLS stream for one. prepare_tls_stream must run before the
 * handshake, which sends the server name and applies the name check set here.
 */
#include "tls/tls_stream_setup.h"

#include <cctype>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace tov_common::tls {

namespace {

bool is_ip_literal(const std::string& name) {
  boost::system::error_code error;
  boost::asio::ip::make_address(name, error);
  return !error;
}

bool is_dns_label(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  for (const char c : label) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  }
  return true;
}

bool is_dns_name(std::string name) {
  // One trailing dot, the root of a fully qualified name, is dropped and does not count towards
  // the length.
  if (name.ends_with('.')) name.pop_back();
  if (name.empty() || name.size() > 253) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    // For "a.bc" this tests "a", then "bc"; on the last label the huge length is cut to the end.
    // "a..b" fails on its empty middle label.
    if (!is_dns_label(std::string_view(name).substr(start, dot - start))) return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

bool is_valid_server_name(const std::string& name) { return is_dns_name(name) || is_ip_literal(name); }

std::optional<std::string> prepare_tls_stream(tcp::TlsSocket& stream, const std::string& name,
                                              bool check_name) {
  SSL* ssl = stream.native_handle();
  const bool ip = is_ip_literal(name);
  // The server name extension carries host names only, so it is left out for an IP literal.
  if (!ip && SSL_set_tlsext_host_name(ssl, name.c_str()) != 1) {
    return "cannot set the server name " + name;
  }
  if (!check_name) return std::nullopt;
  // IP literals are matched against a certificate's address entries, not its DNS names, and need
  // their own call.
  const int set = ip ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str())
                     : SSL_set1_host(ssl, name.c_str());
  if (set != 1) return "cannot check the server name " + name;
  return std::nullopt;
}

}  // namespace tov_common::tls
