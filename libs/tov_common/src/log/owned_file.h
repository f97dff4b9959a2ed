#pragma once
// Opening a log file in its folder without following a link planted at its name.
#include <filesystem>
#include <string>
#include <vector>

namespace tov_common::log {

// Opens (creating when missing) the regular file of ours called name in the open folder for
// appending, mode 0600. Whatever else stands there, a link or a file of another owner, is
// renamed aside first (a rename follows nothing) with a notice naming it below dir, the
// folder's path. -1 when no file of ours can be opened.
int open_own_file(int dir_fd, const std::string& name, const std::filesystem::path& dir,
                  std::vector<std::string>& notices);

}  // namespace tov_common::log
