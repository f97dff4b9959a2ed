#pragma once

#include <optional>
#include <string_view>

namespace tov_common::tls {

enum class TlsType { Plain = 0, NativeTls = 1, PortableTls = 2 };

// Whether invalid certificates are accepted: none while not decided yet.
using AcceptInvalid = std::optional<bool>;

constexpr std::string_view tls_type_text(TlsType kind) {
  switch (kind) {
    case TlsType::Plain: return "Plain";
    case TlsType::NativeTls: return "NativeTls";
    case TlsType::PortableTls: return "PortableTls";
  }
  return "Plain";
}

}  // namespace tov_common::tls
