#pragma once
// Observable values, lists and maps; views that rebuild when something they read changes.
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace engine {

class ChangeNotifier;

// Holds a listener on a notifier; removing it when destroyed.
class Subscription {
 public:
  Subscription() = default;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  Subscription(Subscription&& other) noexcept { *this = std::move(other); }
  Subscription& operator=(Subscription&& other) noexcept;
  ~Subscription() { cancel(); }
  void cancel();

 private:
  friend class ChangeNotifier;
  Subscription(std::weak_ptr<void> core, int id) : core_(std::move(core)), id_(id) {}
  std::weak_ptr<void> core_;
  int id_ = 0;
};

class ChangeNotifier {
 public:
  using Listener = std::function<void()>;
  ChangeNotifier();
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;
  virtual ~ChangeNotifier() = default;

  [[nodiscard]] Subscription listen(Listener listener) const;
  void notifyListeners() const;

 protected:
  // Tells a view that is building that it depends on this notifier.
  void reportRead() const;

 private:
  friend class ReadTracker;
  struct Core {
    std::map<int, Listener> listeners;
    int nextId = 1;
  };
  friend class Subscription;
  std::shared_ptr<Core> core_;
};

// Collects the notifiers read while it is the current tracker.
class ReadTracker {
 public:
  ReadTracker();
  ~ReadTracker();
  ReadTracker(const ReadTracker&) = delete;
  ReadTracker& operator=(const ReadTracker&) = delete;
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

template <typename T>
class ObservableList : public ChangeNotifier {
 public:
  const std::vector<T>& items() const {
    reportRead();
    return items_;
  }
  size_t size() const { return items().size(); }
  void add(T item) {
    items_.push_back(std::move(item));
    notifyListeners();
  }
  void removeAt(size_t index) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    notifyListeners();
  }
  void assign(std::vector<T> items) {
    items_ = std::move(items);
    notifyListeners();
  }
  void clear() { assign({}); }

 private:
  std::vector<T> items_;
};

template <typename K, typename V>
class ObservableMap : public ChangeNotifier {
 public:
  std::optional<V> get(const K& key) const {
    reportRead();
    auto it = map_.find(key);
    return it == map_.end() ? std::nullopt : std::optional<V>(it->second);
  }
  const std::map<K, V>& entries() const {
    reportRead();
    return map_;
  }
  void set(const K& key, V value) {
    auto it = map_.find(key);
    if (it != map_.end() && it->second == value) return;
    map_[key] = std::move(value);
    notifyListeners();
  }
  void remove(const K& key) {
    if (map_.erase(key)) notifyListeners();
  }
  void clear() {
    if (map_.empty()) return;
    map_.clear();
    notifyListeners();
  }

 private:
  std::map<K, V> map_;
};

// A view whose content the builder makes again, on the next loop turn, after anything it read changed.
class ReactiveView : public QWidget {
 public:
  using Builder = std::function<QWidget*()>;
  explicit ReactiveView(Builder builder, QWidget* parent = nullptr);
  // Builds the content again now.
  void rebuild();
  int buildCount() const { return buildCount_; }
  QWidget* content() const { return content_; }

 private:
  void scheduleRebuild();

  Builder builder_;
  QWidget* content_ = nullptr;
  std::vector<Subscription> subscriptions_;
  bool rebuildPending_ = false;
  int buildCount_ = 0;
};

}  // namespace engine
