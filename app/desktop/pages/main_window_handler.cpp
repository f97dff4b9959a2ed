/*
 * Answers the calls that other windows send to the main window. installMainWindowHandler registers
 * one handler, which turns the argument into JSON, logs it masked and picks a branch by the method
 * name. The small readers at the top check each argument's type and throw on a mismatch, so a bad
 * call ends before its action starts. Window and screen queries go through the window-size channel
 * and are answered as JSON text; other branches hand over to the window manager, the platform
 * channel or the connect code.
 */
#include "desktop/pages/main_window_handler.h"

#include <QDebug>
#include <charconv>
#include <stdexcept>

#include "common/connect.h"
#include "common/theme.h"
#include "common/window_position.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "utils/masked_secrets.h"
#include "utils/inter_window.h"
#include "utils/multi_window_manager.h"
#include "utils/platform_channel.h"

namespace desktop_home_page {
namespace {

using engine::EncodableValue;
using Json = nlohmann::ordered_json;

// A wrongly typed argument fails the call; the caller gets the failure.
[[noreturn]] void wrongType(const std::string& what) { throw std::invalid_argument("bad argument: " + what); }

// A missing key and an explicit null look alike to the callers: both read as null. The result
// refers into the map, which must outlive it.
const Json& entry(const Json& map, const char* key) {
  static const Json missing;
  if (!map.is_object()) wrongType("not a map");
  auto it = map.find(key);
  return it == map.end() ? missing : *it;
}

// For {"id": 3} this gives 3; "3", 3.0 and a missing key all throw.
int64_t integer(const Json& map, const char* key) {
  const Json& v = entry(map, key);
  if (!v.is_number_integer()) wrongType(std::string(key) + " is not an integer");
  return v.get<int64_t>();
}

// Only true and false pass; 0, 1 and a missing key throw.
bool flag(const Json& map, const char* key) {
  const Json& v = entry(map, key);
  if (!v.is_boolean()) wrongType(std::string(key) + " is not a boolean");
  return v.get<bool>();
}

std::string text(const Json& map, const char* key) {
  const Json& v = entry(map, key);
  if (!v.is_string()) wrongType(std::string(key) + " is not a text");
  return v.get<std::string>();
}

// Only a missing or null entry gives none. A value of another type still throws, through text().
std::optional<std::string> optionalText(const Json& map, const char* key) {
  if (entry(map, key).is_null()) return std::nullopt;
  return text(map, key);
}

std::optional<bool> optionalFlag(const Json& map, const char* key) {
  if (entry(map, key).is_null()) return std::nullopt;
  return flag(map, key);
}

// For the methods whose whole argument is one text instead of a map.
std::string textArgument(const Json& argument) {
  if (!argument.is_string()) wrongType("not a text");
  return argument.get<std::string>();
}

// A whole decimal integer, or the reason it is not one.
std::pair<std::optional<int64_t>, std::string> parseDecimal(const std::string& value) {
  // from_chars accepts a leading minus but no plus sign or leading space. So "-5" gives -5, "+5"
  // and "" are not decimal, "12x" stops before the end and is refused, and 9223372036854775808 is
  // out of range.
  int64_t out = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), out);
  if (error == std::errc::result_out_of_range) return {std::nullopt, "out of range"};
  if (error != std::errc() || value.empty()) return {std::nullopt, "not a decimal integer"};
  if (end != value.data() + value.size()) return {std::nullopt, "not a decimal integer"};
  return {out, ""};
}

// Turns origin and size into four edges: x 100, y 50, width 1920, height 1080 become l 100, t 50,
// r 2020, b 1130. A missing rectangle or number counts as 0.
Json edges(const EncodableValue* rect) {
  auto get = [&](const char* key) {
    auto v = rect ? rect->find(key) : nullptr;
    return v && v->asNumber() ? *v->asNumber() : 0.0;
  };
  double x = get("x"), y = get("y");
  return {{"l", x}, {"t", y}, {"r", x + get("width")}, {"b", y + get("height")}};
}

