#pragma once
// The stand-in core's address-book and group caches, kept in the core's record file "_ab_cache" with the
// password hashes sealed, and the recent sessions as the address-book sync reads them: the records for a
// filter of ids, whether a peer is stored, and the ids stored since the previous call.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

std::optional<nlohmann::json> abCacheAnswer(Op operation, const std::vector<RecordedArg>& args);
// The seed file's "options" (global) and "localOptions" (the access token sealed).
void seedAccountOptions(const nlohmann::json& seed);
// Forgets the caches (file included) and what the new-peer feed reported.
void clearAbCaches();

namespace control {
// The cache texts as the UI handed them ("" when none).
std::string abCache();
std::string groupCache();
void setAbCache(const std::string& text);
void setGroupCache(const std::string& text);
// The record file's text as it is on disk.
std::string abCacheFileText();
}  // namespace control

}  // namespace kestrio::standin
