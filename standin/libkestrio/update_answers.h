#pragma once
// The stand-in core's update: the package file name of a version, a real HTTP download of the package into
// ~/Library/Caches/<app>/updates with its progress by downloader id, the preparation of a downloaded package
// once its code signature names the running program's signer, and the install request (recorded only).
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

// The answer of main_get_common(_sync) or main_set_common for an update key; none for other keys.
std::optional<nlohmann::json> updateAnswer(Op operation, const std::vector<RecordedArg>& args);
// Cancels every download and forgets the package table, the prepared packages and the install requests.
void resetUpdateState();

}  // namespace kestrio::standin