// The scale falls back to 1.0, not 0, when the screen gives none.
Json screenToMap(const EncodableValue& screen) {
  auto scale = screen.find("scaleFactor");
  return {{"frame", edges(screen.find("frame"))},
          {"visibleFrame", edges(screen.find("visibleFrame"))},
          {"scaleFactor", scale && scale->asNumber() ? *scale->asNumber() : 1.0}};
}

// A failed call becomes a null value, so the callers below treat it like a reply without data. The
// method name is taken by value because the coroutine can suspend while using it.
QCoro::Task<EncodableValue> windowSizeCall(engine::Engine& window, std::string method) {
  engine::MethodChannel sizes(window.appMessenger(), engine::channels::kWindowSize);
  engine::MethodReply reply = co_await sizes.call(method);
  co_return reply.ok() ? reply.value : EncodableValue();
}

// Only the "screen" part of the reply is passed on; without it the answer is an empty text.
QCoro::Task<EncodableValue> windowInfo(engine::Engine& window) {
  EncodableValue info = co_await windowSizeCall(window, "getWindowInfo");
  auto screen = info.find("screen");
  co_return screen && screen->asMap() ? screenToMap(*screen).dump() : std::string();
}

// A failed call or a reply that is no list still answers valid JSON, "[]".
QCoro::Task<EncodableValue> screenList(engine::Engine& window) {
  EncodableValue screens = co_await windowSizeCall(window, "getScreenList");
  Json list = Json::array();
  if (auto items = screens.asList()) {
    for (const auto& screen : *items) list.push_back(screenToMap(screen));
  }
  co_return list.dump();
}

// Every field is read before the first suspension, so a wrong one throws before a connection
// begins. The flags are required; of the optional entries, forceRelay falls back to false while
// the others stay unset.
QCoro::Task<> connect(engine::Engine& window, Json a) {
  common::MainDesktopRequest request;
  request.id = text(a, "id");
  request.isFileTransfer = flag(a, "isFileTransfer");
  request.isViewCamera = flag(a, "isViewCamera");
  request.isTerminal = flag(a, "isTerminal");
  request.isTcpTunneling = flag(a, "isTcpTunneling");
  request.isRDP = flag(a, "isRDP");
  request.password = optionalText(a, "password");
  request.isSharedPassword = optionalFlag(a, "isSharedPassword");
  request.forceRelay = optionalFlag(a, "forceRelay").value_or(false);
  request.connToken = optionalText(a, "connToken");
  co_await common::connectMainDesktop(window, request);
}

// The argument is "windowId,peerId,sessionId,windowType"; parts after the fourth are ignored. A
// bad id or type is logged and ends the call quietly, unlike the throwing readers above.
QCoro::Task<> moveTabToNewWindow(engine::Engine& window, std::string arguments) {
  QStringList parts = QString::fromStdString(arguments).split(',');
  // split gives at least one part even for an empty text, so parts[0] exists.
  auto [windowId, idError] = parseDecimal(parts[0].toStdString());
  if (!windowId) qDebug().noquote() << QString::fromStdString("Failed to parse window id '" + arguments + "': " + idError);
  std::optional<consts::WindowType> type;
  if (parts.size() > 3) type = consts::windowTypeFromName(parts[3].toStdString());
  if (!type) {
    std::string typeError = parts.size() > 3 ? "no window type named '" + parts[3].toStdString() + "'" : "no fourth part";
    qDebug().noquote() << QString::fromStdString("Failed to parse window type '" + arguments + "': " + typeError);
  }
  // Both problems have been logged by now. A type is set only when there are more than three
  // parts, so this check also guards parts[1] and parts[2] below.
  if (!windowId || !type) co_return;
  std::string peerId = parts[1].toStdString();
  std::string sessionId = parts[2].toStdString();
  co_await utils::kestrioWinManager(window).moveTabToNewWindow(*windowId, peerId, sessionId, *type);
}

QCoro::Task<> openMonitorSession(engine::Engine& window, std::string arguments) {
  // Parsed without exceptions, so malformed text is reported through wrongType like other bad
  // arguments.
  Json a = Json::parse(arguments, nullptr, false);
  if (a.is_discarded()) wrongType("not JSON");
  int64_t windowId = integer(a, "window_id");
  std::string peerId = text(a, "peer_id");
  int display = int(integer(a, "display"));
  int displayCount = int(integer(a, "display_count"));
  int windowType = int(integer(a, "window_type"));
  // Parsed again as plain json, whose type differs from the ordered one above. This cannot fail on
  // syntax, as the same text was accepted before.
  auto rect = common::parseParamScreenRect(nlohmann::json::parse(arguments));
  co_await utils::kestrioWinManager(window).openMonitorSession(windowId, peerId, display, displayCount, rect,
                                                                windowType);
}

