/*
 * Turns the method calls of the two window plug-in channels into calls on registered listeners.
 * Each channel feeds its own per-window source, which looks the event name up in a table and runs
 * the matching listener method. A sub-window's end takes a separate path to a single handler per
 * window.
 */
#include "utils/window_events.h"

#include <algorithm>
#include <map>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"

namespace utils {
namespace {

using Handler = void (WindowListener::*)();

// The entries point to virtual methods, so calling through them runs the listener's override.
const std::map<std::string, Handler>& handlers() {
  static const std::map<std::string, Handler> table = {
      {"close", &WindowListener::onWindowClose},
      {"maximize", &WindowListener::onWindowMaximize},
      {"unmaximize", &WindowListener::onWindowUnmaximize},
      {"minimize", &WindowListener::onWindowMinimize},
      {"restore", &WindowListener::onWindowRestore},
      {"move", &WindowListener::onWindowMoved},
      {"resize", &WindowListener::onWindowResized},
      {"focus", &WindowListener::onWindowFocus},
      {"blur", &WindowListener::onWindowBlur},
      {"enter-full-screen", &WindowListener::onWindowEnterFullScreen},
      {"leave-full-screen", &WindowListener::onWindowLeaveFullScreen},
  };
  return table;
}

// The two sources are distinct types because the window's globals are looked up by type; one
// shared type would merge their listeners.
struct WindowManagerEvents : WindowEventSource {};
struct MultiWindowEvents : WindowEventSource {};
struct EndedWindows {
  SubWindowEndedHandler handler;
};

void listen(engine::Engine& window, const char* channelName, WindowEventSource& source) {
  engine::Engine* w = &window;
  engine::MethodChannel(window.appMessenger(), channelName)
      .setMethodCallHandler([&source, w](const engine::MethodCall& call, engine::MethodResult result) {
        auto name = call.arguments.find("eventName");
        if (call.method == "onWindowEvent" && name && name->asString()) source.dispatch(*name->asString());
        auto ended = call.arguments.find("windowId");
        auto id = ended ? ended->asInt() : std::nullopt;
        // Looked up on each call, so a handler set or replaced after listening began is the one
        // used. An empty one is skipped, since calling an empty std::function throws.
        const SubWindowEndedHandler& handler = w->global<EndedWindows>().handler;
        if (call.method == "onWindowClosed" && id && handler) handler(*id);
        result.success();
      });
}

}  // namespace

void WindowEventSource::addListener(WindowListener* listener) {
  // A listener registered twice is kept once, so it hears each event once. The list holds bare
  // pointers and owns nothing: a listener has to be removed before it is destroyed.
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void WindowEventSource::removeListener(WindowListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void WindowEventSource::dispatch(const std::string& eventName) {
  auto handler = handlers().find(eventName);
  if (handler == handlers().end()) return;
  // A listener may remove itself, or others, while it runs.
  std::vector<WindowListener*> listeners = listeners_;
  for (WindowListener* listener : listeners) {
    // The copy keeps the loop valid while the list changes, and this check skips a listener
    // removed by an earlier one, which may be gone by now. One added during the loop first hears
    // the next event.
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) (listener->*handler->second)();
  }
}

WindowEventSource& windowManagerEvents(engine::Engine& window) { return window.global<WindowManagerEvents>(); }
WindowEventSource& multiWindowEvents(engine::Engine& window) { return window.global<MultiWindowEvents>(); }

void setSubWindowEndedHandler(engine::Engine& window, SubWindowEndedHandler handler) {
  window.global<EndedWindows>().handler = std::move(handler);
}

void listenToWindowEvents(engine::Engine& window) {
  listen(window, engine::channels::kWindowManager, windowManagerEvents(window));
  listen(window, engine::channels::kMultiWindow, multiWindowEvents(window));
}

}  // namespace utils
