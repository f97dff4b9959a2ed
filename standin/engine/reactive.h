#pragma once
// Observable values, lists and maps. Views that read them rebuild after a change (reactive_view.h);
// lists and maps also tell row by row what changed, for the item models of long lists
// (observable_model.h).
#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace engine {

// A table of listeners that subscriptions remove themselves from.
class ListenerTableBase {
 public:
  virtual ~ListenerTableBase() = default;
  virtual void erase(int id) = 0;
};

// Holds a listener on a notifier; removing it when destroyed.
class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<ListenerTableBase> table, int id) : table_(std::move(table)), id_(id) {}
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  Subscription(Subscription&& other) noexcept { *this = std::move(other); }
  Subscription& operator=(Subscription&& other) noexcept;
  ~Subscription() { cancel(); }
  void cancel();
  // True while this listens to the given table.
  bool listensTo(const std::shared_ptr<ListenerTableBase>& table) const { return table_.lock() == table; }

 private:
  std::weak_ptr<ListenerTableBase> table_;
  int id_ = 0;
};

template <typename... Args>
class ListenerTable : public ListenerTableBase {
 public:
  using Listener = std::function<void(Args...)>;
  static Subscription add(const std::shared_ptr<ListenerTable>& table, Listener listener) {
    int id = table->nextId_++;
    table->listeners_[id] = std::move(listener);
    return Subscription(table, id);
  }
  void erase(int id) override { listeners_.erase(id); }
  // Calls every listener; one may remove others, or destroy the owner of the table.
  static void call(const std::shared_ptr<ListenerTable>& table, Args... args) {
    if (table->listeners_.empty()) return;
    auto keep = table;
    std::vector<int> ids;
    ids.reserve(table->listeners_.size());
    for (const auto& entry : table->listeners_) ids.push_back(entry.first);
    for (int id : ids) {
      auto it = table->listeners_.find(id);
      if (it == table->listeners_.end()) continue;
      Listener listener = it->second;
      listener(args...);
    }
  }

 private:
  std::map<int, Listener> listeners_;
  int nextId_ = 1;
};

class ChangeNotifier {
 public:
  using Listener = std::function<void()>;
  ChangeNotifier() : listeners_(std::make_shared<ListenerTable<>>()) {}
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;
  virtual ~ChangeNotifier() = default;

  [[nodiscard]] Subscription listen(Listener listener) const {
    return ListenerTable<>::add(listeners_, std::move(listener));
  }
  void notifyListeners() const { ListenerTable<>::call(listeners_); }
  bool heardBy(const Subscription& subscription) const { return subscription.listensTo(listeners_); }

 protected:
  // Tells a view that is building that it depends on this notifier.
  void reportRead() const;
  // Forgets every listener; their subscriptions hear nothing more.
  void dropListeners() { listeners_ = std::make_shared<ListenerTable<>>(); }

 private:
  std::shared_ptr<ListenerTable<>> listeners_;
};

// Collects the notifiers read while it is the current tracker.
class ReadTracker {
 public:
  ReadTracker();
  ~ReadTracker();
  ReadTracker(const ReadTracker&) = delete;
  ReadTracker& operator=(const ReadTracker&) = delete;
  const std::vector<const ChangeNotifier*>& read() const { return read_; }
  // Subscribes to every notifier read.
  std::vector<Subscription> subscribeAll(const ChangeNotifier::Listener& listener) const;

 private:
  friend class ChangeNotifier;
  static ReadTracker*& current();
  void add(const ChangeNotifier& notifier);
  std::vector<const ChangeNotifier*> read_;
  ReadTracker* previous_;
};

template <typename T>
class Observable : public ChangeNotifier {
 public:
  explicit Observable(T initial = T{}) : value_(std::move(initial)) {}
  const T& get() const {
    reportRead();
    return value_;
  }
  const T& operator()() const { return get(); }
  // Notifies only when the value changes.
  void set(T value) {
    if (value_ == value) return;
    value_ = std::move(value);
    notifyListeners();
  }

 private:
  T value_;
};

// Rows [first, first + count) inserted, removed or changed; or all rows replaced (reset); or the
// rows' owner going away (gone: there are no rows any more).
struct RowChange {
  enum class Kind { inserted, removed, changed, reset, gone };
  Kind kind;
  size_t first = 0;
  size_t count = 0;
};

// A notifier of rows: row listeners hear of each change just before it (done false) and just after
// it (done true), then every plain listener is told.
class RowNotifier : public ChangeNotifier {
 public:
  using RowListener = std::function<void(const RowChange&, bool done)>;
  RowNotifier() : rowListeners_(std::make_shared<ListenerTable<const RowChange&, bool>>()) {}
  ~RowNotifier() override { tellRows({RowChange::Kind::gone}, false); }
  [[nodiscard]] Subscription listenRows(RowListener listener) const {
    return ListenerTable<const RowChange&, bool>::add(rowListeners_, std::move(listener));
  }

