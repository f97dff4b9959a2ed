#include "engine/plugins/multi_window_plugin.h"

#include <QBackingStore>

#include <algorithm>
#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/plugins/plugin_channels.h"
#include "engine/plugins/window_control.h"
#include "engine/plugins/window_events.h"
#include "engine/plugins/window_manager_plugin.h"
#include "engine/ui_tasks.h"

namespace engine {
namespace {

// A sub-window: closing it ends its engine unless closing is prevented, which App is told about instead,
// as it is told about the window's other events.
class SubWindow : public QWidget {
 public:
  using CloseHandler = std::function<void()>;
  using EventSink = std::function<void(const std::string& eventName)>;
  SubWindow(CloseHandler onClose, EventSink onEvent) : onClose_(std::move(onClose)), onEvent_(std::move(onEvent)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1280, 720);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (window_control::preventsClose(*this)) {
      event->ignore();
      onEvent_("close");
      return;
    }
    event->accept();
    onClose_();
  }
  bool event(QEvent* event) override {
    bool handled = QWidget::event(event);
    for (const std::string& name : windowEventNames(*this, *event)) onEvent_(name);
    return handled;
  }
  // A hidden window keeps no picture of its content: the window server drops an ordered-out window's
  // buffer too, and it is drawn anew when the window shows again. The size is 0 x 0, not an invalid one, for
  // which the X11 backing store reserves a 16 GiB picture.
  void hideEvent(QHideEvent* event) override {
    QWidget::hideEvent(event);
    if (QBackingStore* store = backingStore()) store->resize(QSize(0, 0));
  }

 private:
  CloseHandler onClose_;
  EventSink onEvent_;
};

struct WindowEntry {
  ViewController* controller = nullptr;
  std::unique_ptr<ViewController> owned;  // sub-windows only
  QPointer<QWidget> window;
};

// Host-side bookkeeping of the process's windows.
struct Windows {
  std::map<int64_t, WindowEntry> entries;
  int64_t nextId = 1;
  MultiWindowPlugin::WindowCreatedCallback onCreated;
};

Windows& windows() {
  static Windows instance;
  return instance;
}

QWidget* windowOf(int64_t id) {
  auto it = windows().entries.find(id);
  if (it == windows().entries.end()) return nullptr;
  if (it->second.window) return it->second.window;
  QWidget* view = it->second.controller->view();
  return view ? view->window() : nullptr;
}

std::optional<int64_t> windowIdArg(const EncodableValue& args) {
  auto v = args.find("windowId");
  return v ? v->asInt() : std::nullopt;
}

void installChannels(ViewController& controller, int64_t id);

void sendWindowEvent(ViewController& controller, const std::string& eventName) {
  MethodChannel(controller.engine().messenger().host(), channels::kMultiWindow)
      .invokeMethod("onWindowEvent", makeMap({{"eventName", eventName}}));
}

// The main window hears at once of a sub-window that is gone, so that it calls it no more.
void reportWindowEnded(int64_t id) {
  ViewController* main = MultiWindowPlugin::controllerOf(0);
  if (!main) return;
  MethodChannel(main->engine().messenger().host(), channels::kMultiWindow)
      .invokeMethod("onWindowClosed", makeMap({{"windowId", id}}));
}

void destroyWindow(int64_t id) {
  auto it = windows().entries.find(id);
  if (it == windows().entries.end() || !it->second.owned) return;
  auto entry = std::move(it->second);
  windows().entries.erase(it);
  reportWindowEnded(id);
  // Not inside the call that asked for it: that call still runs on this engine's messenger.
  QWidget* window = entry.window;
  ViewController* controller = entry.owned.release();
  if (window) window->hide();
  QMetaObject::invokeMethod(
      qApp,
      [window = QPointer<QWidget>(window), controller] {
        delete window.data();
        delete controller;
      },
      Qt::QueuedConnection);
}

// Not inside the call that asked for it, as a close button's request comes on its own.
void requestClose(int64_t id) {
  QMetaObject::invokeMethod(
      qApp,
      [id] {
        if (ViewController* controller = MultiWindowPlugin::controllerOf(id)) sendWindowEvent(*controller, "close");
      },
      Qt::QueuedConnection);
}

int64_t createWindow(const std::string& arguments) {
  int64_t id = windows().nextId++;
  auto controller = std::make_unique<ViewController>(
      QStringList{"multi_window", QString::number(id), QString::fromStdString(arguments)});
  ViewController* raw = controller.get();
  auto window = new SubWindow([id] { destroyWindow(id); },
                              [raw](const std::string& eventName) { sendWindowEvent(*raw, eventName); });
  window->setWindowTitle(QString());
  auto layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(raw->view());
  windows().entries[id] = WindowEntry{raw, std::move(controller), window};
  installChannels(*raw, id);
  if (windows().onCreated) windows().onCreated(*raw);
  return id;
}

void handleWindowCall(const MethodCall& call, const MethodResult& result) {
  if (call.method == "createWindow") {
    auto text = call.arguments.asString();
    result.success(createWindow(text ? *text : std::string()));
    return;
  }
  if (call.method == "getAllSubWindowIds") {
    std::vector<int64_t> ids = MultiWindowPlugin::subWindowIds();
    result.success(EncodableList(ids.begin(), ids.end()));
    return;
  }
  auto id = windowIdArg(call.arguments);
  QWidget* window = id ? windowOf(*id) : nullptr;
  if (!window) {
    result.error("no_window", "no window with that id");
    return;
  }
  if (call.method == "close" && *id != 0) {
    // As on the real system: a window that keeps itself from closing is only asked to, and its App hides it
    // (its engine stays for a later session); any other window ends.
    if (window_control::preventsClose(*window)) {
      requestClose(*id);
    } else {
      destroyWindow(*id);
    }
    result.success();
    return;
  }
  // The process's own window, started as a sub-window, shows when its App asks.
  if (call.method == "show" && *id != 0 && window == windowOf(0)) WindowManagerPlugin::setReadyToShow(*window);
  if (call.method == "setFrame") {
    MethodCall bounds{"setBounds", call.arguments};
    window_control::handle(*window, bounds, result);
    return;
  }
  if (call.method == "getFrame") {
    // A hidden window has no frame to report, as on the real system.
    if (!window->isVisible()) {
      result.error("hidden", "the window is hidden");
      return;
    }
    window_control::handle(*window, {"getBounds", {}}, result);
    return;
  }
  if (!window_control::handle(*window, call, result)) result.notImplemented();
}

constexpr int kHandlerWaitMs = 10;
constexpr int kHandlerWaitTries = 200;

// Hands a call to the App side of the target window and its answer back to the caller. A window that has
// not installed its handler yet (a sub-window whose App is still starting) gets the call once it has, within
// two seconds; the main window starts first, so a call to it is answered at once. A window that goes before
// it answers leaves the caller an error.
void deliverInterWindowCall(int64_t fromId, int64_t targetId, std::string method, EncodableValue argument,
                            MethodResult result, int triesLeft) {
  ViewController* controller = MultiWindowPlugin::controllerOf(targetId);
  if (!controller) {
    result.error("no_window", "no window with that id");
    return;
  }
  MethodChannel(controller->engine().messenger().host(), channels::kInterWindow)
      .invokeMethod(method, makeMap({{"fromWindowId", fromId}, {"arguments", argument}}),
                    [=](MethodReply reply) {
                      switch (reply.kind) {
                        case MethodReply::Kind::success: result.success(reply.value); break;
                        case MethodReply::Kind::error: result.error(reply.errorCode, reply.errorMessage, reply.value); break;
                        case MethodReply::Kind::notImplemented: result.notImplemented(); break;
                        case MethodReply::Kind::noHandler:
                          if (triesLeft <= 0) {
                            result.error("no_handler", "the window answers no calls");
                            break;
                          }
                          QTimer::singleShot(kHandlerWaitMs, qApp, [=] {
                            deliverInterWindowCall(fromId, targetId, method, argument, result, triesLeft - 1);
                          });
                          break;
                      }
                    },
                    [result] { result.error("no_window", "the window went before it answered"); });
}

void handleInterWindowCall(int64_t fromId, const MethodCall& call, const MethodResult& result) {
  if (call.method != "invoke") {
    result.notImplemented();
    return;
  }
  auto target = call.arguments.find("targetWindowId");
  auto method = call.arguments.find("method");
  auto targetId = target ? target->asInt() : std::nullopt;
  if (!targetId || !MultiWindowPlugin::controllerOf(*targetId) || !method || !method->asString()) {
    result.error("no_window", "no window with that id");
    return;
  }
  auto argument = call.arguments.find("arguments");
  deliverInterWindowCall(fromId, *targetId, *method->asString(), argument ? *argument : EncodableValue(), result,
                         *targetId == 0 ? 0 : kHandlerWaitTries);
}

void installChannels(ViewController& controller, int64_t id) {
  auto& host = controller.engine().messenger().host();
  MethodChannel(host, channels::kMultiWindow).setMethodCallHandler(handleWindowCall);
  MethodChannel(host, channels::kInterWindow).setMethodCallHandler([id](const MethodCall& call, MethodResult result) {
    handleInterWindowCall(id, call, result);
  });
}

}  // namespace

