#pragma once
// Listing a folder through its descriptor, not its path.
#include <string>
#include <vector>

namespace tov_common::config {

// The names in the open folder, "." and ".." left out; empty when it cannot be read. The
// folder's own descriptor keeps its place: the listing reads a fresh opening of it.
std::vector<std::string> folder_entries(int dir_fd);

}  // namespace tov_common::config
