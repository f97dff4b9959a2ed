#pragma once
// The service's start-up care of its own folders.
#include <optional>
#include <string>

namespace tov_common::config {

// Checks the configuration folder and those above it up to the home directory (moving aside
// what others own, tightening loose folders of ours, each logged) and removes the temporary
// files that killed stores left. The line that names a folder that can neither be trusted nor
// moved aside, when there is one: the service must not start on it.
std::optional<std::string> prepare_config_folder();

}  // namespace tov_common::config
