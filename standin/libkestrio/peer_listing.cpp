#include "libkestrio/peer_listing.h"

#include <algorithm>
#include <chrono>
#include <sys/stat.h>

namespace kestrio::standin {

namespace fs = std::filesystem;

namespace {

bool hidden(const std::string& name) { return !name.empty() && name[0] == '.'; }


}  // namespace

nlohmann::json entryJson(int64_t kind, int64_t modified, const std::string& name, uint64_t size) {
  return {{"entry_type", kind}, {"modified_time", modified}, {"name", name}, {"size", size}};
}

nlohmann::json listDirectory(const std::string& path, bool showHidden, int64_t id,
                             const std::vector<std::string>& extraNames) {
  nlohmann::json entries = nlohmann::json::array();
  for (const fs::directory_entry& item : fs::directory_iterator(path)) {
    const std::string name = item.path().filename().string();
    if (!showHidden && hidden(name)) continue;
    struct stat info {};  // one look at each entry: its kind, size and time
    const bool read = ::stat(item.path().c_str(), &info) == 0;
    const bool folder = read && S_ISDIR(info.st_mode);
    entries.push_back(entryJson(folder ? kFolderKind : kFileKind, read ? static_cast<int64_t>(info.st_mtime) : 0, name,
                                folder || !read ? 0 : static_cast<uint64_t>(info.st_size)));
  }
  for (const std::string& name : extraNames) entries.push_back(entryJson(kFileKind, 0, name, 0));
  return {{"id", id}, {"path", path}, {"entries", std::move(entries)}};
}

nlohmann::json emptyDirectories(const std::string& path, bool showHidden) {
  nlohmann::json list = nlohmann::json::array();
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(path, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!showHidden && hidden(name)) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory() && fs::is_empty(it->path())) {
      list.push_back({{"id", 0}, {"path", it->path().string()}, {"entries", nlohmann::json::array()}});
    }
  }
  return list;
}

std::vector<FileBelow> filesBelow(const fs::path& root, bool showHidden) {
  std::vector<FileBelow> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (!showHidden && hidden(name)) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files.push_back({fs::relative(it->path(), root).string(), it->file_size()});
  }
  std::sort(files.begin(), files.end(), [](const FileBelow& a, const FileBelow& b) { return a.name < b.name; });
  return files;
}

bool staysInside(const std::string& relativeName) {
  const fs::path path(relativeName);
  if (relativeName.empty() || path.is_absolute()) return false;
  for (const fs::path& part : path) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

}  // namespace kestrio::standin