MultiWindowPlugin::MultiWindowPlugin(PluginRegistrar& registrar) : controller_(registrar.controller()) {
  windows().entries[0] = WindowEntry{&registrar.controller(), nullptr, nullptr};
  installChannels(registrar.controller(), 0);
  // A process started as one sub-window ("multi_window <id> <arguments>") answers to that id as well.
  const QStringList& args = registrar.controller().engine().arguments();
  bool numeric = false;
  const int64_t ownId = args.size() > 1 && args[0] == "multi_window" ? args[1].toLongLong(&numeric) : 0;
  if (numeric && ownId > 0) {
    windows().entries[ownId] = WindowEntry{&registrar.controller(), nullptr, nullptr};
    windows().nextId = std::max(windows().nextId, ownId + 1);
  }
}

MultiWindowPlugin::~MultiWindowPlugin() {
  auto& entries = windows().entries;
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->second.owned) {
      delete it->second.window.data();
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
  // Its own ids only: another main window may have taken id 0 since.
  for (auto it = entries.begin(); it != entries.end();) {
    it = it->second.controller == &controller_ ? entries.erase(it) : std::next(it);
  }
  // The next main window numbers its sub-windows from 1 again.
  if (entries.empty()) windows().nextId = 1;
}

void MultiWindowPlugin::setOnWindowCreatedCallback(WindowCreatedCallback callback) {
  windows().onCreated = std::move(callback);
}

ViewController* MultiWindowPlugin::controllerOf(int64_t windowId) {
  auto it = windows().entries.find(windowId);
  return it == windows().entries.end() ? nullptr : it->second.controller;
}

std::vector<int64_t> MultiWindowPlugin::subWindowIds() {
  std::vector<int64_t> ids;
  for (const auto& [id, entry] : windows().entries) {
    if (id != 0) ids.push_back(id);
  }
  return ids;
}

}  // namespace engine
