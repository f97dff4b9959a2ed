/*
 * Builds directory listings from JSON, gives their entries full paths, sorts them and keeps the
 * user's selection. Parsing is strict and throws on a missing or mistyped field, and entry paths
 * stay unset until format joins them with the folder's path. Entries are shared pointers: sorting
 * reorders the pointers without copying entries, and the selection recognises an entry by pointer,
 * not by name.
 */
#include "models/file_records.h"

#include <algorithm>

#include "utils/path_util.h"

namespace models {

namespace {

// The value of a key that must be there with this type.
template <typename T>
T required(const nlohmann::json& json, const char* key) {
  // at() throws when the key is missing. The type check below matters for numbers, since get would
  // quietly turn 1.5 into 1.
  const nlohmann::json& value = json.at(key);
  if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) throw std::invalid_argument(std::string("\"") + key + "\" is not a text");
  } else {
    if (!value.is_number_integer()) throw std::invalid_argument(std::string("\"") + key + "\" is not an integer");
  }
  return value.get<T>();
}

std::string lower(const std::string& text) {
  std::string out = text;
  // Taken as unsigned char because std::tolower is undefined for negative values, which bytes
  // outside ASCII can give.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// "a.tar.gz" gives "gz", ".profile" gives "profile", and a name without a dot, such as "readme",
// is returned whole.
std::string extension(const std::string& lowered) {
  const size_t dot = lowered.rfind('.');
  return dot == std::string::npos ? lowered : lowered.substr(dot + 1);
}

bool leading(const EntryPtr& e) { return e->isDirectory() || e->isDrive(); }

}  // namespace

Entry Entry::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw std::invalid_argument("an entry is not an object");
  Entry entry;
  entry.entryType = required<int64_t>(json, "entry_type");
  entry.modifiedTime = required<int64_t>(json, "modified_time");
  entry.name = required<std::string>(json, "name");
  entry.size = required<int64_t>(json, "size");
  return entry;
}

FileDirectory FileDirectory::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw std::invalid_argument("a listing is not an object");
  FileDirectory directory;
  directory.id = required<int64_t>(json, "id");
  directory.path = required<std::string>(json, "path");
  const nlohmann::json& entries = json.at("entries");
  if (!entries.is_array()) throw std::invalid_argument("\"entries\" is not a list");
  directory.entries.reserve(entries.size());
  // One bad entry throws and so rejects the whole listing.
  for (const nlohmann::json& item : entries) directory.entries.push_back(std::make_shared<Entry>(Entry::fromJson(item)));
  return directory;
}

// Writes through the shared pointers, so other holders of these entries see the new paths too.
// Without a sort the order stays as received.
void FileDirectory::format(bool isWindows, std::optional<SortBy> sort, bool ascending) {
  for (const EntryPtr& entry : entries) entry->path = utils::PathUtil::join(path, entry->name, isWindows);
  if (sort) changeSortStyle(*sort, ascending);
}

void FileDirectory::changeSortStyle(SortBy sort, bool ascending) { entries = sortList(entries, sort, ascending); }

std::string sortByText(SortBy sort) {
  switch (sort) {
    case SortBy::name: return "Name";
    case SortBy::type: return "Type";
    case SortBy::modified: return "Modified";
    case SortBy::size: return "Size";
  }
  return "";
}

// Sorts two groups apart and joins them, front first. Keys are computed once per entry, not at
// each comparison; entries with equal keys come in no fixed order.
std::vector<EntryPtr> sortList(const std::vector<EntryPtr>& entries, SortBy sort, bool ascending) {
  struct Keyed {
    EntryPtr entry;
    std::string key;  // lower-cased name, or extension for files by type
  };
  std::vector<Keyed> front, back;
  for (const EntryPtr& e : entries) {
    std::string name = lower(e->name);
    // By modified time, directories and drives are mixed in with the files, so front stays empty.
    const bool lead = sort != SortBy::modified && leading(e);
    if (!lead && sort == SortBy::type) name = extension(name);
    (lead ? front : back).push_back({e, std::move(name)});
  }
  auto byKey = [](const Keyed& a, const Keyed& b) { return a.key < b.key; };
  // The front group goes by name even when the files are sorted by size or type.
  std::sort(front.begin(), front.end(), byKey);
  switch (sort) {
    case SortBy::name:
    case SortBy::type: std::sort(back.begin(), back.end(), byKey); break;
    case SortBy::size:
      // Ascending puts the largest first here, and the newest first for modified time.
      std::sort(back.begin(), back.end(), [](const Keyed& a, const Keyed& b) { return a.entry->size > b.entry->size; });
      break;
    case SortBy::modified:
      std::sort(back.begin(), back.end(),
                [](const Keyed& a, const Keyed& b) { return a.entry->modifiedTime > b.entry->modifiedTime; });
      break;
  }
  // Each group is reversed on its own, which keeps directories on top. By size, folders a and b
  // with files of 10 and 300 give a, b, 300, 10 ascending and b, a, 10, 300 descending.
  if (!ascending) {
    std::reverse(front.begin(), front.end());
    std::reverse(back.begin(), back.end());
  }
  std::vector<EntryPtr> out;
  out.reserve(entries.size());
  for (auto* group : {&front, &back}) {
    for (Keyed& k : *group) out.push_back(std::move(k.entry));
  }
  return out;
}

// Drives and entries already selected are ignored. The same file from a later listing is another
// pointer and counts as new.
void SelectedItems::add(const EntryPtr& entry) {
  if (entry->isDrive()) return;
  const auto& list = items.items();
  if (std::find(list.begin(), list.end(), entry) != list.end()) return;
  items.add(entry);
}

void SelectedItems::remove(const EntryPtr& entry) {
  const auto& list = items.items();
  auto it = std::find(list.begin(), list.end(), entry);
  if (it != list.end()) items.removeAt(static_cast<size_t>(it - list.begin()));
}

// False for an empty selection, as it needs at least one entry that is not a drive.
bool SelectedItems::valid() const {
  const auto& list = items.items();
  return std::any_of(list.begin(), list.end(), [](const EntryPtr& e) { return !e->isDrive(); });
}

}  // namespace models
