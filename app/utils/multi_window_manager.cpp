#include "utils/multi_window_manager.h"

#include <QDebug>
#include <algorithm>

#include "common/common.h"
#include "common/window_position.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "utils/freed_memory.h"
#include "utils/inter_window.h"
#include "utils/launch_state.h"
#include "utils/platform_channel.h"
#include "utils/window_events.h"
#include "utils/window_manager.h"

namespace utils {

using consts::WindowType;

namespace {

constexpr std::chrono::milliseconds kTerminateInterval(30);
constexpr int kNewWindowWidth = 1280;
constexpr int kNewWindowHeight = 720;
constexpr int kNewWindowStep = 20;
constexpr WindowType kSessionKinds[] = {WindowType::RemoteDesktop, WindowType::FileTransfer, WindowType::ViewCamera,
                                        WindowType::PortForward, WindowType::Terminal};

void log(const std::string& text) { qInfo().noquote() << QString::fromStdString(text); }

bool contains(const std::vector<int64_t>& ids, int64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

void remove(std::vector<int64_t>& ids, int64_t id) { ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end()); }

void addOnce(std::vector<int64_t>& ids, int64_t id) {
  if (!contains(ids, id)) ids.push_back(id);
}

template <typename T>
nlohmann::ordered_json orNull(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

bool isTrue(const engine::EncodableValue& value) { return value.asBool() && *value.asBool(); }

engine::EncodableValue textArgument(const nlohmann::ordered_json& arguments) { return arguments.dump(); }

QCoro::Task<bool> askActiveSession(engine::Engine& window, int64_t id, std::string method, std::string argument) {
  engine::EncodableValue answer = co_await invokeWindow(window, id, method, argument);
  co_return isTrue(answer);
}

}  // namespace

nlohmann::ordered_json sessionArguments(WindowType type, const std::string& peerId, const SessionRequest& request) {
  nlohmann::ordered_json args = nlohmann::ordered_json::object();
  args["type"] = static_cast<int>(type);
  args["id"] = peerId;
  args["password"] = orNull(request.password);
  args["forceRelay"] = orNull(request.forceRelay);
  if (request.switchUuid) args["switch_uuid"] = *request.switchUuid;
  if (request.isRDP) args["isRDP"] = *request.isRDP;
  if (request.isSharedPassword) args["isSharedPassword"] = *request.isSharedPassword;
  if (request.connToken) args["connToken"] = *request.connToken;
  return args;
}

nlohmann::ordered_json terminalArguments(const std::string& peerId, const SessionRequest& request) {
  nlohmann::ordered_json args = nlohmann::ordered_json::object();
  args["type"] = static_cast<int>(WindowType::Terminal);
  args["id"] = peerId;
  args["password"] = orNull(request.password);
  args["forceRelay"] = orNull(request.forceRelay);
  args["isSharedPassword"] = orNull(request.isSharedPassword);
  args["connToken"] = orNull(request.connToken);
  return args;
}

KestrioMultiWindowManager::KestrioMultiWindowManager(engine::Engine& window) : window_(window) {
  utils::setSubWindowEndedHandler(window, [this](int64_t id) { forgetWindow(id); });
}
KestrioMultiWindowManager::~KestrioMultiWindowManager() = default;

KestrioMultiWindowManager& kestrioWinManager(engine::Engine& window) {
  return window.global<KestrioMultiWindowManager>();
}

std::vector<int64_t>* KestrioMultiWindowManager::windowsOf(WindowType type) {
  switch (type) {
    case WindowType::RemoteDesktop: return &remoteDesktopWindows;
    case WindowType::FileTransfer: return &fileTransferWindows;
    case WindowType::ViewCamera: return &viewCameraWindows;
    case WindowType::PortForward: return &portForwardWindows;
    case WindowType::Terminal: return &terminalWindows;
    default: return nullptr;
  }
}

std::vector<int64_t> KestrioMultiWindowManager::findWindowsByType(WindowType type) const {
  if (type == WindowType::Main) return {0};
  auto ids = const_cast<KestrioMultiWindowManager*>(this)->windowsOf(type);
  return ids ? *ids : std::vector<int64_t>{};
}

QCoro::Task<MultiWindowCallResult> KestrioMultiWindowManager::newRemoteDesktop(std::string peerId,
                                                                               SessionRequest request) {
  request.connToken.reset();
  request.isRDP.reset();
  co_return co_await newSession(WindowType::RemoteDesktop, "new_remote_desktop", peerId, request);
}

QCoro::Task<MultiWindowCallResult> KestrioMultiWindowManager::newFileTransfer(std::string peerId,
                                                                              SessionRequest request) {
  request.switchUuid.reset();
  request.isRDP.reset();
  co_return co_await newSession(WindowType::FileTransfer, "new_file_transfer", peerId, request);
}

QCoro::Task<MultiWindowCallResult> KestrioMultiWindowManager::newViewCamera(std::string peerId, SessionRequest request) {
  request.switchUuid.reset();
  request.isRDP.reset();
  co_return co_await newSession(WindowType::ViewCamera, "new_view_camera", peerId, request);
}

QCoro::Task<MultiWindowCallResult> KestrioMultiWindowManager::newPortForward(std::string peerId,
                                                                             SessionRequest request) {
  request.switchUuid.reset();
  co_return co_await newSession(WindowType::PortForward, "new_port_forward", peerId, request);
}

QCoro::Task<MultiWindowCallResult> KestrioMultiWindowManager::newTerminal(std::string peerId, SessionRequest request) {
  auto alive = engine::guard(window_);
  std::vector<int64_t> windows = terminalWindows;
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (co_await alive(askActiveSession(window_, *it, "active_session", peerId))) co_return MultiWindowCallResult{};
  }
  nlohmann::ordered_json arguments = terminalArguments(peerId, request);
  co_await alive(newSessionWindow(WindowType::Terminal, peerId, arguments, false));
  co_return MultiWindowCallResult{};
}

QCoro::Task<MultiWindowCallResult> KestrioMultiWindowManager::newSession(WindowType type, std::string method,
                                                                         std::string peerId, SessionRequest request) {
  auto alive = engine::guard(window_);
  nlohmann::ordered_json arguments = sessionArguments(type, peerId, request);
  bool openInTabs = type != WindowType::RemoteDesktop ||
                    common::mainGetLocalBoolOptionSync(window_, "enable-open-new-connections-in-tabs");
  std::vector<int64_t> windows = findWindowsByType(type);
  if (windows.size() >= 2 || !openInTabs) {
    for (int64_t id : windows) {
      if (co_await alive(askActiveSession(window_, id, "active_session", peerId))) co_return MultiWindowCallResult{};
    }
  }
  co_return co_await alive(_newSession(openInTabs, type, method, peerId, arguments, std::nullopt));
}

QCoro::Task<MultiWindowCallResult> KestrioMultiWindowManager::_newSession(bool openInTabs, WindowType type,
                                                                          std::string method, std::string peerId,
                                                                          nlohmann::ordered_json arguments,
                                                                          std::optional<ScreenRect> screenRect) {
  auto alive = engine::guard(window_);
  std::vector<int64_t> windows = findWindowsByType(type);
  if (openInTabs && !windows.empty()) {
    engine::EncodableValue argument = textArgument(arguments);
    co_return co_await alive(call(type, method, argument));
  }
  if (!openInTabs) {
    auto reusable = std::find_if(windows.begin(), windows.end(), [&](int64_t id) { return contains(inactiveWindows, id); });
    if (reusable != windows.end()) {
      int64_t id = *reusable;
      if (!screenRect) {
        co_await alive(common::restoreReusedWindowPosition(window_, type, id, peerId));
      }
      engine::EncodableValue argument = textArgument(arguments);
      co_await alive(invokeWindow(window_, id, method, argument));
      if (method != "new_remote_desktop") co_await alive(utils::WindowManager(window_, id).show());
      co_await alive(registerActiveWindow(id));
      co_return MultiWindowCallResult{};
    }
  }
  co_await alive(newSessionWindow(type, peerId, arguments, screenRect.has_value() && !openInTabs));
  co_return MultiWindowCallResult{};
}

QCoro::Task<int64_t> KestrioMultiWindowManager::newSessionWindow(WindowType type, std::string peerId,
                                                                 nlohmann::ordered_json arguments,
                                                                 bool withScreenRect) {
  auto alive = engine::guard(window_);
  engine::MethodChannel windows(window_.appMessenger(), engine::channels::kMultiWindow);
  std::string create = "createWindow";
  engine::EncodableValue text = arguments.dump();
  engine::MethodReply reply = co_await alive(windows.call(create, text));
  auto created = reply.value.asInt();
  if (!reply.ok() || !created) throw std::runtime_error("the window was not created: " + reply.errorMessage);
  int64_t id = *created;
  utils::WindowManager manager(window_, id);
  if (!withScreenRect) {
    co_await alive(common::placeNewSessionWindow(window_, id, double(kNewWindowWidth + kNewWindowStep * id),
                                                 double(kNewWindowHeight + kNewWindowStep * id)));
  }
  co_await alive(manager.setTitle(common::getWindowNameWithId(window_, peerId, type)));
  engine::Engine* w = &window_;
  engine::post(&window_, [w, id] { engine::spawn(utils::WindowManager(*w, id).show()); });
  co_await alive(registerActiveWindow(id));
  if (auto list = windowsOf(type)) list->push_back(id);
  co_return id;
}

QCoro::Task<MultiWindowCallResult> KestrioMultiWindowManager::call(WindowType type, std::string method,
                                                                   engine::EncodableValue argument) {
  std::vector<int64_t> windows = findWindowsByType(type);
  if (windows.empty()) co_return MultiWindowCallResult{};
  auto active = std::find_if(windows.begin(), windows.end(), [&](int64_t id) { return contains(activeWindows, id); });
  int64_t target = active != windows.end() ? *active : windows.front();
  engine::EncodableValue answer = co_await invokeWindow(window_, target, method, argument);
  co_return MultiWindowCallResult{answer};
}

QCoro::Task<> KestrioMultiWindowManager::notifyListeners() {
  std::vector<Listener> listeners = activeWindowListeners;
  for (const auto& listener : listeners) co_await listener();
}

QCoro::Task<> KestrioMultiWindowManager::registerActiveWindow(int64_t windowId) {
  addOnce(activeWindows, windowId);
  remove(inactiveWindows, windowId);
  co_await notifyListeners();
}

QCoro::Task<> KestrioMultiWindowManager::unregisterActiveWindow(int64_t windowId) {
  remove(activeWindows, windowId);
  if (windowId != 0) {
    addOnce(inactiveWindows, windowId);
    // A hidden session window has closed its sessions.
    releaseFreedMemorySoon(window_);
  }
  co_await notifyListeners();
}

void KestrioMultiWindowManager::forgetWindow(int64_t windowId) {
  if (windowId == 0) return;
  for (WindowType type : kSessionKinds) remove(*windowsOf(type), windowId);
  remove(inactiveWindows, windowId);
  if (!contains(activeWindows, windowId)) return;
  remove(activeWindows, windowId);
  engine::spawn(notifyListeners());
}

QCoro::Task<> KestrioMultiWindowManager::closeWindowsOf(WindowType type) {
  auto alive = engine::guard(window_);
  std::vector<int64_t>* list = windowsOf(type);
  if (!list || list->empty()) co_return;
  std::vector<int64_t> ids = *list;
  for (size_t i = 0; i < ids.size(); ++i) {
    int64_t id = ids[i];
    log("closing multi window, type: WindowType." + consts::windowTypeName(type) + " id: " + std::to_string(id));
    if (type != WindowType::Terminal || i + 1 == ids.size()) {
      try {
        co_await alive(common::saveWindowPosition(window_, type, id, true));
      } catch (const std::exception& error) {
        log("Failed to save window position of " + std::to_string(id) + ", " + error.what());
      }
    }
    utils::WindowManager manager(window_, id);
    engine::EncodableValue allowClose = engine::makeMap({{"isPreventClose", false}});
    engine::MethodReply allowed = co_await alive(manager.call("setPreventClose", allowClose));
    engine::MethodReply closed = allowed;
    if (allowed.ok()) closed = co_await alive(manager.call("close"));
    if (!closed.ok()) {
      log("Failed to close window " + std::to_string(id) + ": " + closed.errorMessage);
      co_return;
    }
    remove(activeWindows, id);
  }
  list->clear();
}

QCoro::Task<> KestrioMultiWindowManager::closeAllSubWindows() {
  auto alive = engine::guard(window_);
  std::vector<QCoro::Task<>> closing;
  for (WindowType type : kSessionKinds) closing.push_back(closeWindowsOf(type));
  for (auto& task : closing) co_await alive(std::move(task));
}

QCoro::Task<> KestrioMultiWindowManager::moveTabToNewWindow(int64_t windowId, std::string peerId,
                                                            std::string sessionId, WindowType type) {
  if (type != WindowType::RemoteDesktop && type != WindowType::ViewCamera) co_return;
  nlohmann::ordered_json arguments = nlohmann::ordered_json::object();
  arguments["type"] = static_cast<int>(type);
  arguments["id"] = peerId;
  arguments["tab_window_id"] = windowId;
  arguments["session_id"] = sessionId;
  std::string method = type == WindowType::ViewCamera ? "new_view_camera" : "new_remote_desktop";
  co_await _newSession(false, type, method, peerId, arguments, std::nullopt);
}

QCoro::Task<> KestrioMultiWindowManager::openMonitorSession(int64_t windowId, std::string peerId, int display,
                                                            int displayCount, std::optional<ScreenRect> screenRect,
                                                            int windowTypeIndex) {
  auto alive = engine::guard(window_);
  WindowType kind = windowTypeIndex == static_cast<int>(WindowType::ViewCamera) ? WindowType::ViewCamera
                                                                                 : WindowType::RemoteDesktop;
  std::vector<int64_t> windows = findWindowsByType(kind);
  if (windows.size() >= 2) {
    std::string question = nlohmann::ordered_json{{"id", peerId}, {"display", display}}.dump();
    for (int64_t id : windows) {
      if (co_await alive(askActiveSession(window_, id, "active_display_session", question))) co_return;
    }
  }
  nlohmann::ordered_json displays = nlohmann::ordered_json::array();
  if (display == -1) {
    for (int i = 0; i < displayCount; ++i) displays.push_back(i);
  } else {
    displays.push_back(display);
  }
  nlohmann::ordered_json arguments = nlohmann::ordered_json::object();
  arguments["type"] = windowTypeIndex;
  arguments["id"] = peerId;
  arguments["tab_window_id"] = windowId;
  arguments["display"] = display;
  arguments["displays"] = displays;
  if (screenRect) {
    arguments["screen_rect"] = {{"l", screenRect->l}, {"t", screenRect->t}, {"r", screenRect->r}, {"b", screenRect->b}};
  }
  std::string method = kind == WindowType::ViewCamera ? "new_view_camera" : "new_remote_desktop";
  WindowType type = consts::windowTypeFromIndex(windowTypeIndex);
  co_await alive(_newSession(false, type, method, peerId, arguments, screenRect));
}

QCoro::Task<std::vector<std::string>> KestrioMultiWindowManager::getOtherRemoteWindowCoords(int64_t windowId) {
  auto alive = engine::guard(window_);
  std::vector<std::string> coords;
  std::vector<int64_t> windows = remoteDesktopWindows;
  for (int64_t id : windows) {
    if (id == windowId || !contains(activeWindows, id)) continue;
    engine::EncodableValue answer = co_await alive(invokeWindow(window_, id, "remote_window_coords", ""));
    if (auto text = answer.asString()) coords.push_back(*text);
  }
  co_return coords;
}

QCoro::Task<std::vector<nlohmann::json>> KestrioMultiWindowManager::getOtherRemoteWindowCoordsFromMain() {
  std::vector<nlohmann::json> coords;
  int64_t own = utils::launchState(window_).currentWindowId.value_or(0);
  engine::EncodableValue answer = co_await invokeWindow(window_, 0, "remote_window_coords", std::to_string(own));
  auto text = answer.asString();
  if (!text) co_return coords;
  auto list = nlohmann::json::parse(*text, nullptr, false);
  if (!list.is_array()) co_return coords;
  for (const auto& item : list) {
    nlohmann::json decoded = item.is_string() ? nlohmann::json::parse(item.get<std::string>(), nullptr, false) : item;
    if (!decoded.is_discarded()) coords.push_back(decoded);
  }
  co_return coords;
}

void KestrioMultiWindowManager::startTerminating() {
  if (terminating_) return;
  engine::Engine* w = &window_;
  auto send = [w] { engine::spawn(platformChannel(*w).terminate()); };
  send();
  terminating_ = std::make_unique<engine::PeriodicTimer>(&window_, kTerminateInterval, send);
}

}  // namespace utils

