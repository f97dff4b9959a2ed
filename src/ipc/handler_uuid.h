#pragma once
// UUIDs of the switch-sides exchange.
#include <optional>
#include <string>
#include <string_view>

#include "server/switch_sides.h"

namespace libkestrio::ipc {

// A random version-4 UUID.
server::Uuid new_uuid_v4();

// The hyphenated lower-case form.
std::string uuid_text(const server::Uuid& uuid);

// Reads the hyphenated, simple (32 digits), braced and "urn:uuid:" forms, in either case.
std::optional<server::Uuid> parse_uuid(std::string_view text);

}  // namespace libkestrio::ipc
