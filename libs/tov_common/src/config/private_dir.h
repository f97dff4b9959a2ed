#pragma once
// Folders that only their owner may enter: 0700 whatever the umask.
#include <filesystem>

namespace tov_common::config {

// Creates the folder and its missing ancestors, each 0700; true when the folder exists after.
bool create_private_directories(const std::filesystem::path& dir);

}  // namespace tov_common::config
