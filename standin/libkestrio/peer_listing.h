#pragma once
// The stand-in peer's directory listings, read from this machine's disk, in the core's JSON form:
// {"id", "path", "entries": [{"entry_type", "modified_time", "name", "size"}]}, folders of kind 0, files of kind 4.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrio::standin {

inline constexpr int64_t kFolderKind = 0;
inline constexpr int64_t kFileKind = 4;

// The directory's own entries; extra names are listed as empty files after them. Throws when it cannot be read.
nlohmann::json listDirectory(const std::string& path, bool showHidden, int64_t id = 0,
                             const std::vector<std::string>& extraNames = {});
// One listing without entries for every empty directory below the path.
nlohmann::json emptyDirectories(const std::string& path, bool showHidden);
struct FileBelow {
  std::string name;
  uint64_t size = 0;
};
// What a walk left out or a copy could not finish, and why ("a link to a folder", "Permission denied", ...).
struct SkippedEntry {
  std::string path;
  std::string reason;
  bool data = false;  // contents left out (an unreadable file or folder, a name not UTF-8), not a link or device
};
struct FolderWalk {
  std::vector<FileBelow> files;  // sorted by name
  std::vector<SkippedEntry> skipped;
};
// Every file below the root under its own path in the folder (the lexical path, relative to the root). A link
// to a file counts as a file of its target's contents; a link to a folder is not followed. What cannot be read
// or sent (a link to a folder, a broken link, an unreadable folder or file, a name not valid UTF-8) is skipped,
// the data before the links, each part by path.
// Throws when the root itself cannot be read.
FolderWalk walkFolder(const std::filesystem::path& root, bool showHidden);
// How many entries of a job one line names after the summary; the rest are counted.
inline constexpr size_t kListedEntries = 20;
// The summary "Failed 1 file and skipped 3 entries, the first: /a/b (Permission denied)", then one line per entry,
// the failed files first: "/a/b (Permission denied)", at most kListedEntries of them, then "and 2 more".
std::string failureText(const std::vector<SkippedEntry>& failed, const std::vector<SkippedEntry>& skipped);
nlohmann::json entryJson(int64_t kind, int64_t modified, const std::string& name, uint64_t size);
// The JSON text with every byte sequence that is not UTF-8 shown as U+FFFD, so a name the system allows but
// JSON cannot carry is listed instead of failing the whole listing.
std::string jsonText(const nlohmann::json& value);
bool isValidUtf8(const std::string& text);
// A name made of plain components only: none absolute, empty, "." or "..".
bool staysInside(const std::string& relativeName);

}  // namespace kestrio::standin
