#pragma once

#include <optional>
#include <string>

#include "tls/tls_type.h"

namespace tov_common::tls {

// The host with its optional ":port" of a URL.
std::string tls_cache_key(const std::string& url);

// Records the TLS choice that worked for the URL's host; "ws://" and "http://" URLs are skipped.
void remember_tls_choice(const std::string& url, TlsType kind, bool accept_invalid);

// Plain for "ws://" and "http://" URLs, else the recorded kind.
std::optional<TlsType> remembered_tls_type(const std::string& url);

// False unless "allow-insecure-tls-fallback" is "Y" and the URL is a TLS one; then the
// recorded flag, or none.
AcceptInvalid remembered_accept_invalid(const std::string& url);

void reset_tls_cache();

}  // namespace tov_common::tls
