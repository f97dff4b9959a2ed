#pragma once
// What the stand-in core answers when no script says otherwise.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/core_operations.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

// Options are read and stored, translate answers English, the device facts are kept; every
// other operation answers the neutral value of its result type.
nlohmann::json defaultAnswer(const CoreOperation& operation, const std::vector<RecordedArg>& args);
// What a live core answers for a user default that was never stored.
std::string userDefaultOption(const std::string& key);
// Forgets the one-time password, the last remote id and the environment values set through the core.
void resetHostState();

}  // namespace kestrio::standin
