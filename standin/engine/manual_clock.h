#pragma once
// The engine's clock. Real time by default; while a ManualClock lives, the engine's timers and delays
// wait for it instead, and a test moves time on with advance() without waiting.
#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace engine {

class ManualClock {
 public:
  // Installs this clock for the engine's timers and delays; one at a time.
  ManualClock();
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  // The installed clock, or null while time is real.
  static ManualClock* active();

  std::chrono::milliseconds now() const { return now_; }
  // Moves time on by `by`: every timer due on the way fires at its own time, in order (equal times in the
  // order they were set), and the loop's posted work runs after each, so work it starts can set new timers.
  void advance(std::chrono::milliseconds by);
  // Timers still waiting.
  std::size_t pending() const { return entries_.size(); }

  // Runs fn at now() + delay (then every period when one is given) while context lives; null context: always.
  // Answers an id for cancel().
  std::uint64_t schedule(QObject* context, std::chrono::milliseconds delay, std::function<void()> fn,
                         std::chrono::milliseconds period = std::chrono::milliseconds(0));
  void cancel(std::uint64_t id);

 private:
  struct Entry {
    bool hasContext;
    QPointer<QObject> context;
    std::function<void()> fn;
    std::chrono::milliseconds period;
  };
  using Key = std::pair<std::chrono::milliseconds, std::uint64_t>;  // due time, then order of setting

  std::chrono::milliseconds now_{0};
  std::map<Key, Entry> entries_;
  std::map<std::uint64_t, Key> keys_;
};

// Milliseconds on the engine's clock: the manual clock's time while one is installed, else a steady clock.
std::chrono::milliseconds clockNow();

}  // namespace engine
