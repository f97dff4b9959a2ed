#pragma once

#include <functional>

#include "tls/tls_client_config.h"
#include "tls/tls_type.h"

namespace tov_common::tls {

// Where the connects get their TLS client set-ups; tests replace either maker.
struct TlsContextSource {
  std::function<TlsContextResult(bool accept_invalid)> portable = build_tls_client_config;
  std::function<TlsContextResult(bool accept_invalid)> native = build_native_tls_config;
};

void set_tls_context_source(TlsContextSource source);

// The set-up of kind NativeTls or PortableTls.
TlsContextResult make_tls_context(TlsType kind, bool accept_invalid);

}  // namespace tov_common::tls
