#pragma once

#include <optional>
#include <string>

#include "tcp/tunnel_stream.h"

namespace tov_common::tls {

// A DNS name or an IPv4 or IPv6 literal.
bool is_valid_server_name(const std::string& name);

// Sets the server name for SNI (DNS names only) and, when check_name, for the certificate's
// name check; the error text when the TLS stack refuses it.
std::optional<std::string> prepare_tls_stream(tcp::TlsSocket& stream, const std::string& name,
                                              bool check_name);

}  // namespace tov_common::tls
