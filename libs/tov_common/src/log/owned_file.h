#pragma once
// Opening a log file without following a link planted at its path.
#include <filesystem>
#include <string>
#include <vector>

namespace tov_common::log {

// Opens (creating when missing) the regular file of ours at path for appending, mode 0600.
// Whatever else stands there, a link or a file of another owner, is renamed aside first (a
// rename follows nothing) with a notice of it. -1 when no file of ours can be opened.
int open_own_file(const std::filesystem::path& path, std::vector<std::string>& notices);

}  // namespace tov_common::log