 protected:
  template <typename Apply>
  void changeRows(const RowChange& change, Apply&& apply) {
    tellRows(change, false);
    apply();
    tellRows(change, true);
    notifyListeners();
  }

 private:
  void tellRows(const RowChange& change, bool done) const {
    ListenerTable<const RowChange&, bool>::call(rowListeners_, change, done);
  }
  std::shared_ptr<ListenerTable<const RowChange&, bool>> rowListeners_;
};

template <typename T>
class ObservableList : public RowNotifier {
 public:
  using Row = T;
  const std::vector<T>& items() const {
    reportRead();
    return items_;
  }
  size_t size() const { return items().size(); }
  const T& at(size_t index) const { return items().at(index); }
  void add(T item) { insert(items_.size(), std::move(item)); }
  void insert(size_t index, T item) {
    if (index > items_.size()) throw std::out_of_range("ObservableList::insert");
    changeRows({RowChange::Kind::inserted, index, 1}, [&] { items_.insert(iterator(index), std::move(item)); });
  }
  void removeAt(size_t index) {
    if (index >= items_.size()) throw std::out_of_range("ObservableList::removeAt");
    changeRows({RowChange::Kind::removed, index, 1}, [&] { items_.erase(iterator(index)); });
  }
  // Replaces one item; the listeners hear of it only when it is not equal to the one there.
  void replace(size_t index, T item) {
    if (index >= items_.size()) throw std::out_of_range("ObservableList::replace");
    if constexpr (std::equality_comparable<T>) {
      // An equal item may still differ in what its equality leaves out: it is kept, without a notice.
      if (items_[index] == item) {
        items_[index] = std::move(item);
        return;
      }
    }
    changeRows({RowChange::Kind::changed, index, 1}, [&] { items_[index] = std::move(item); });
  }
  void assign(std::vector<T> items) {
    changeRows({RowChange::Kind::reset}, [&] { items_ = std::move(items); });
  }
  void clear() { assign({}); }

  // Rows without making a building view depend on them (for item models, which follow row changes).
  size_t rowCount() const { return items_.size(); }
  const T& row(size_t index) const { return items_[index]; }

 private:
  typename std::vector<T>::iterator iterator(size_t index) {
    return items_.begin() + static_cast<std::ptrdiff_t>(index);
  }
  std::vector<T> items_;
};

// A map kept in key order; its rows are its entries in that order.
template <typename K, typename V>
class ObservableMap : public RowNotifier {
 public:
  using Row = std::pair<K, V>;
  std::optional<V> get(const K& key) const {
    reportRead();
    auto it = find(key);
    return it == map_.end() || it->first != key ? std::nullopt : std::optional<V>(it->second);
  }
  const std::vector<Row>& entries() const {
    reportRead();
    return map_;
  }
  // The row of a key, if present.
  std::optional<size_t> rowOf(const K& key) const {
    reportRead();
    auto it = find(key);
    if (it == map_.end() || it->first != key) return std::nullopt;
    return static_cast<size_t>(it - map_.begin());
  }
  // Nothing happens when the key already holds an equal value.
  void set(const K& key, V value) {
    auto it = find(key);
    const auto index = static_cast<size_t>(it - map_.begin());
    if (it != map_.end() && it->first == key) {
      if (it->second == value) return;
      changeRows({RowChange::Kind::changed, index, 1}, [&] { map_[index].second = std::move(value); });
    } else {
      changeRows({RowChange::Kind::inserted, index, 1},
                 [&] { map_.emplace(map_.begin() + static_cast<std::ptrdiff_t>(index), key, std::move(value)); });
    }
  }
  void remove(const K& key) {
    auto it = find(key);
    if (it == map_.end() || it->first != key) return;
    const auto index = static_cast<size_t>(it - map_.begin());
    changeRows({RowChange::Kind::removed, index, 1}, [&] { map_.erase(map_.begin() + static_cast<std::ptrdiff_t>(index)); });
  }
  void clear() {
    if (map_.empty()) return;
    changeRows({RowChange::Kind::reset}, [&] { map_.clear(); });
  }

  size_t rowCount() const { return map_.size(); }
  const Row& row(size_t index) const { return map_[index]; }

 private:
  typename std::vector<Row>::const_iterator find(const K& key) const {
    return std::lower_bound(map_.begin(), map_.end(), key, [](const Row& row, const K& k) { return row.first < k; });
  }
  std::vector<Row> map_;
};

}  // namespace engine
