/*
 * Builds the proxy module's errors and turns them into display text, debug text or the general I/O
 * error. A kind decides which one of the fields text, number and io is meaningful; the named
 * constructors fill that field and leave the others at their defaults. Both text forms fetch the
 * data through the same helper, so masking applies to both of them.
 */
#include "proxy/proxy_error.h"

#include <array>
#include <string_view>
#include <utility>

#include "proxy/masked_url.h"

namespace tov_common::proxy {

namespace {

// Indexed by the numeric value of ProxyErrorKind without a bounds check, so the order must follow
// the enumeration: HttpCode200 is 8 and stands ninth. A new kind needs its name at the matching
// place and a larger array size.
constexpr std::array<std::string_view, 11> kNames = {
    "IoError",       "TargetParseError", "HttpParseError", "MaximumResponseHeaderLengthExceeded",
    "EndOfFile",     "UrlBadScheme",     "UrlParseScheme", "NoHttpCode",
    "HttpCode200",   "AddressResolutionFailed",            "NativeTlsError"};

// The carried data in display form; an URL's password never shows.
std::string data_text(const ProxyConnectError& error) {
  switch (error.kind) {
    case ProxyErrorKind::IoError:
      return error.io.text;
    case ProxyErrorKind::MaximumResponseHeaderLengthExceeded:
    case ProxyErrorKind::HttpCode200:
      return std::to_string(error.number);
    case ProxyErrorKind::UrlBadScheme:
      // This kind may hold the whole URL, as read_url stores it, so the password is masked here. A
      // bare scheme has no "@" and passes unchanged.
      return mask_url_password(error.text);
    default:
      return error.text;
  }
}

// Without this test, debug_string would put empty parentheses behind the kinds that carry nothing.
bool carries_data(ProxyErrorKind kind) {
  return kind != ProxyErrorKind::EndOfFile && kind != ProxyErrorKind::NoHttpCode;
}

}  // namespace

ProxyConnectError ProxyConnectError::io_error(bytes_codec::IoError error) {
  return {ProxyErrorKind::IoError, {}, 0, std::move(error)};
}
ProxyConnectError ProxyConnectError::with_text(ProxyErrorKind kind, std::string text) {
  return {kind, std::move(text), 0, {}};
}
ProxyConnectError ProxyConnectError::with_number(ProxyErrorKind kind, std::uint64_t number) {
  return {kind, {}, number, {}};
}
ProxyConnectError ProxyConnectError::plain(ProxyErrorKind kind) { return {kind, {}, 0, {}}; }

std::string display(const ProxyConnectError& error) {
  const std::string data = data_text(error);
  switch (error.kind) {
    case ProxyErrorKind::IoError:
      return "IO Error: " + data;
    case ProxyErrorKind::TargetParseError:
      return "Target parse error: " + data;
    case ProxyErrorKind::HttpParseError:
      return "HTTP parse error: " + data;
    case ProxyErrorKind::MaximumResponseHeaderLengthExceeded:
      return "The maximum response header length is exceeded: " + data;
    case ProxyErrorKind::EndOfFile:
      return "The end of file is reached";
    case ProxyErrorKind::UrlBadScheme:
      return "The url is error: " + data;
    case ProxyErrorKind::UrlParseScheme:
      return "The url parse error: " + data;
    case ProxyErrorKind::NoHttpCode:
      return "No HTTP code was found in the response";
    // Despite its name, this kind reports a status other than 200, and the number is the status
    // received.
    case ProxyErrorKind::HttpCode200:
      return "The HTTP code is not equal 200: " + data;
    case ProxyErrorKind::AddressResolutionFailed:
      return "The proxy address resolution failed: " + data;
    case ProxyErrorKind::NativeTlsError:
      return "The native tls error: " + data;
  }
  // Reached only for a value outside the enumeration, as each enumerator returns above.
  return data;
}

std::string debug_string(const ProxyConnectError& error) {
  std::string name(kNames[static_cast<std::size_t>(error.kind)]);
  if (!carries_data(error.kind)) return name;
  return name + "(" + data_text(error) + ")";
}

bytes_codec::IoError to_io_error(const ProxyConnectError& error) {
  // The original kind and code survive only together. An I/O error without a code becomes Other,
  // with its message kept inside the display text.
  if (error.kind == ProxyErrorKind::IoError && error.io.code) {
    return {error.io.kind, display(error), error.io.code};
  }
  return {bytes_codec::IoErrorKind::Other, display(error), {}};
}

}  // namespace tov_common::proxy
