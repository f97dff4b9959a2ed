#pragma once
// The base of every recognizer, and the dispatcher that feeds a set of them: for each pointer-down the
// dispatcher asks every recognizer whether the pointer is allowed and hands it over, routes the event,
// and closes the pointer's arena; an up or cancel is routed and then sweeps the arena.
#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/widgets/gestures/arena.h"
#include "common/widgets/gestures/pointer_event.h"
#include "common/widgets/gestures/pointer_router.h"

namespace gestures {

class GestureRecognizer;

class GestureDispatcher {
 public:
  GestureDispatcher() = default;
  GestureDispatcher(const GestureDispatcher&) = delete;
  GestureDispatcher& operator=(const GestureDispatcher&) = delete;

  GestureArenaManager arena;
  PointerRouter router;
  // Context of the recognizers' timers; they end with the dispatcher.
  QObject timerContext;

  // Recognizers take part in the order added.
  void add(GestureRecognizer* recognizer) { recognizers_.push_back(recognizer); }
  void remove(GestureRecognizer* recognizer);
  void handleEvent(const PointerEvent& event);

 private:
  std::vector<GestureRecognizer*> recognizers_;
};

class GestureRecognizer : public GestureArenaMember {
 public:
  explicit GestureRecognizer(GestureDispatcher& dispatcher) : dispatcher_(dispatcher) {}
  ~GestureRecognizer() override;
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  // Called for every pointer-down the dispatcher sees.
  void addPointer(const PointerEvent& down);
  // The base test: the pointer's device kind is supported (every kind unless limited).
  virtual bool isPointerAllowed(const PointerEvent& down) const;
  virtual void addAllowedPointer(const PointerEvent& down) = 0;
  void acceptGesture(int) override {}
  virtual void dispose() {}

  // Limits the device kinds taken; none: every kind.
  std::optional<std::set<PointerDeviceKind>> supportedDevices;
  // The device kind of a pointer that is down.
  std::optional<PointerDeviceKind> getKindForPointer(int pointer) const;
  // The pointer went up or was cancelled.
  void forgetPointer(int pointer) { kinds_.erase(pointer); }

 protected:
  // Runs a callback; an exception it throws is written to the debug log and goes no further.
  void invokeCallback(const std::string& name, const std::function<void()>& callback) const;
  GestureArenaManager& arena() { return dispatcher_.arena; }
  PointerRouter& router() { return dispatcher_.router; }
  QObject* timerContext() { return &dispatcher_.timerContext; }

 private:
  GestureDispatcher& dispatcher_;
  std::map<int, PointerDeviceKind> kinds_;
};

// A recognizer that follows the pointers it tracks until each goes up: it joins their arenas, gets their
// events through handleEvent, and hears when the last one is no longer tracked.
class OneSequenceGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  ~OneSequenceGestureRecognizer() override;

 protected:
  virtual void handleEvent(const PointerEvent& event) = 0;
  virtual void didStopTrackingLastPointer(int pointer) = 0;
  void startTrackingPointer(int pointer, const QTransform& transform);
  void stopTrackingPointer(int pointer);
  void stopTrackingIfPointerNoLongerDown(const PointerEvent& event);
  // Decides every entry this recognizer holds.
  void resolve(GestureDisposition disposition);
  void resolvePointer(int pointer, GestureDisposition disposition);
  bool isTracking(int pointer) const { return routes_.count(pointer) != 0; }
  std::size_t trackedCount() const { return routes_.size(); }

 private:
  std::map<int, std::uint64_t> routes_;
  std::map<int, GestureArenaEntry> entries_;
};

}  // namespace gestures
