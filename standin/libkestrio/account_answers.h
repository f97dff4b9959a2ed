#pragma once
// The stand-in core's account side: main_http_request performed for real (account_http_client.h), one thread per
// request, its state kept by address for main_get_http_status (" " while it runs, then the answer once, no state
// after it was read or after a failure, whose reason the test control tells); the local option "access_token" kept sealed; a single
// sign-on result carrying "auth_body" stores its "access_token".
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

// The answer of an account operation; none for other operations.
std::optional<nlohmann::json> accountAnswer(Op operation, const std::vector<RecordedArg>& args);
// Sees every answer handed out for the operation (scripted ones included).
void observeAccountAnswer(Op operation, const nlohmann::json& value);
// Shuts every running request down and forgets the request states.
void resetAccountState();

}  // namespace kestrio::standin
