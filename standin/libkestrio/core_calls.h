#pragma once
// How every wire_<operation> export runs: record the call, then reply by script or by default.
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/kestrio_abi.h"
#include "libkestrio/operation_ids.gen.h"

namespace kestrio::standin {

// args are the decoded arguments in call order.
void callAsync(Op operation, int64_t port, std::vector<nlohmann::json> args);
WireSyncReturn callSync(Op operation, std::vector<nlohmann::json> args);
void callStream(Op operation, int64_t port, std::vector<nlohmann::json> args);

}  // namespace kestrio::standin
