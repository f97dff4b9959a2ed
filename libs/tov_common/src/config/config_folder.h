#pragma once
// The service's start-up care of its own folders.
#include <filesystem>
#include <vector>

namespace tov_common::config {

// One warning for each folder tighten_private_directories tightened.
void log_tightened_folders(const std::vector<std::filesystem::path>& folders);

// Tightens the configuration folder (and its loose ancestors of ours below the home
// directory) to 0700, logged, and removes the temporary files that killed stores left.
void prepare_config_folder();

}  // namespace tov_common::config
