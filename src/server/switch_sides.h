#pragma once
// The switch-sides tables: requests this side issued, and the ones it expects back.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace libkestrio::server {

using Uuid = std::array<std::uint8_t, 16>;
using SwitchSidesClock = std::chrono::steady_clock;

// Records an issued request, replacing an earlier one with the same text.
void insert_switch_sides_request(const std::string& text, const Uuid& uuid);
// Records a request this side expects to be confirmed (filled by the connection code).
void expect_switch_sides(const std::string& text, const Uuid& uuid,
                         SwitchSidesClock::time_point issued = SwitchSidesClock::now());

// Whether the expected table holds the text with this UUID; entries 10 seconds old or older are
// purged first, and a match is removed.
bool check_switch_sides_uuid(const std::string& text, const Uuid& uuid);

}  // namespace libkestrio::server
