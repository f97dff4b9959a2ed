#pragma once

#include <optional>
#include <string>

namespace tov_common::config {

// A new device id: the host name when "allow-hostname-as-id" is on, else auto_id.
std::optional<std::string> generate_id();

// A numeric id from the first non-zero 6-byte hardware address.
std::optional<std::string> auto_id();

}  // namespace tov_common::config
