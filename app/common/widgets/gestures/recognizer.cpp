/*
 * Drives recognizers through a pointer's life and gives them their shared tools. On a down,
 * recognizers first join the arena and add routes, then the event is routed and the arena closed,
 * so they see the very down they accepted. OneSequenceGestureRecognizer keeps routes and arena
 * entries in separate maps, because a pointer can stop being followed before its arena is decided.
 */
#include "common/widgets/gestures/recognizer.h"

#include <QDebug>
#include <algorithm>
#include <exception>

namespace gestures {

bool isTouchBased(std::optional<PointerDeviceKind> kind) {
  // An empty kind equals none of these, so an unknown device gives false.
  return kind == PointerDeviceKind::touch || kind == PointerDeviceKind::stylus ||
         kind == PointerDeviceKind::invertedStylus;
}

void GestureDispatcher::remove(GestureRecognizer* recognizer) { std::erase(recognizers_, recognizer); }

void GestureDispatcher::handleEvent(const PointerEvent& event) {
  if (event.type == PointerEventType::down) {
    // Iterates over a copy and checks the live list each time, since a recognizer may be removed
    // while another handles the down.
    const std::vector<GestureRecognizer*> recognizers = recognizers_;
    for (GestureRecognizer* recognizer : recognizers)
      if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end())
        recognizer->addPointer(event);
  }
  router.route(event);
  if (event.type == PointerEventType::down)
    arena.close(event.pointer);
  else if (event.type == PointerEventType::up || event.type == PointerEventType::cancel) {
    // Swept only after routing, so a recognizer can still hold the arena in response to the up.
    arena.sweep(event.pointer);
    for (GestureRecognizer* recognizer : recognizers_) recognizer->forgetPointer(event.pointer);
  }
}

// Reaches into the dispatcher's arena, so the dispatcher must outlive its recognizers.
GestureRecognizer::~GestureRecognizer() { dispatcher_.arena.forget(this); }

void GestureRecognizer::addPointer(const PointerEvent& down) {
  // Recorded even for a pointer that is then refused; forgetPointer removes it after the up or
  // cancel.
  kinds_[down.pointer] = down.kind;
  if (isPointerAllowed(down)) addAllowedPointer(down);
}

bool GestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  return !supportedDevices || supportedDevices->count(down.kind) != 0;
}

std::optional<PointerDeviceKind> GestureRecognizer::getKindForPointer(int pointer) const {
  auto it = kinds_.find(pointer);
  if (it == kinds_.end()) return std::nullopt;
  return it->second;
}

void GestureRecognizer::invokeCallback(const std::string& name, const std::function<void()>& callback) const {
  if (!callback) return;
  try {
    callback();
  } catch (const std::exception& error) {
    qDebug().noquote() << QString::fromStdString("Error while handling a gesture (" + name + "): " + error.what());
  }
}

OneSequenceGestureRecognizer::~OneSequenceGestureRecognizer() {
  // Only the routes are removed here, as their handlers capture this object; the base destructor
  // takes it out of the arena.
  for (auto& [pointer, id] : routes_) router().removeRoute(pointer, id);
}

void OneSequenceGestureRecognizer::startTrackingPointer(int pointer, const QTransform& transform) {
  // A pointer already tracked keeps its first route and entry.
  if (routes_.count(pointer)) return;
  routes_[pointer] = router().addRoute(pointer, [this](const PointerEvent& event) { handleEvent(event); }, transform);
  entries_[pointer] = arena().add(pointer, this);
}

void OneSequenceGestureRecognizer::stopTrackingPointer(int pointer) {
  auto it = routes_.find(pointer);
  if (it == routes_.end()) return;
  router().removeRoute(pointer, it->second);
  routes_.erase(it);
  // The arena entry stays in entries_, so the pointer can still be accepted or rejected later.
  if (routes_.empty()) didStopTrackingLastPointer(pointer);
}

void OneSequenceGestureRecognizer::stopTrackingIfPointerNoLongerDown(const PointerEvent& event) {
  if (event.type == PointerEventType::up || event.type == PointerEventType::cancel) stopTrackingPointer(event.pointer);
}

void OneSequenceGestureRecognizer::resolve(GestureDisposition disposition) {
  // The entries are detached first: resolving one may call back into resolve, which then finds an
  // empty map instead of changing the one being walked.
  std::map<int, GestureArenaEntry> entries = std::move(entries_);
  entries_.clear();
  for (auto& [pointer, entry] : entries) entry.resolve(disposition);
}

void OneSequenceGestureRecognizer::resolvePointer(int pointer, GestureDisposition disposition) {
  auto it = entries_.find(pointer);
  if (it == entries_.end()) return;
  GestureArenaEntry entry = it->second;
  // Erased before resolving for the same reason; the entries of other pointers stay undecided.
  entries_.erase(it);
  entry.resolve(disposition);
}

}  // namespace gestures
