#pragma once
// The stand-in core's answers about this device's guards, from the configuration store's own code:
// the permanent password, the unlock PIN, the trusted devices, the second factor, the bot and the
// change of ID.
#include <functional>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

using Behaviour = std::function<nlohmann::json(const std::vector<RecordedArg>&)>;

const std::map<Op, Behaviour>& securityBehaviours();
// Forgets a second-factor set-up and a change of ID under way.
void resetSecurityState();

}  // namespace kestrio::standin
