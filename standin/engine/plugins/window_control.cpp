/*
 * Carries out window calls, named by method, on a QWidget. In handle(), queries answer and return
 * at once, while commands fall through to a shared empty success at the end. Settings such as
 * resizable and prevent-close are kept as dynamic properties on the widget, so they live exactly
 * as long as the window. Positions refer to the frame's corner but sizes to the content, which is
 * why align() has to add the decoration for a window not shown yet.
 */
#include "engine/plugins/window_control.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWindow>

namespace engine::window_control {
namespace {

constexpr const char* kPreventClose = "norvanePreventClose";
constexpr const char* kResizable = "norvaneResizable";
constexpr const char* kMovable = "norvaneMovable";

// A missing argument and one of the wrong type both give the fallback, so callers may send just
// the values they want changed.
double number(const EncodableValue& args, const char* key, double fallback) {
  auto v = args.find(key);
  auto n = v ? v->asNumber() : std::nullopt;
  return n ? *n : fallback;
}

bool flag(const EncodableValue& args, const char* key, bool fallback) {
  auto v = args.find(key);
  auto b = v ? v->asBool() : nullptr;
  return b ? *b : fallback;
}

// A property that was never set reads as an invalid QVariant, which keeps "not set" apart from
// false.
bool propertyFlag(const QWidget& window, const char* name, bool fallback) {
  QVariant v = window.property(name);
  return v.isValid() ? v.toBool() : fallback;
}

// Changing window flags hides a window; it comes back as it was.
void setWindowFlag(QWidget& window, Qt::WindowType type, bool on) {
  // Leaves early when nothing changes, which spares a visible window from being hidden and shown
  // again.
  if (window.windowFlags().testFlag(type) == on) return;
  bool visible = window.isVisible();
  window.setWindowFlag(type, on);
  if (visible) window.show();
}

void setResizable(QWidget& window, bool resizable) {
  // The choice is recorded because resize() must know later whether the size is locked.
  window.setProperty(kResizable, resizable);
  if (resizable) {
    window.setMinimumSize(0, 0);
    window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    // Minimum and maximum both become the current size, which stops the user from resizing the
    // window.
    window.setFixedSize(window.size());
  }
}

// The position of the frame and the size of the content, as setBounds takes them.
EncodableValue bounds(const QWidget& window) {
  return makeMap({{"x", double(window.x())}, {"y", double(window.y())}, {"width", double(window.width())},
                  {"height", double(window.height())}});
}

std::optional<QMargins>& testDecoration() {
  static std::optional<QMargins> margins;
  return margins;
}

}  // namespace

QMargins decoration(const QWidget& window) {
  if (testDecoration()) return *testDecoration();
  // Remembers the last margins measured, so a window that is not on screen yet can borrow them.
  // Until some window has been measured they are zero.
  static QMargins lastShown;  // every window of the process has the same window manager
  const QRect outer = window.frameGeometry(), inner = window.geometry();
  // Each margin is the gap between frame and content. A frame starting at 100,100 with content at
  // 104,130 gives left 4 and top 30. QRect's right() and bottom() lie one pixel inside the edge,
  // but that cancels out in the subtraction.
  const QMargins own(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
  // Zero margins are not stored, so a frameless or full-screen window does not overwrite a useful
  // measurement.
  if (!window.isVisible() || own.isNull()) return lastShown;
  lastShown = own;
  return own;
}

void setDecorationForTest(std::optional<QMargins> margins) { testDecoration() = margins; }

void resize(QWidget& window, int width, int height) {
  // A locked window has equal minimum and maximum sizes, which would clamp resize() back to the
  // old size; the lock is moved to the new size first.
  if (!propertyFlag(window, kResizable, true)) window.setFixedSize(width, height);
  window.resize(width, height);
}

void setAlwaysOnTop(QWidget& window, bool onTop) { setWindowFlag(window, Qt::WindowStaysOnTopHint, onTop); }

bool preventsClose(const QWidget& window) { return propertyFlag(window, kPreventClose, false); }

void setPreventClose(QWidget& window, bool prevent) { window.setProperty(kPreventClose, prevent); }

void align(QWidget& window, const std::string& alignment) {
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // The available area leaves out space the desktop reserves, such as panels and docks.
  QRect area = screen->availableGeometry();
  // A window not shown yet has no frame of its own so far.
  QSize size = window.isVisible() ? window.frameGeometry().size() : window.size().grownBy(decoration(window));
  QPoint origin;
  if (alignment == "topRight") {
    // QRect::right() is left plus width minus one, hence the added 1. On an area from 0 to 1920
    // wide, a frame 800 wide starts at 1919 + 1 - 800 = 1120.
    origin = {area.right() + 1 - size.width(), area.top()};
  } else {
    // Any alignment other than topRight ends up centred: a frame 800 wide on a 1920 wide area
    // starts at 560.
    origin = {area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2};
  }
  window.move(origin);
}

// Returns true once the call has been answered through result. False means the method is unknown
// and result is untouched, so the caller still has to answer.
bool handle(QWidget& window, const MethodCall& call, const MethodResult& result) {
  const auto& m = call.method;
  const auto& a = call.arguments;
  if (m == "show") {
    window.show();
  } else if (m == "hide") {
    window.hide();
  } else if (m == "focus") {
    // A hidden window cannot be activated, so it is shown before it is raised and given the focus.
    window.show();
    window.raise();
    window.activateWindow();
  } else if (m == "maximize") {
    window.showMaximized();
  } else if (m == "unmaximize") {
    window.showNormal();
  } else if (m == "isMaximized") {
    result.success(window.isMaximized());
    return true;
  } else if (m == "minimize") {
    window.showMinimized();
  } else if (m == "restore") {
    window.showNormal();
  } else if (m == "isVisible") {
    result.success(window.isVisible());
    return true;
  } else if (m == "isMinimized") {
    result.success(window.isMinimized());
    return true;
  } else if (m == "setSize") {
    // A dimension left out keeps its current value, and fractions are cut off: 800.9 becomes 800.
    resize(window, int(number(a, "width", window.width())), int(number(a, "height", window.height())));
  } else if (m == "getSize") {
    result.success(makeMap({{"width", double(window.width())}, {"height", double(window.height())}}));
    return true;
  } else if (m == "setPosition") {
    window.move(int(number(a, "x", window.x())), int(number(a, "y", window.y())));
  } else if (m == "getPosition") {
    result.success(makeMap({{"x", double(window.x())}, {"y", double(window.y())}}));
    return true;
  } else if (m == "setBounds") {
    resize(window, int(number(a, "width", window.width())), int(number(a, "height", window.height())));
    // x() and y() include the frame, matching what move() expects, so getBounds followed by
    // setBounds with the same values leaves the window in place.
    window.move(int(number(a, "x", window.x())), int(number(a, "y", window.y())));
  } else if (m == "getBounds") {
    result.success(bounds(window));
    return true;
  } else if (m == "getFrameMargins") {
    const QMargins d = decoration(window);
    result.success(makeMap({{"left", double(d.left())}, {"top", double(d.top())}, {"right", double(d.right())},
                            {"bottom", double(d.bottom())}}));
    return true;
  } else if (m == "center") {
    align(window, "center");
  } else if (m == "setAlignment") {
    auto v = a.find("alignment");
    align(window, v && v->asString() ? *v->asString() : "center");
  } else if (m == "setOpacity") {
    window.setWindowOpacity(number(a, "opacity", 1.0));
  } else if (m == "getOpacity") {
    result.success(window.windowOpacity());
    return true;
  } else if (m == "setAlwaysOnTop") {
    setAlwaysOnTop(window, flag(a, "isAlwaysOnTop", true));
  } else if (m == "isAlwaysOnTop") {
    result.success(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    return true;
  } else if (m == "setResizable") {
    setResizable(window, flag(a, "isResizable", true));
  } else if (m == "isResizable") {
    result.success(propertyFlag(window, kResizable, true));
    return true;
  } else if (m == "setMovable") {
    window.setProperty(kMovable, flag(a, "isMovable", true));
  } else if (m == "startDragging") {
    // The window system moves the window with the pointer from here on; false where it cannot.
    QWindow* handle = window.windowHandle();
    // The native window handle is null until the platform window has been created.
    result.success(handle && handle->startSystemMove());
    return true;
  } else if (m == "isMovable") {
    result.success(propertyFlag(window, kMovable, true));
    return true;
  } else if (m == "setPreventClose") {
    // This only records the wish; code that handles closing has to ask preventsClose().
    setPreventClose(window, flag(a, "isPreventClose", true));
  } else if (m == "isPreventClose") {
    result.success(preventsClose(window));
    return true;
  } else if (m == "setTitle") {
    auto v = a.find("title");
    // A missing or non-text title clears the current one.
    window.setWindowTitle(v && v->asString() ? QString::fromStdString(*v->asString()) : QString());
  } else if (m == "getTitle") {
    result.success(window.windowTitle().toStdString());
    return true;
  } else if (m == "setFullScreen") {
    if (flag(a, "isFullScreen", true)) {
      window.showFullScreen();
    } else {
      // showNormal() also drops a maximized state, so a window maximized before going full screen
      // does not return to it.
      window.showNormal();
    }
  } else if (m == "isFullScreen") {
    result.success(window.isFullScreen());
    return true;
  } else if (m == "close") {
    // The result of close() is not passed on, so success here does not tell whether the window
    // really closed.
    window.close();
  } else {
    return false;
  }
  result.success();
  return true;
}

}  // namespace engine::window_control
