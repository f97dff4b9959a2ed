#include "main/main_window_calls.h"

#include <QDebug>

#include "common/connect.h"
#include "common/theme.h"
#include "common/window_position.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "main/launch_args.h"
#include "main/startup_services.h"
#include "utils/inter_window.h"
#include "utils/multi_window_manager.h"
#include "utils/platform_channel.h"

namespace main {
namespace {

using engine::EncodableValue;

std::optional<std::string> text(const nlohmann::ordered_json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
}

std::optional<bool> flag(const nlohmann::ordered_json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() ? std::optional<bool>(it->get<bool>()) : std::nullopt;
}

std::optional<int64_t> integer(const nlohmann::ordered_json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_number_integer() ? std::optional<int64_t>(it->get<int64_t>()) : std::nullopt;
}

std::optional<int64_t> parseId(const std::string& value) {
  bool ok = false;
  qlonglong id = QString::fromStdString(value).trimmed().toLongLong(&ok);
  return ok ? std::optional<int64_t>(id) : std::nullopt;
}

nlohmann::ordered_json edges(const EncodableValue* rect) {
  auto get = [&](const char* key) {
    auto v = rect ? rect->find(key) : nullptr;
    auto n = v ? v->asNumber() : std::nullopt;
    return n.value_or(0.0);
  };
  double x = get("x"), y = get("y");
  return {{"l", x}, {"t", y}, {"r", x + get("width")}, {"b", y + get("height")}};
}

nlohmann::ordered_json screenJson(const EncodableValue& screen) {
  auto scale = screen.find("scaleFactor");
  return {{"frame", edges(screen.find("frame"))},
          {"visibleFrame", edges(screen.find("visibleFrame"))},
          {"scaleFactor", scale && scale->asNumber() ? *scale->asNumber() : 1.0}};
}

QCoro::Task<EncodableValue> windowSizeCall(engine::Engine& window, std::string method) {
  engine::MethodChannel sizes(window.appMessenger(), engine::channels::kWindowSize);
  engine::MethodReply reply = co_await sizes.call(method);
  co_return reply.ok() ? reply.value : EncodableValue();
}

QCoro::Task<EncodableValue> connectFromCall(engine::Engine& window, nlohmann::ordered_json a) {
  common::MainDesktopRequest request;
  request.id = text(a, "id").value_or("");
  request.forceRelay = flag(a, "forceRelay").value_or(false);
  request.isFileTransfer = flag(a, "isFileTransfer").value_or(false);
  request.isRDP = flag(a, "isRDP").value_or(false);
  request.isTcpTunneling = flag(a, "isTcpTunneling").value_or(false);
  request.isTerminal = flag(a, "isTerminal").value_or(false);
  request.isViewCamera = flag(a, "isViewCamera").value_or(false);
  request.password = text(a, "password");
  request.isSharedPassword = flag(a, "isSharedPassword");
  request.connToken = text(a, "connToken");
  co_await common::connectMainDesktop(window, request);
  co_return EncodableValue();
}

QCoro::Task<EncodableValue> moveTab(engine::Engine& window, std::string argument) {
  QStringList parts = QString::fromStdString(argument).split(',');
  auto id = parts.size() == 4 ? parseId(parts[0].toStdString()) : std::nullopt;
  auto type = parts.size() == 4 ? consts::windowTypeFromName(parts[3].toStdString()) : std::nullopt;
  if (!id || !type) {
    qInfo().noquote() << "move_tab_to_new_window: cannot read" << QString::fromStdString(argument);
    co_return EncodableValue();
  }
  co_await utils::kestrioWinManager(window).moveTabToNewWindow(*id, parts[1].toStdString(), parts[2].toStdString(),
                                                                *type);
  co_return EncodableValue();
}

QCoro::Task<EncodableValue> openMonitor(engine::Engine& window, std::string argument) {
  auto a = nlohmann::ordered_json::parse(argument, nullptr, false);
  auto windowId = a.is_object() ? integer(a, "window_id") : std::nullopt;
  auto peer = a.is_object() ? text(a, "peer_id") : std::nullopt;
  if (!windowId || !peer) {
    qInfo().noquote() << "open_monitor_session: cannot read" << QString::fromStdString(argument);
    co_return EncodableValue();
  }
  co_await utils::kestrioWinManager(window).openMonitorSession(
      *windowId, *peer, int(integer(a, "display").value_or(0)), int(integer(a, "display_count").value_or(1)),
      common::parseParamScreenRect(nlohmann::json::parse(argument)), int(integer(a, "window_type").value_or(1)));
  co_return EncodableValue();
}

QCoro::Task<EncodableValue> remoteWindowCoords(engine::Engine& window, std::string argument) {
  auto id = parseId(argument);
  if (!id) co_return EncodableValue();
  std::vector<std::string> coords = co_await utils::kestrioWinManager(window).getOtherRemoteWindowCoords(*id);
  co_return nlohmann::ordered_json(coords).dump();
}

QCoro::Task<EncodableValue> handle(engine::Engine& window, std::string method, EncodableValue argument,
                                   int64_t fromWindowId) {
  nlohmann::ordered_json a = utils::fromArgument(argument);
  if (method != "bump_mouse") {
    QString shown = a.is_string() ? QString::fromStdString(a.get<std::string>()) : QString::fromStdString(a.dump());
    qInfo().noquote() << "call" << QString::fromStdString(method) << "from window" << fromWindowId << "with"
                      << redactedLaunchArgs({shown}).join("");
  }
  std::string argumentText = a.is_string() ? a.get<std::string>() : std::string();
  auto& manager = utils::kestrioWinManager(window);
  if (method == "main_window_on_top") {
    co_await common::windowOnTop(window, std::nullopt);
  } else if (method == "refresh_current_user") {
    startupServices(window).refreshCurrentUser(window);
  } else if (method == "get_window_info") {
    EncodableValue info = co_await windowSizeCall(window, "getWindowInfo");
    auto screen = info.find("screen");
    co_return screen && screen->asMap() ? screenJson(*screen).dump() : std::string();
  } else if (method == "get_screen_list") {
    EncodableValue screens = co_await windowSizeCall(window, "getScreenList");
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    if (auto items = screens.asList()) {
      for (const auto& screen : *items) list.push_back(screenJson(screen));
    }
    co_return list.dump();
  } else if (method == "rebuild") {
    common::reloadCurrentWindow(window);
  } else if (method == "show" || method == "hide") {
    auto id = a.is_object() ? integer(a, "id") : std::nullopt;
    if (id && method == "show") co_await manager.registerActiveWindow(*id);
    if (id && method == "hide") co_await manager.unregisterActiveWindow(*id);
  } else if (method == "connect") {
    if (a.is_object()) co_await connectFromCall(window, a);
  } else if (method == "bump_mouse") {
    auto dx = a.is_object() ? integer(a, "dx") : std::nullopt;
    auto dy = a.is_object() ? integer(a, "dy") : std::nullopt;
    if (!dx || !dy) co_return false;
    bool moved = co_await utils::platformChannel(window).bumpMouse(*dx, *dy);
    co_return moved;
  } else if (method == "move_tab_to_new_window") {
    co_await moveTab(window, argumentText);
  } else if (method == "open_monitor_session") {
    co_await openMonitor(window, argumentText);
  } else if (method == "remote_window_coords") {
    co_return co_await remoteWindowCoords(window, argumentText);
  }
  co_return EncodableValue();
}

}  // namespace

void startMainWindowCalls(engine::Engine& window) {
  engine::Engine* w = &window;
  utils::setInterWindowHandler(window, [w](std::string method, EncodableValue argument, int64_t from) {
    return handle(*w, std::move(method), std::move(argument), from);
  });
  utils::kestrioWinManager(window).activeWindowListeners.push_back([w] { return common::onActiveWindowChanged(*w); });
  startupServices(window).listenUniLinks(window, true);
}

}  // namespace main
