#pragma once
// What the stand-in core keeps for a session's dialogs: the remember flag the last log-in sent, the audit
// GUID and the last note given; closing a window ends its core session.
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

// The answer of one of these operations, none for any other.
std::optional<nlohmann::json> sessionDialogAnswer(Op operation, const std::vector<RecordedArg>& args);
// Forgets what the sessions kept (control::restart).
void forgetSessionDialogState();

}  // namespace kestrio::standin
