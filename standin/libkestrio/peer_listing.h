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
// Every file below the path, names relative to it, sorted by name; throws when it cannot be read.
struct FileBelow {
  std::string name;
  uint64_t size = 0;
};
std::vector<FileBelow> filesBelow(const std::filesystem::path& root, bool showHidden);
nlohmann::json entryJson(int64_t kind, int64_t modified, const std::string& name, uint64_t size);
// A name made of plain components only: none absolute, empty, "." or "..".
bool staysInside(const std::string& relativeName);

}  // namespace kestrio::standin
