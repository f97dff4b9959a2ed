#pragma once
// How every wire_<operation> export runs: record the call, then reply by script or by default.
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/kestrio_abi.h"

namespace kestrio::standin {

// operation is the index into coreOperations(); args are the decoded arguments in call order.
void callAsync(size_t operation, int64_t port, std::vector<nlohmann::json> args);
WireSyncReturn callSync(size_t operation, std::vector<nlohmann::json> args);
void callStream(size_t operation, int64_t port, std::vector<nlohmann::json> args);

}  // namespace kestrio::standin