// An id that doesn't parse is answered with null, without a log line. Otherwise the reply is a
// JSON array of texts.
QCoro::Task<EncodableValue> remoteWindowCoords(engine::Engine& window, std::string arguments) {
  auto [windowId, error] = parseDecimal(arguments);
  if (!windowId) co_return EncodableValue();
  std::vector<std::string> coords = co_await utils::kestrioWinManager(window).getOtherRemoteWindowCoords(*windowId);
  co_return Json(coords).dump();
}

bool isChattyMethod(const std::string& method) { return method == "bump_mouse"; }

// One branch runs per call. Branches without a result of their own, and unknown methods, reach the
// null reply at the end. refreshCurrentUser refers to the function held by the registered handler,
// so it is valid only as long as that handler.
QCoro::Task<EncodableValue> handle(engine::Engine& window, const std::function<void()>& refreshCurrentUser,
                                   std::string method, EncodableValue argument, int64_t fromWindowId) {
  Json a = utils::fromArgument(argument);
  // Calls of the chatty method are left out, so they don't flood the log.
  if (!isChattyMethod(method)) {
    qDebug().noquote() << QString::fromStdString("[Main] call " + method + " with args " + loggedArguments(a) +
                                                 " from window " + std::to_string(fromWindowId));
  }
  auto& manager = utils::kestrioWinManager(window);
  if (method == "main_window_on_top") {
    co_await common::windowOnTop(window, std::nullopt);
  } else if (method == "refresh_current_user") {
    refreshCurrentUser();
  } else if (method == "get_window_info") {
    EncodableValue info = co_await windowInfo(window);
    co_return info;
  } else if (method == "get_screen_list") {
    EncodableValue screens = co_await screenList(window);
    co_return screens;
  } else if (method == "rebuild") {
    common::reloadCurrentWindow(window);
  } else if (method == "show") {
    // The id names the window to record as active, which need not be the window that sent the
    // call.
    int64_t id = integer(a, "id");
    co_await manager.registerActiveWindow(id);
  } else if (method == "hide") {
    int64_t id = integer(a, "id");
    co_await manager.unregisterActiveWindow(id);
  } else if (method == "connect") {
    co_await connect(window, a);
  } else if (method == "bump_mouse") {
    int64_t dx = integer(a, "dx"), dy = integer(a, "dy");
    bool moved = co_await utils::platformChannel(window).bumpMouse(dx, dy);
    co_return moved;
  } else if (method == "move_tab_to_new_window") {
    std::string arguments = textArgument(a);
    co_await moveTabToNewWindow(window, arguments);
  } else if (method == "open_monitor_session") {
    std::string arguments = textArgument(a);
    co_await openMonitorSession(window, arguments);
  } else if (method == "remote_window_coords") {
    std::string arguments = textArgument(a);
    EncodableValue coords = co_await remoteWindowCoords(window, arguments);
    co_return coords;
  }
  co_return EncodableValue();
}

}  // namespace

// A bare text and structured JSON are masked by different helpers; log arguments through here
// rather than dumping them.
std::string loggedArguments(const Json& arguments) {
  return arguments.is_string() ? utils::maskedText(arguments.get<std::string>()) : utils::maskedJson(arguments);
}

// The handler keeps a plain pointer to the window, so it must not be called after the window is
// gone. The refresh function is moved in once and then lent to each call, because the handler runs
// many times.
void installMainWindowHandler(engine::Engine& window, std::function<void()> refreshCurrentUser) {
  engine::Engine* w = &window;
  utils::setInterWindowHandler(window, &window,
                               [w, refresh = std::move(refreshCurrentUser)](std::string method, EncodableValue argument,
                                                                           int64_t from) {
                                 return handle(*w, refresh, std::move(method), std::move(argument), from);
                               });
}

}  // namespace desktop_home_page
