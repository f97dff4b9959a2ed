/*
 * Carries out App's calls on the top-level window around the engine's view and reports that
 * window's events back over the same channel. Handling a call looks the window up and moves the
 * event filter to it, so nothing is reported before a first call has found a window. Readiness to
 * show is a dynamic property of the window itself, so the static functions need no plug-in
 * instance.
 */
#include "engine/plugins/window_manager_plugin.h"

#include <QCloseEvent>
#include <QVariant>

#include "engine/plugins/plugin_channels.h"
#include "engine/plugins/window_control.h"
#include "engine/plugins/window_events.h"

namespace engine {
namespace {
constexpr const char* kReadyToShow = "norvaneReadyToShow";
}

WindowManagerPlugin::WindowManagerPlugin(PluginRegistrar& registrar) : ChannelPlugin(registrar, channels::kWindowManager) {}

WindowManagerPlugin::~WindowManagerPlugin() {
  if (watched_) watched_->removeEventFilter(this);
}

bool WindowManagerPlugin::isReadyToShow(const QWidget& window) { return window.property(kReadyToShow).toBool(); }

void WindowManagerPlugin::setReadyToShow(QWidget& window) { window.setProperty(kReadyToShow, true); }

void WindowManagerPlugin::hiddenWindowAtLaunch(QWidget& window) {
  if (!isReadyToShow(window) && window.isVisible()) window.hide();
}

// Looks the window up anew and moves the filter when it differs from the last one, so at most one
// window is watched.
QWidget* WindowManagerPlugin::window() {
  QWidget* view = registrar().view();
  QWidget* w = view ? view->window() : nullptr;
  if (w && w != watched_) {
    if (watched_) watched_->removeEventFilter(this);
    watched_ = w;
    w->installEventFilter(this);
  }
  return w;
}

void WindowManagerPlugin::applyOptions(QWidget& window, const EncodableValue& options) {
  // Stacking first: changing it may give the window back its old geometry.
  if (auto top = options.find("alwaysOnTop"); top && top->asBool()) window_control::setAlwaysOnTop(window, *top->asBool());
  auto width = options.find("width");
  auto height = options.find("height");
  // Both sizes are needed: a width without a height changes nothing.
  if (width && height && width->asNumber() && height->asNumber()) {
    window_control::resize(window, int(*width->asNumber()), int(*height->asNumber()));
  }
  if (auto center = options.find("center"); center && center->asBool() && *center->asBool()) {
    window_control::align(window, "center");
  }
  if (auto transparent = options.find("transparentBackground"); transparent && transparent->asBool()) {
    window.setAttribute(Qt::WA_TranslucentBackground, *transparent->asBool());
  }
  if (auto title = options.find("title"); title && title->asString()) {
    window.setWindowTitle(QString::fromStdString(*title->asString()));
  }
}

void WindowManagerPlugin::handle(const MethodCall& call, const MethodResult& result) {
  QWidget* w = window();
  if (!w) {
    result.error("no_window", "the engine shows no window");
    return;
  }
  if (call.method == "waitUntilReadyToShow") {
    applyOptions(*w, call.arguments);
    // Set after the options are applied; from here on hiddenWindowAtLaunch leaves the window
    // visible. This call does not show it.
    w->setProperty(kReadyToShow, true);
    result.success();
    return;
  }
  if (!window_control::handle(*w, call, result)) result.notImplemented();
}

bool WindowManagerPlugin::eventFilter(QObject* watched, QEvent* event) {
  if (watched != watched_) return false;
  if (event->type() == QEvent::Close && window_control::preventsClose(*watched_)) {
    // Ignoring the event keeps the window open, and returning true below keeps it from the
    // window's own close handler. App gets "close" instead.
    event->ignore();
    channel().invokeMethod("onWindowEvent", makeMap({{"eventName", "close"}}));
    return true;
  }
  for (const std::string& name : windowEventNames(*watched_, *event)) {
    channel().invokeMethod("onWindowEvent", makeMap({{"eventName", name}}));
  }
  return false;
}

}  // namespace engine
