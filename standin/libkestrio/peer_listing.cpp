#include "libkestrio/peer_listing.h"

#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    const bool folder = it->is_directory(kind) && !it->is_symlink(kind);  // links to folders are not followed
    if ((!showHidden && hidden(name)) || !isValidUtf8(it->path().string())) {  // as a folder walk skips it
      if (folder) it.disable_recursion_pending();
      continue;
    }
    if (folder && fs::is_empty(it->path(), kind) && !kind) {
      list.push_back({{"id", 0}, {"path", it->path().string()}, {"entries", nlohmann::json::array()}});
    }
  }
  return list;
}

namespace {

// Where a walk goes next: a folder below the root, by its path relative to it.
void walkOne(const fs::path& root, const fs::path& relative, bool showHidden, FolderWalk& walk,
             std::vector<fs::path>& folders) {
  const fs::path folder = relative.empty() ? root : root / relative;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    if (relative.empty()) throw fs::filesystem_error("cannot read the folder", folder, error);
    walk.skipped.push_back({folder.string(), error.message()});
    return;
  }
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string leaf = it->path().filename().string();
    if (!showHidden && hidden(leaf)) continue;
    const fs::path name = relative / leaf;
    const std::string shown = it->path().string();
    if (!isValidUtf8(name.string())) {
      walk.skipped.push_back({shown, "the name is not valid UTF-8"});
      continue;
    }
    std::error_code kind;
    const fs::file_status own = fs::symlink_status(it->path(), kind);
    const fs::file_status target = fs::is_symlink(own) ? fs::status(it->path(), kind) : own;
    if (kind) {
      walk.skipped.push_back({shown, kind.message()});
    } else if (fs::is_symlink(own) && fs::is_directory(target)) {
      walk.skipped.push_back({shown, "a link to a folder"});
    } else if (fs::is_directory(target)) {
      folders.push_back(name);
    } else if (!fs::is_regular_file(target)) {
      walk.skipped.push_back({shown, "not a regular file"});
    } else if (::access(it->path().c_str(), R_OK) != 0) {
      walk.skipped.push_back({shown, std::error_code(errno, std::generic_category()).message()});
    } else {
      walk.files.push_back({name.string(), fs::file_size(it->path(), kind)});
    }
  }
  if (error) walk.skipped.push_back({folder.string(), error.message()});
}

}  // namespace

FolderWalk walkFolder(const fs::path& root, bool showHidden) {
  FolderWalk walk;
  std::vector<fs::path> folders{fs::path()};
  while (!folders.empty()) {
    const fs::path relative = std::move(folders.back());
    folders.pop_back();
    walkOne(root, relative, showHidden, walk, folders);
  }
  std::sort(walk.files.begin(), walk.files.end(), [](const FileBelow& a, const FileBelow& b) { return a.name < b.name; });
  std::sort(walk.skipped.begin(), walk.skipped.end(),
            [](const SkippedEntry& a, const SkippedEntry& b) { return a.path < b.path; });
  return walk;
}

std::string skippedText(const std::vector<SkippedEntry>& skipped) {
  if (skipped.empty()) return "";
  const std::string count = skipped.size() == 1 ? "1 entry" : std::to_string(skipped.size()) + " entries";
  return "Skipped " + count + ", the first: " + skipped.front().path + " (" + skipped.front().reason + ")";
}

std::string jsonText(const nlohmann::json& value) { return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

bool isValidUtf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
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
