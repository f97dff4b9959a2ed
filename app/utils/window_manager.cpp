/*
 * Sends typed window operations over a method channel and turns the replies back into Qt values.
 * The constructor fixes the target: with a sub-window id, calls travel on the multi-window channel
 * and carry that id; without one, they use the window manager channel. The operations all pass
 * through call(), the one place that adds the id, so they need not know which kind of window they
 * serve. Of the setters, only setFrame reports whether the call succeeded; the getters fall back
 * to an empty optional or a default value.
 */
#include "utils/window_manager.h"

#include <array>

#include "engine/engine.h"
#include "engine/plugins/plugin_channels.h"

namespace utils {

using engine::EncodableValue;

// Unset optionals are left out of the map rather than sent as null. For example {300, nullopt,
// true, nullopt, false} yields width 300.0, center true and the four fixed or derived flags, with
// no "height" or "alwaysOnTop" key.
EncodableValue WindowOptions::toArguments() const {
  engine::EncodableMap map;
  // The int sizes are widened so that they are encoded as floating-point numbers, as setSize does
  // too.
  if (width) map.emplace_back("width", double(*width));
  if (height) map.emplace_back("height", double(*height));
  map.emplace_back("center", center);
  if (alwaysOnTop) map.emplace_back("alwaysOnTop", *alwaysOnTop);
  map.emplace_back("titleBarHidden", true);
  map.emplace_back("windowButtonVisibility", true);
  map.emplace_back("skipTaskbar", false);
  // Derived, not set by the caller: since isMainWindow defaults to false, a window gets a
  // transparent background unless it is declared the main one.
  map.emplace_back("transparentBackground", !isMainWindow);
  return map;
}

WindowOptions getHiddenTitleBarWindowOptions(std::optional<int> width, std::optional<int> height, bool center,
                                             std::optional<bool> alwaysOnTop, bool isMainWindow) {
  // Filled by position, so the order must follow the struct's members. Width and height, or center
  // and isMainWindow, share a type, and swapping them would still compile.
  return WindowOptions{width, height, center, alwaysOnTop, isMainWindow};
}

WindowManager::WindowManager(engine::Engine& window)
    : channel_(window.appMessenger(), engine::channels::kWindowManager) {}

// An id of 0 counts as an id, because call() tests whether the optional is set, not the number in
// it.
WindowManager::WindowManager(engine::Engine& window, int64_t subWindowId)
    : channel_(window.appMessenger(), engine::channels::kMultiWindow), subWindowId_(subWindowId) {}

// Not a coroutine itself: the id is added immediately, and the channel's own task is handed back
// for the caller to await.
QCoro::Task<engine::MethodReply> WindowManager::call(std::string method, EncodableValue arguments) {
  if (subWindowId_) {
    // Works on a copy, since asMap() points into the value that is overwritten below. For a
    // sub-window, arguments that are not a map are replaced by an empty one; without an id they
    // pass through unchanged.
    engine::EncodableMap map = arguments.asMap() ? *arguments.asMap() : engine::EncodableMap{};
    // Appended without looking for an existing key, so callers must not put a "windowId" of their
    // own in the map.
    map.emplace_back("windowId", *subWindowId_);
    arguments = std::move(map);
  }
  return channel_.call(std::move(method), std::move(arguments));
}

QCoro::Task<> WindowManager::waitUntilReadyToShow(WindowOptions options) {
  EncodableValue arguments = options.toArguments();
  co_await call("waitUntilReadyToShow", arguments);
}

QCoro::Task<> WindowManager::show() { co_await call("show"); }
QCoro::Task<> WindowManager::hide() { co_await call("hide"); }
QCoro::Task<> WindowManager::focus() { co_await call("focus"); }
QCoro::Task<> WindowManager::minimize() { co_await call("minimize"); }
QCoro::Task<> WindowManager::center() { co_await call("center"); }

QCoro::Task<> WindowManager::setOpacity(double opacity) {
  EncodableValue arguments = engine::makeMap({{"opacity", opacity}});
  co_await call("setOpacity", arguments);
}

QCoro::Task<double> WindowManager::getOpacity() {
  engine::MethodReply reply = co_await call("getOpacity");
  // A reply without a number reads as 1.0, fully opaque, so callers cannot tell a failed query
  // from an opaque window.
  co_return reply.value.asNumber().value_or(1.0);
}

QCoro::Task<> WindowManager::setSize(int width, int height) {
  EncodableValue arguments = engine::makeMap({{"width", double(width)}, {"height", double(height)}});
  co_await call("setSize", arguments);
}

QCoro::Task<> WindowManager::alignTopRight() {
  EncodableValue arguments = engine::makeMap({{"alignment", "topRight"}});
  co_await call("setAlignment", arguments);
}

QCoro::Task<> WindowManager::setTitle(std::string title) {
  EncodableValue arguments = engine::makeMap({{"title", title}});
  co_await call("setTitle", arguments);
}

QCoro::Task<> WindowManager::setResizable(bool resizable) {
  EncodableValue arguments = engine::makeMap({{"isResizable", resizable}});
  co_await call("setResizable", arguments);
}

QCoro::Task<> WindowManager::setMovable(bool movable) {
  EncodableValue arguments = engine::makeMap({{"isMovable", movable}});
  co_await call("setMovable", arguments);
}

QCoro::Task<> WindowManager::setPreventClose(bool prevent) {
  EncodableValue arguments = engine::makeMap({{"isPreventClose", prevent}});
  co_await call("setPreventClose", arguments);
}

namespace {

// The numbers of a reply under the keys, in order; none when one is missing.
template <size_t N>
std::optional<std::array<double, N>> replyNumbers(const engine::MethodReply& reply, const char* const (&keys)[N]) {
  if (!reply.ok()) return std::nullopt;
  // N is deduced from the key list at the call, so four keys give four slots, filled in the order
  // of the keys.
  std::array<double, N> numbers{};
  for (size_t i = 0; i < N; ++i) {
    const EncodableValue* value = reply.value.find(keys[i]);
    // All or nothing: a reply with x, y and width but no numeric height gives no result, not a
    // rectangle of height 0.
    if (!value || !value->asNumber()) return std::nullopt;
    numbers[i] = *value->asNumber();
  }
  return numbers;
}

// The key order must match QRectF's constructor, which takes a size and not a second corner: x 10
// and width 300 put the right edge at 310.
std::optional<QRectF> replyRect(const engine::MethodReply& reply) {
  auto n = replyNumbers(reply, {"x", "y", "width", "height"});
  if (!n) return std::nullopt;
  return QRectF((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
}

}  // namespace

QCoro::Task<std::optional<QRectF>> WindowManager::getFrame() {
  std::string method = "getFrame";
  engine::MethodReply reply = co_await call(method);
  co_return replyRect(reply);
}

QCoro::Task<std::optional<QRectF>> WindowManager::getBounds() {
  std::string method = "getBounds";
  engine::MethodReply reply = co_await call(method);
  co_return replyRect(reply);
}

QCoro::Task<QMarginsF> WindowManager::getFrameMargins() {
  std::string method = "getFrameMargins";
  engine::MethodReply reply = co_await call(method);
  auto n = replyNumbers(reply, {"left", "top", "right", "bottom"});
  // QMarginsF takes left, top, right, bottom, the order of the keys above. A failed or incomplete
  // reply gives zero margins, which look the same as a window without decoration.
  co_return n ? QMarginsF((*n)[0], (*n)[1], (*n)[2], (*n)[3]) : QMarginsF();
}

QCoro::Task<bool> WindowManager::setFrame(QRectF frame) {
  // These are the keys that replyRect reads, so a rectangle from getFrame can be sent back as it
  // is, fractions included.
  EncodableValue arguments = engine::makeMap(
      {{"x", frame.x()}, {"y", frame.y()}, {"width", frame.width()}, {"height", frame.height()}});
  std::string method = "setFrame";
  engine::MethodReply reply = co_await call(method, arguments);
  co_return reply.ok();
}

}  // namespace utils
