#pragma once
// The stand-in's answers for the settings screens: built-in options, the proxy, server address checks,
// the language list, the recording folder, the version and the key's fingerprint.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

inline constexpr const char* kStandInVersion = "1.0.0";
inline constexpr const char* kStandInBuildDate = "2026-12-01 12:00";

// The answer of one of these operations, none for any other.
std::optional<nlohmann::json> settingsAnswer(Op operation, const std::vector<RecordedArg>& args);

void setBuiltinOption(const std::string& key, const std::string& value);
void clearBuiltinOptions();

}  // namespace kestrio::standin
