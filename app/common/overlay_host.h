#pragma once
// Overlays: a layer of entries over a view (a window's root, a session page), the keys by which code finds
// one, and the window's back-action interceptors.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace common {

class OverlayHost;

// The key an overlay carries; whoever holds it finds that overlay while it lives.
class OverlayKey {
 public:
  OverlayHost* host() const { return host_; }

 private:
  friend class OverlayHost;
  QPointer<OverlayHost> host_;
};

// Entries over a covered view: each entry fills the view, a later entry stands above the earlier ones.
// The host is a child of the covered view and goes with it.
class OverlayHost : public QObject {
 public:
  explicit OverlayHost(QWidget* covered, std::shared_ptr<OverlayKey> key = std::make_shared<OverlayKey>());
  ~OverlayHost() override;

  QWidget* covered() const { return covered_; }
  const std::shared_ptr<OverlayKey>& key() const { return key_; }
  // The entry becomes a child of the covered view, at the top.
  void insert(QWidget* entry);
  // Takes the entry away and deletes it; an entry that is not here is ignored.
  void remove(QWidget* entry);
  const std::vector<QPointer<QWidget>>& entries() const { return entries_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeEntries();

  QWidget* covered_;
  std::shared_ptr<OverlayKey> key_;
  std::vector<QPointer<QWidget>> entries_;
};

// The key of the window's navigator, made at first use; the window's shell installs it on its overlay.
const std::shared_ptr<OverlayKey>& globalKey(engine::Engine& window);
// The overlay of the window's navigator, or null.
OverlayHost* windowOverlay(engine::Engine& window);

// Holds the key of the overlay a dialog manager shows its dialogs on.
class OverlayKeyState {
 public:
  explicit OverlayKeyState(engine::Engine& window, std::shared_ptr<OverlayKey> key = std::make_shared<OverlayKey>())
      : window_(&window), key_(std::move(key)) {}
  // The overlay carrying the key, else the window's navigator overlay, else null.
  OverlayHost* state() const;
  const std::shared_ptr<OverlayKey>& key() const { return key_; }

 private:
  engine::Engine* window_;
  std::shared_ptr<OverlayKey> key_;
};

// The window's interceptors of the system back action, newest first; each is registered under a name.
class BackButtonInterceptors {
 public:
  // true: the back action is consumed.
  using Interceptor = std::function<bool()>;
  // Answers a registration id; a later one under the same name stands beside the earlier.
  int add(const std::string& name, Interceptor interceptor);
  // Removes the name's registration with that id only.
  void remove(const std::string& name, int id);
  bool has(const std::string& name) const;
  // Offers a back action to the interceptors; true when one consumed it.
  bool dispatch();

 private:
  struct Entry {
    std::string name;
    int id;
    Interceptor interceptor;
  };
  std::vector<Entry> entries_;
  int nextId_ = 1;
};

BackButtonInterceptors& backButtonInterceptors(engine::Engine& window);

}  // namespace common
