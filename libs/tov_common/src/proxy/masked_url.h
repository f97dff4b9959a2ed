#pragma once

#include <string>

namespace tov_common::proxy {

// The URL text with the password of its user information replaced by "***" (user:***@host).
std::string mask_url_password(const std::string& url);

}  // namespace tov_common::proxy
