/*
 * Reads directories into the JSON listings that sessions expect and walks whole trees for folder
 * jobs. listDirectory and emptyDirectories build JSON directly, while walkFolder returns plain
 * structs in a fixed order, with what it left out and why, which failureText can turn into a
 * message. File names are raw bytes on disk, so isValidUtf8 keeps unsendable ones out of a walk
 * and jsonText makes any listing printable. Nothing is kept between calls.
 */
#include "libkestrio/peer_listing.h"

#include <algorithm>
#include <chrono>
#include <tuple>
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
    // stat follows links, so a link to a folder is listed as a folder. When it fails, as for a
    // broken link, the entry stays in the listing as a file with size 0 and time 0.
    const bool read = ::stat(item.path().c_str(), &info) == 0;
    const bool folder = read && S_ISDIR(info.st_mode);
    entries.push_back(entryJson(folder ? kFolderKind : kFileKind, read ? static_cast<int64_t>(info.st_mtime) : 0, name,
                                folder || !read ? 0 : static_cast<uint64_t>(info.st_size)));
  }
  for (const std::string& name : extraNames) entries.push_back(entryJson(kFileKind, 0, name, 0));
  return {{"id", id}, {"path", path}, {"entries", std::move(entries)}};
}

// The path itself is not reported, only folders below it. A folder holding nothing but hidden
// files is not empty, whatever showHidden says, since is_empty counts them. A path that cannot be
// opened gives an empty list.
nlohmann::json emptyDirectories(const std::string& path, bool showHidden) {
  nlohmann::json list = nlohmann::json::array();
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    const bool folder = it->is_directory(kind) && !it->is_symlink(kind);  // links to folders are not followed
    if ((!showHidden && hidden(name)) || !isValidUtf8(it->path().string())) {  // as a folder walk skips it
      // Without this the walk would still descend into the skipped folder and report empty ones
      // below it.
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
  // The root is passed as an empty relative path.
  const fs::path folder = relative.empty() ? root : root / relative;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    // Only the root's failure ends the walk; an unreadable folder further down is recorded and the
    // walk goes on.
    if (relative.empty()) throw fs::filesystem_error("cannot read the folder", folder, error);
    walk.skipped.push_back({folder.string(), error.message(), true});
    return;
  }
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string leaf = it->path().filename().string();
    if (!showHidden && hidden(leaf)) continue;
    const fs::path name = relative / leaf;
    const std::string shown = it->path().string();
    if (!isValidUtf8(name.string())) {
      walk.skipped.push_back({shown, "the name is not valid UTF-8", true});
      continue;
    }
    std::error_code kind;
    // Looks at the entry first and at a link's target second, so that a link to a file can be told
    // from a link to a folder.
    const fs::file_status own = fs::symlink_status(it->path(), kind);
    const fs::file_status target = fs::is_symlink(own) ? fs::status(it->path(), kind) : own;
    // A broken link ends here, with the system's reason for the failed look at its target.
    if (kind) {
      walk.skipped.push_back({shown, kind.message()});
    } else if (fs::is_symlink(own) && fs::is_directory(target)) {
      walk.skipped.push_back({shown, "a link to a folder"});
    } else if (fs::is_directory(target)) {
      // Queued, not entered: walkFolder takes it up later, so a deep tree does not deepen the call
      // stack.
      folders.push_back(name);
    } else if (!fs::is_regular_file(target)) {
      walk.skipped.push_back({shown, "not a regular file"});
    } else if (::access(it->path().c_str(), R_OK) != 0) {
      walk.skipped.push_back({shown, std::error_code(errno, std::generic_category()).message(), true});
    } else {
      walk.files.push_back({name.string(), fs::file_size(it->path(), kind)});
    }
  }
  // Reading broke off midway: the entries seen so far are kept and the folder is noted as
  // incomplete.
  if (error) walk.skipped.push_back({folder.string(), error.message(), true});
}

}  // namespace

FolderWalk walkFolder(const fs::path& root, bool showHidden) {
  FolderWalk walk;
  std::vector<fs::path> folders{fs::path()};
  while (!folders.empty()) {
    // Moved out before the pop, because walkOne appends to the same vector and a reference into it
    // would dangle.
    const fs::path relative = std::move(folders.back());
    folders.pop_back();
    walkOne(root, relative, showHidden, walk, folders);
  }
  // The system gives entries in no fixed order; sorting makes the result the same for the same
  // tree. Names compare byte by byte as whole paths, so "a.txt" comes before "a/b", '.' being less
  // than '/'.
  std::sort(walk.files.begin(), walk.files.end(), [](const FileBelow& a, const FileBelow& b) { return a.name < b.name; });
  // The data flags are swapped between the two sides, which puts true before false, while the
  // paths still ascend.
  std::sort(walk.skipped.begin(), walk.skipped.end(),
            [](const SkippedEntry& a, const SkippedEntry& b) { return std::tie(b.data, a.path) < std::tie(a.data, b.path); });
  return walk;
}

std::string failureText(const std::vector<SkippedEntry>& failed, const std::vector<SkippedEntry>& skipped) {
  if (failed.empty() && skipped.empty()) return "";
  auto counted = [](size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
  std::string text;
  if (!failed.empty()) text = "Failed " + counted(failed.size(), "file", "files");
  if (!skipped.empty()) text += (text.empty() ? "Skipped " : " and skipped ") + counted(skipped.size(), "entry", "entries");
  const SkippedEntry& first = failed.empty() ? skipped.front() : failed.front();
  text += ", the first: " + first.path + " (" + first.reason + ")";
  size_t listed = 0;
  for (const std::vector<SkippedEntry>* part : {&failed, &skipped}) {
    for (const SkippedEntry& entry : *part) {
      // The limit is shared by both lists: with 5 failed and 18 skipped, all 5 and the first 15
      // are named, then "and 3 more". The break leaves the inner loop, and the next list stops at
      // its first entry.
      if (listed == kListedEntries) break;
      ++listed;
      text += "\n" + entry.path + " (" + entry.reason + ")";
    }
  }
  const size_t all = failed.size() + skipped.size();
  if (all > kListedEntries) text += "\nand " + std::to_string(all - kListedEntries) + " more";
  return text;
}

// The default error handler would throw on invalid UTF-8; replace substitutes it. An indent of -1
// keeps the text on one line.
std::string jsonText(const nlohmann::json& value) { return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// Decodes each sequence to its code point and checks its range. For E2 82 AC the lead gives 2, the
// next byte 0x82 and the last 0x20AC, which is accepted. E0 80 AF decodes to 0x2F, below 0x800,
// and is refused as overlong. Empty text is valid.
bool isValidUtf8(const std::string& text) {
  size_t i = 0;
  const size_t size = text.size();
  auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
  auto continuation = [&](size_t at) { return at < size && (byte(at) & 0xC0) == 0x80; };
  while (i < size) {
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t point = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, point = lead & 0x07;
    } else {
      return false;
    }
    for (size_t k = 1; k < length; ++k) {
      // Also false past the end, so a sequence cut short is refused without reading beyond the
      // text.
      if (!continuation(i + k)) return false;
      point = (point << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and points past U+10FFFF.
    if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF)) ||
        (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// Judges the text alone, without touching the disk. "a/b" passes; "a/../b" does not, nor does
// "a/", whose trailing slash yields an empty last part.
bool staysInside(const std::string& relativeName) {
  const fs::path path(relativeName);
  if (relativeName.empty() || path.is_absolute()) return false;
  for (const fs::path& part : path) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

}  // namespace kestrio::standin
