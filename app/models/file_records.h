#pragma once
// The records of the file-transfer window: directory entries, listings and their sort orders, the listing
// options of a pane and a pane's selection.
#include <QDateTime>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/reactive.h"

namespace models {

struct Entry {
  int64_t entryType = 4;
  int64_t modifiedTime = 0;  // seconds since the epoch
  std::string name;
  std::string path;  // filled in by FileDirectory::format
  int64_t size = 0;

  bool isDirectory() const { return entryType < 3; }
  bool isDrive() const { return entryType == 3; }
  bool isFile() const { return entryType > 3; }
  QDateTime lastModified() const { return QDateTime::fromMSecsSinceEpoch(modifiedTime * 1000); }
  // Every key present with its type, else nlohmann::json's type or out-of-range error.
  static Entry fromJson(const nlohmann::json& json);
  bool operator==(const Entry&) const = default;
};

using EntryPtr = std::shared_ptr<Entry>;

enum class SortBy { name, type, modified, size };
// "Name", "Type", "Modified", "Size".
std::string sortByText(SortBy sort);

// A new list; the input stays as it is.
std::vector<EntryPtr> sortList(const std::vector<EntryPtr>& entries, SortBy sort, bool ascending);

struct FileDirectory {
  std::vector<EntryPtr> entries;
  int64_t id = 0;  // a job's id when the listing answers a job's request
  std::string path;

  static FileDirectory fromJson(const nlohmann::json& json);
  void format(bool isWindows, std::optional<SortBy> sort = std::nullopt, bool ascending = true);
  void changeSortStyle(SortBy sort, bool ascending = true);
  void clear() { *this = FileDirectory{}; }
};

struct DirectoryOptions {
  std::string home;
  bool showHidden = false;
  bool isWindows = false;
  void clear() { *this = DirectoryOptions{}; }
  bool operator==(const DirectoryOptions&) const = default;
};

// A pane's options and listing, the pane's own objects.
struct DirectoryData {
  std::shared_ptr<const DirectoryOptions> options;
  std::shared_ptr<const FileDirectory> directory;
};

// A record changed in place and announced by hand.
template <typename T>
class ObservableRecord : public engine::ChangeNotifier {
 public:
  const T& get() const {
    reportRead();
    return *value_;
  }
  // Changes without telling; announce() tells.
  T& edit() { return *value_; }
  void announce() const { notifyListeners(); }
  void set(T value) {
    *value_ = std::move(value);
    notifyListeners();
  }
  // The held object itself (for DirectoryData).
  std::shared_ptr<const T> shared() const { return value_; }

 private:
  std::shared_ptr<T> value_ = std::make_shared<T>();
};

// The listing a pane shows; its rows are the entries, so an item model can follow it.
class ObservableDirectory : public engine::RowNotifier {
 public:
  using Row = EntryPtr;
  const FileDirectory& get() const {
    reportRead();
    return *directory_;
  }
  void set(FileDirectory directory) {
    changeRows({engine::RowChange::Kind::reset}, [&] { *directory_ = std::move(directory); });
  }
  // Re-sorts in place and announces the new order.
  void changeSortStyle(SortBy sort, bool ascending) {
    changeRows({engine::RowChange::Kind::reset}, [&] { directory_->changeSortStyle(sort, ascending); });
  }
  void clear() { set({}); }
  std::shared_ptr<const FileDirectory> shared() const { return directory_; }
  size_t rowCount() const { return directory_->entries.size(); }
  const EntryPtr& row(size_t index) const { return directory_->entries[index]; }

 private:
  std::shared_ptr<FileDirectory> directory_ = std::make_shared<FileDirectory>();
};

class SelectedItems {
 public:
  explicit SelectedItems(bool isLocal) : isLocal(isLocal) {}
  const bool isLocal;
  engine::ObservableList<EntryPtr> items;

  // A drive or an entry already selected (the same object) is left out.
  void add(const EntryPtr& entry);
  void remove(const EntryPtr& entry);
  void clear() { items.clear(); }
  void selectAll(std::vector<EntryPtr> entries) { items.assign(std::move(entries)); }
  // Not empty, and not only drives.
  bool valid() const;
};

}  // namespace models
