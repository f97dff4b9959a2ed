/*
 * Hides the password in a URL's text by plain searching, so text that is not a valid URL can be
 * handled too.
 */
#include "proxy/masked_url.h"

#include <algorithm>

namespace tov_common::proxy {

std::string mask_url_password(const std::string& url) {
  const std::size_t scheme_end = url.find("://");
  const std::size_t start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const std::size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start) return url;
  // Without "://" a scheme-like prefix ("user:") is the user name.
  const std::size_t colon = url.find(':', start);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

}  // namespace tov_common::proxy
