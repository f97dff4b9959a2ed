/*
 * Keeps timers in a map ordered by due time and then id, and runs them only while advance() moves
 * the time on. A second map leads from an id to its key so that cancel() can find the entry; both
 * maps must change together. The installed clock is a process-wide pointer, which clockNow()
 * consults before it falls back to the steady clock.
 */
#include "engine/manual_clock.h"

#include <QCoreApplication>
#include <stdexcept>

namespace engine {
namespace {
ManualClock* installed = nullptr;
std::uint64_t nextId = 1;  // ids stay unique across clocks, so a stale cancel() hits nothing
}

ManualClock::ManualClock() {
  if (installed) throw std::logic_error("a manual clock is already installed");
  installed = this;
}

ManualClock::~ManualClock() {
  if (installed == this) installed = nullptr;
}

ManualClock* ManualClock::active() { return installed; }

std::uint64_t ManualClock::schedule(QObject* context, std::chrono::milliseconds delay, std::function<void()> fn,
                                    std::chrono::milliseconds period) {
  const auto id = nextId++;
  // A negative delay counts as zero, so the timer is due at the current time.
  const Key key{now_ + std::max(delay, std::chrono::milliseconds(0)), id};
  entries_.emplace(key, Entry{context != nullptr, context, std::move(fn), period});
  keys_.emplace(id, key);
  return id;
}

void ManualClock::cancel(std::uint64_t id) {
  auto found = keys_.find(id);
  if (found == keys_.end()) return;
  entries_.erase(found->second);
  keys_.erase(found);
}

void ManualClock::advance(std::chrono::milliseconds by) {
  const auto target = now_ + by;
  QCoreApplication::sendPostedEvents();
  while (!entries_.empty() && entries_.begin()->first.first <= target) {
    // Taken out of both maps before it runs, so the callback can schedule or cancel timers freely.
    auto node = entries_.extract(entries_.begin());
    const auto [due, id] = node.key();
    Entry entry = std::move(node.mapped());
    keys_.erase(id);
    now_ = due;
    // A timer whose context has died is dropped here, and a periodic one isn't set again.
    if (entry.hasContext && !entry.context) continue;
    if (entry.period.count() > 0) {
      // A periodic timer keeps its id, so cancel() from inside its own run still stops it.
      const Key next{due + entry.period, id};
      // The next run counts from the due time: with a period of 30 first due at 30, advance(100)
      // fires at 30, 60 and 90, leaves 120 waiting and ends at 100.
      entries_.emplace(next, Entry{entry.hasContext, entry.context, entry.fn, entry.period});
      keys_.emplace(id, next);
    }
    entry.fn();
    QCoreApplication::sendPostedEvents();
  }
  now_ = target;
}

std::chrono::milliseconds clockNow() {
  if (installed) return installed->now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace engine
