#pragma once
// Incoming clients read from the JSON file that NORVANE_STANDIN_CM_CLIENTS names, so that the connection
// manager can be seen with clients when no host side connects: [{"id": 1, "name": "Ann", "peer_id": "...",
// "authorized": false, ...}...], each object's keys laid over a blank login record.
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrio::standin {

inline constexpr const char* kCmSeedVariable = "NORVANE_STANDIN_CM_CLIENTS";

// The seeded records, each with an integer "id"; none when the variable is unset, and none (with a line on
// the error output) when its file holds no JSON array.
std::vector<nlohmann::ordered_json> seededCmClients(const nlohmann::ordered_json& blank);

}  // namespace kestrio::standin
