/*
 * Keeps overlay entries stretched over a covered widget and stacked above its other children. The
 * host filters the covered widget's events: a resize or a foreign child makes placeEntries apply
 * size and order again. A shared key points back to its host, so that holders of the key find the
 * overlay; OverlayKeyState falls back to the window's own. The back interceptors are a separate
 * registry of the window.
 */
#include "common/overlay_host.h"

#include <QChildEvent>
#include <QEvent>
#include <algorithm>

#include "engine/engine.h"

namespace common {

OverlayHost::OverlayHost(QWidget* covered, std::shared_ptr<OverlayKey> key)
    : QObject(covered), covered_(covered), key_(std::move(key)) {
  key_->host_ = this;
  covered_->installEventFilter(this);
}

OverlayHost::~OverlayHost() {
  // Another host may have taken over the key since; its registration must survive the end of this
  // one.
  if (key_->host_ == this) key_->host_ = nullptr;
}

void OverlayHost::insert(QWidget* entry) {
  // Listed before it gets its parent, so that the ChildAdded event raised by setParent finds it as
  // an entry and schedules no restacking.
  entries_.emplace_back(entry);
  entry->setParent(covered_);
  entry->setGeometry(covered_->rect());
  entry->show();
  entry->raise();
}

void OverlayHost::remove(QWidget* entry) {
  auto it = std::find(entries_.begin(), entries_.end(), entry);
  if (it == entries_.end()) return;
  entries_.erase(it);
  entry->hide();
  // Deferred deletion keeps the entry alive until the event loop runs again, so it can be removed
  // from its own event handler.
  entry->deleteLater();
}

void OverlayHost::placeEntries() {
  // Entries deleted elsewhere leave null pointers, which must go before the loop dereferences
  // them. Raising in list order leaves the latest on top.
  entries_.erase(std::remove(entries_.begin(), entries_.end(), nullptr), entries_.end());
  for (auto& entry : entries_) {
    entry->setGeometry(covered_->rect());
    entry->raise();
  }
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched != covered_) return false;
  if (event->type() == QEvent::Resize) placeEntries();
  // A view added to the covered one later stays below the entries.
  if (event->type() == QEvent::ChildAdded) {
    auto child = static_cast<QChildEvent*>(event)->child();
    bool isEntry = std::find(entries_.begin(), entries_.end(), child) != entries_.end();
    if (!isEntry) QMetaObject::invokeMethod(this, [this] { placeEntries(); }, Qt::QueuedConnection);
  }
  return false;
}

namespace {
struct NavigatorKey {
  std::shared_ptr<OverlayKey> key = std::make_shared<OverlayKey>();
};
}  // namespace

const std::shared_ptr<OverlayKey>& globalKey(engine::Engine& window) { return window.global<NavigatorKey>().key; }

OverlayHost* windowOverlay(engine::Engine& window) { return globalKey(window)->host(); }

OverlayHost* OverlayKeyState::state() const {
  if (OverlayHost* host = key_->host()) return host;
  return windowOverlay(*window_);
}

int BackButtonInterceptors::add(const std::string& name, Interceptor interceptor) {
  int id = nextId_++;
  entries_.push_back({name, id, std::move(interceptor)});
  return id;
}

void BackButtonInterceptors::remove(const std::string& name, int id) {
  std::erase_if(entries_, [&](const Entry& e) { return e.name == name && e.id == id; });
}

bool BackButtonInterceptors::has(const std::string& name) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
}

bool BackButtonInterceptors::dispatch() {
  // An interceptor may remove itself or others while it runs.
  std::vector<Entry> snapshot(entries_.rbegin(), entries_.rend());
  for (auto& entry : snapshot) {
    if (entry.interceptor()) return true;
  }
  return false;
}

BackButtonInterceptors& backButtonInterceptors(engine::Engine& window) {
  return window.global<BackButtonInterceptors>();
}

}  // namespace common
