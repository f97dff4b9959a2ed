#pragma once
// The window events of the two window plug-ins as App hears them: the window manager's for a main-process
// window, the multi-window manager's for a session sub-window. Listeners register with each source.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace utils {

class WindowListener {
 public:
  virtual ~WindowListener() = default;
  virtual void onWindowClose() {}
  virtual void onWindowMaximize() {}
  virtual void onWindowUnmaximize() {}
  virtual void onWindowMinimize() {}
  virtual void onWindowRestore() {}
  virtual void onWindowMoved() {}
  virtual void onWindowResized() {}
  virtual void onWindowFocus() {}
  virtual void onWindowBlur() {}
  virtual void onWindowEnterFullScreen() {}
  virtual void onWindowLeaveFullScreen() {}
};

// The listeners of one plug-in's events, in the order they registered.
class WindowEventSource {
 public:
  void addListener(WindowListener* listener);
  void removeListener(WindowListener* listener);
  // Passes the event of that name to every listener; unknown names are ignored.
  void dispatch(const std::string& eventName);

 private:
  std::vector<WindowListener*> listeners_;
};

WindowEventSource& windowManagerEvents(engine::Engine& window);
WindowEventSource& multiWindowEvents(engine::Engine& window);

// Called with the id of a sub-window that has ended for good (heard by the main window).
using SubWindowEndedHandler = std::function<void(int64_t windowId)>;
void setSubWindowEndedHandler(engine::Engine& window, SubWindowEndedHandler handler);

// Hears the window events of both plug-ins from now on.
void listenToWindowEvents(engine::Engine& window);

}  // namespace utils
