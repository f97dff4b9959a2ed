#pragma once
// The host side of the connection manager: cm_init binds the "_cm" IPC endpoint, where each connection is one
// incoming client opened with a Login. Messages from the host become the window's events; the window's cm_*
// calls become messages on the client's connection.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

// The answer of a cm_* operation, none for any other (cm_init starts the endpoint and answers null).
std::optional<nlohmann::json> cmHostAnswer(Op operation, const std::vector<RecordedArg>& args);

// Closes the endpoint and every connection, and forgets the clients.
void stopCmHost();

}  // namespace kestrio::standin
