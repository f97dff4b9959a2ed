/*
 * Ties listeners to notifiers and records which notifiers are read. Each tracker is current on its
 * thread while it lives, then hands back to the previous one, so nested trackers must be destroyed
 * in reverse order of creation.
 */
#include "engine/reactive.h"

namespace engine {

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    cancel();
    table_ = std::move(other.table_);
    id_ = other.id_;
    other.table_.reset();
  }
  return *this;
}

void Subscription::cancel() {
  // The table is held weakly: once the notifier and its table are gone, cancelling does nothing.
  if (auto table = table_.lock()) table->erase(id_);
  table_.reset();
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
  subscriptions.reserve(read_.size());
  for (auto notifier : read_) subscriptions.push_back(notifier->listen(listener));
  return subscriptions;
}

}  // namespace engine
