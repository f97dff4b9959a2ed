#pragma once

#include <cstdint>
#include <string>

#include "bytes_codec/io_error.h"

namespace tov_common::proxy {

enum class ProxyErrorKind : std::uint8_t {
  IoError = 0,
  TargetParseError = 1,
  HttpParseError = 2,
  MaximumResponseHeaderLengthExceeded = 3,
  EndOfFile = 4,
  UrlBadScheme = 5,
  UrlParseScheme = 6,
  NoHttpCode = 7,
  HttpCode200 = 8,
  AddressResolutionFailed = 9,
  NativeTlsError = 10,
};

// The one error of the proxy module. Which data a kind carries: io (IoError), number
// (MaximumResponseHeaderLengthExceeded, HttpCode200), text (the other kinds with data).
struct ProxyConnectError {
  ProxyErrorKind kind = ProxyErrorKind::EndOfFile;
  std::string text;
  std::uint64_t number = 0;
  bytes_codec::IoError io{};

  static ProxyConnectError io_error(bytes_codec::IoError error);
  static ProxyConnectError with_text(ProxyErrorKind kind, std::string text);
  static ProxyConnectError with_number(ProxyErrorKind kind, std::uint64_t number);
  static ProxyConnectError plain(ProxyErrorKind kind);
};

// The display text, e.g. "The HTTP code is not equal 200: 407".
std::string display(const ProxyConnectError& error);
// The kind name, with the carried data in parentheses, e.g. "HttpCode200(407)".
std::string debug_string(const ProxyConnectError& error);
// The general error, keeping the display text.
bytes_codec::IoError to_io_error(const ProxyConnectError& error);

}  // namespace tov_common::proxy
