#pragma once
// What the toolbar's menus ask of the core about a running session: keyboard modes, the count of
// sessions with a peer, screenshot support and the connection token.
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

std::optional<nlohmann::json> sessionMenuAnswer(Op operation, const std::vector<RecordedArg>& args);

}  // namespace kestrio::standin
