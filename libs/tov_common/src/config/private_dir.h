#pragma once
// Folders that only their owner may enter: 0700 whatever the umask.
#include <filesystem>
#include <vector>

namespace tov_common::config {

// Creates the folder and its missing ancestors, each 0700; true when the folder exists after.
bool create_private_directories(const std::filesystem::path& dir);

// Sets to 0700 every folder of ours from dir up to (not including) home that others may write
// into: the folder itself, and its ancestors when dir lies below home. Folders of other
// owners and links are left alone. Answers the folders tightened.
std::vector<std::filesystem::path> tighten_private_directories(const std::filesystem::path& dir,
                                                               const std::filesystem::path& home);

}  // namespace tov_common::config