namespace common {

using consts::WindowType;

QCoro::Task<> onActiveWindowChanged(engine::Engine& window) {
  auto alive = engine::guard(window);
  auto& manager = utils::kestrioWinManager(window);
  QStringList ids;
  for (int64_t id : manager.activeWindows) ids << QString::number(id);
  qInfo().noquote() << "[MultiWindowHandler] active window changed: {" + ids.join(", ") + "}";
  if (!manager.activeWindows.empty()) co_return;
  try {
    co_await alive(manager.closeAllSubWindows());
  } catch (const std::exception& error) {
    qWarning().noquote() << "Failed to close sub windows:" << error.what();
  }
  qInfo("Start closing Kestrio...");
  utils::WindowManager mainWindow(window);
  co_await alive(mainWindow.setPreventClose(false));
  co_await alive(mainWindow.call("close"));
  manager.startTerminating();
}

std::string getWindowName(engine::Engine& window, std::optional<WindowType> overrideType) {
  std::string name = appName(window);
  std::optional<WindowType> type = overrideType ? overrideType : utils::launchState(window).currentWindowType;
  switch (type.value_or(WindowType::Main)) {
    case WindowType::RemoteDesktop: return "Remote Desktop - " + name;
    case WindowType::FileTransfer: return "File Transfer - " + name;
    case WindowType::ViewCamera: return "View Camera - " + name;
    case WindowType::PortForward: return "Port Forward - " + name;
    default: return name;
  }
}

std::string getWindowNameWithId(engine::Engine& window, const std::string& peerId,
                                std::optional<WindowType> overrideType) {
  auto& core = models::platformFFI(window).ffiBind();
  std::string alias = core.mainGetPeerOptionSync(peerId, "alias");
  return getDesktopTabLabel(window, peerId, alias) + " - " + getWindowName(window, overrideType);
}

std::string getDesktopTabLabel(engine::Engine& window, const std::string& peerId, const std::string& alias) {
  std::string label = alias.empty() ? peerId : alias;
  try {
    auto peer = nlohmann::json::parse(models::platformFFI(window).ffiBind().mainGetPeerSync(peerId));
    const nlohmann::json& hostname = peer.at("info").at("hostname");
    if (hostname.is_string() && !hostname.get<std::string>().empty()) {
      QString lowerLabel = QString::fromStdString(label).toLower();
      QString lowerHost = QString::fromStdString(hostname.get<std::string>()).toLower();
      if (!lowerLabel.contains(lowerHost)) return label + "@" + hostname.get<std::string>();
    }
  } catch (const std::exception& error) {
    qDebug().noquote() << "Failed to get hostname:" << error.what();
  }
  return label;
}

}  // namespace common
