#include "engine/reactive.h"

#include <QMetaObject>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace engine {

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    cancel();
    core_ = std::move(other.core_);
    id_ = other.id_;
    other.core_.reset();
  }
  return *this;
}

void Subscription::cancel() {
  if (auto core = std::static_pointer_cast<ChangeNotifier::Core>(core_.lock())) core->listeners.erase(id_);
  core_.reset();
}

ChangeNotifier::ChangeNotifier() : core_(std::make_shared<Core>()) {}

Subscription ChangeNotifier::listen(Listener listener) const {
  int id = core_->nextId++;
  core_->listeners[id] = std::move(listener);
  return Subscription(core_, id);
}

void ChangeNotifier::notifyListeners() const {
  auto core = core_;  // a listener may destroy this notifier
  std::vector<int> ids;
  for (const auto& entry : core->listeners) ids.push_back(entry.first);
  for (int id : ids) {
    auto it = core->listeners.find(id);
    if (it == core->listeners.end()) continue;
    Listener listener = it->second;
    listener();
  }
}

void ChangeNotifier::reportRead() const {
  if (auto tracker = ReadTracker::current()) tracker->add(*this);
}

ReadTracker*& ReadTracker::current() {
  thread_local ReadTracker* tracker = nullptr;
  return tracker;
}

ReadTracker::ReadTracker() : previous_(current()) { current() = this; }

ReadTracker::~ReadTracker() { current() = previous_; }

void ReadTracker::add(const ChangeNotifier& notifier) {
  if (std::find(read_.begin(), read_.end(), &notifier) == read_.end()) read_.push_back(&notifier);
}

std::vector<Subscription> ReadTracker::subscribeAll(const ChangeNotifier::Listener& listener) const {
  std::vector<Subscription> subscriptions;
  for (auto notifier : read_) subscriptions.push_back(notifier->listen(listener));
  return subscriptions;
}

ReactiveView::ReactiveView(Builder builder, QWidget* parent) : QWidget(parent), builder_(std::move(builder)) {
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

void ReactiveView::rebuild() {
  rebuildPending_ = false;
  subscriptions_.clear();
  QWidget* next = nullptr;
  std::vector<Subscription> subscriptions;
  {
    ReadTracker tracker;
    next = builder_();
    subscriptions = tracker.subscribeAll([this] { scheduleRebuild(); });
  }
  subscriptions_ = std::move(subscriptions);
  if (content_) content_->deleteLater();
  content_ = next;
  if (content_) layout()->addWidget(content_);
  ++buildCount_;
}

void ReactiveView::scheduleRebuild() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QPointer<ReactiveView> self(this);
  QMetaObject::invokeMethod(
      this, [self] { if (self && self->rebuildPending_) self->rebuild(); }, Qt::QueuedConnection);
}

}  // namespace engine
