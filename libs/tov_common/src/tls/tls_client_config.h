#pragma once

#include <memory>
#include <string>

#include <boost/asio/ssl/context.hpp>

#include "stream/result.h"

namespace tov_common::tls {

using TlsContext = std::shared_ptr<boost::asio::ssl::context>;
using TlsContextResult = stream::Result<TlsContext, std::string>;

// The portable stack's client set-up: TLS 1.2 and later; with accept_invalid NoVerifier,
// otherwise chain validation against the built-in standard roots and the system's roots.
TlsContextResult build_tls_client_config(bool accept_invalid);

// The system TLS client's set-up: TLS 1.0 and later, the system's trusted roots; certificate
// checks off exactly when accept_invalid.
TlsContextResult build_native_tls_config(bool accept_invalid);

}  // namespace tov_common::tls
