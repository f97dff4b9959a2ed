/*
 * Leads calls to connect, deep links and launch arguments to the window manager that opens session
 * windows. A link is split by parseLink, turned into launch-style arguments by urlLinkToCmdArgs,
 * and then read by the same loop in handleUriLinkRequest that reads real launch arguments. That
 * function only posts the opening, so its answer tells what was asked for, not whether a session
 * opened. connect goes another way: it has the core settle the target first, then opens the
 * session through connectMainDesktop or sends the request to the main window.
 */
#include "common/connect.h"

#include <QApplication>
#include <QDebug>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <map>

#include "common/formatter/id_formatter.h"
#include "common/formatter/id_text_input.h"
#include "common/window_position.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "utils/ascii_case.h"
#include "utils/inter_window.h"
#include "utils/launch_state.h"
#include "utils/masked_secrets.h"
#include "utils/multi_window_manager.h"

namespace common {
namespace {

using models::core;

// A link can carry a password or a key in its query, so the log gets it only after maskedText.
QString redacted(const std::string& link) { return QString::fromStdString(utils::maskedText(link)); }

std::string withoutBlanks(std::string id) {
  // The character is taken as unsigned because std::isspace is undefined for negative values,
  // which bytes of non-ASCII text can be.
  id.erase(std::remove_if(id.begin(), id.end(), [](unsigned char c) { return std::isspace(c); }), id.end());
  return id;
}

// none stands both for an argument that names no session kind and for a LinkSession whose kind has
// not been found yet.
enum class Kind { none, remoteDesktop, fileTransfer, viewCamera, portForward, rdp, terminal };

Kind kindOf(const QString& option) {
  if (option == "--connect" || option == "--play") return Kind::remoteDesktop;
  if (option == "--file-transfer") return Kind::fileTransfer;
  if (option == "--view-camera") return Kind::viewCamera;
  if (option == "--port-forward") return Kind::portForward;
  if (option == "--rdp") return Kind::rdp;
  // The admin form opens the same kind of session; handleUriLinkRequest makes the difference by
  // calling setEnvTerminalAdmin.
  if (option == "--terminal" || option == "--terminal-admin") return Kind::terminal;
  return Kind::none;
}

// Filled argument by argument, a repeated option overwriting the earlier value. It is opened only
// when both kind and id have been set.
struct LinkSession {
  Kind kind = Kind::none;
  std::string id;
  std::optional<std::string> password;
  std::optional<std::string> switchUuid;
  bool relay = false;
};

// The session is taken by value, so the coroutine keeps its own copy after the posted closure that
// started it has ended.
QCoro::Task<> openLinkSession(engine::Engine& window, LinkSession s) {
  auto& manager = utils::kestrioWinManager(window);
  utils::SessionRequest request;
  request.password = s.password;
  if (s.relay) request.forceRelay = true;
  switch (s.kind) {
    case Kind::remoteDesktop:
      // The switch UUID is passed on for remote desktop only; with the other kinds it is dropped.
      request.switchUuid = s.switchUuid;
      co_await manager.newRemoteDesktop(s.id, request);
      break;
    case Kind::fileTransfer: co_await manager.newFileTransfer(s.id, request); break;
    case Kind::viewCamera: co_await manager.newViewCamera(s.id, request); break;
    case Kind::portForward:
    case Kind::rdp:
      // RDP is a port forward with a flag, so both kinds share one call.
      request.isRDP = s.kind == Kind::rdp;
      co_await manager.newPortForward(s.id, request);
      break;
    case Kind::terminal: co_await manager.newTerminal(s.id, request); break;
    case Kind::none: break;
  }
}

QCoro::Task<> onLink(engine::Engine& window, bool handleByUi, std::optional<std::string> link) {
  qInfo().noquote() << "uni links got:" << (link ? redacted(*link) : QString("null")) << "handleByUi:" << handleByUi;
  if (!link) co_return;
  if (handleByUi) {
    handleUriLink(window, {}, parseLink(*link));
  } else {
    std::string text = *link;
    co_await core(window).sendUrlScheme(text);
  }
}

}  // namespace

QCoro::Task<> connect(engine::Engine& window, QWidget* context, std::string id, ConnectOptions options) {
  auto alive = engine::guard(window);
  if (id.empty()) co_return;
  // The connection page's field shows the ID that is being connected to.
  const std::string formatted = id_formatter::formatID(id);
  // Either type of field controller may be registered for the window; one that is not found is
  // skipped.
  if (auto field = window.registry().find<IDTextEditingController>()) field->setText(formatted);
  if (auto field = window.registry().find<TextController>()) field->setText(formatted);
  // Blanks go first so that the comparison below sees only what the core changed: "123 456 789" is
  // sent as "123456789", and any other answer turns forceRelay on.
  std::string plain = withoutBlanks(id);
  std::string target = co_await alive(core(window).mainHandleRelayId(plain));
  bool forceRelay = target != plain;
  if (utils::launchState(window).currentDesktopType == consts::DesktopType::main) {
    // The values follow the field order of MainDesktopRequest, where the fixed false is isRDP.
    // Several neighbours are bools, so a swapped pair would still compile.
    MainDesktopRequest request{target,
                               forceRelay,
                               options.isFileTransfer,
                               false,
                               options.isTcpTunneling,
                               options.isTerminal,
                               options.isViewCamera,
                               options.password,
                               options.isSharedPassword,
                               options.connToken};
    co_await alive(connectMainDesktop(window, request));
  } else {
    nlohmann::ordered_json argument = nlohmann::ordered_json::object();
    argument["id"] = target;
    argument["isFileTransfer"] = options.isFileTransfer;
    argument["isViewCamera"] = options.isViewCamera;
    argument["isTerminal"] = options.isTerminal;
    argument["isTcpTunneling"] = options.isTcpTunneling;
    argument["isRDP"] = false;
    // An unset optional is sent as null, so the receiver finds the key either way.
    argument["password"] = options.password ? nlohmann::ordered_json(*options.password) : nullptr;
    argument["isSharedPassword"] =
        options.isSharedPassword ? nlohmann::ordered_json(*options.isSharedPassword) : nullptr;
    argument["forceRelay"] = forceRelay;
    argument["connToken"] = options.connToken ? nlohmann::ordered_json(*options.connToken) : nullptr;
    engine::EncodableValue value = utils::toArgument(argument);
    co_await alive(utils::kestrioWinManager(window).call(consts::WindowType::Main, "connect", value));
  }
  // Reached only after the opening has been awaited. Focus is cleared from whichever widget holds
  // it by then, unless that is context itself; a null context leaves the focus alone.
  QWidget* focused = QApplication::focusWidget();
  if (context && focused && focused != context) focused->clearFocus();
}

// The order of the tests decides when several flags are set: file transfer, then camera, port
// forward and terminal. With no flag set it is a remote desktop.
QCoro::Task<> connectMainDesktop(engine::Engine& window, MainDesktopRequest r) {
  auto& manager = utils::kestrioWinManager(window);
  utils::SessionRequest request;
  request.password = r.password;
  request.forceRelay = r.forceRelay;
  request.isSharedPassword = r.isSharedPassword;
  request.connToken = r.connToken;
  if (r.isFileTransfer) {
    co_await manager.newFileTransfer(r.id, request);
  } else if (r.isViewCamera) {
    co_await manager.newViewCamera(r.id, request);
  } else if (r.isTcpTunneling || r.isRDP) {
    request.isRDP = r.isRDP;
    co_await manager.newPortForward(r.id, request);
  } else if (r.isTerminal) {
    co_await manager.newTerminal(r.id, request);
  } else {
    co_await manager.newRemoteDesktop(r.id, request);
  }
}

std::optional<ParsedLink> parseLink(const std::string& text) {
  static const QRegularExpression form("^([A-Za-z][A-Za-z0-9+.-]*):(?://([^/?#]*))?([^?#]*)(?:\\?([^#]*))?(?:#.*)?$");
  auto match = form.match(QString::fromStdString(text));
  if (!match.hasMatch()) return std::nullopt;
  ParsedLink link{match.captured(1).toStdString(), match.captured(2).toStdString(), match.captured(3).toStdString(), {}};
  for (const QString& pair : match.captured(4).split('&', Qt::SkipEmptyParts)) {
    // Only the first "=" separates, so "key=ab==" keeps the value "ab==". A pair without one, such
    // as "relay", gets an empty value.
    QString key = pair.section('=', 0, 0), value = pair.contains('=') ? pair.section('=', 1) : QString();
    // Plus signs become spaces before the percent decoding; the other way round, a plus written as
    // "%2B" would turn into a space too.
    auto decode = [](QString part) { return QUrl::fromPercentEncoding(part.replace('+', ' ').toUtf8()).toStdString(); };
    link.query.emplace_back(decode(key), decode(value));
  }
  return link;
}

// The authority either names an action or is itself the ID to connect to, so the fixed words must
// be tested before the branches that take it as an ID.
std::optional<QStringList> urlLinkToCmdArgs(const ParsedLink& link) {
  const QString authority = QString::fromStdString(link.authority);
  const QString path = QString::fromStdString(link.path);
  static const QRegularExpression slashes("^/*$");
  QString option;
  std::optional<QString> id;
  if (authority.isEmpty() && slashes.match(path).hasMatch()) return QStringList{};
  if (authority == "connection" && path.startsWith("/new/")) {
    option = "--connect";
    // "/new/" is five characters long, so "/new/123" leaves "123".
    id = path.mid(5);
  } else if (authority == "config" || authority == "password") {
    return std::nullopt;
  } else if (QStringList{"connect", "play", "file-transfer", "view-camera", "port-forward", "rdp", "terminal",
                         "terminal-admin"}
                 .contains(authority)) {
    option = "--" + authority;
    // An empty path or a lone "/" leaves the ID unset, and the function then returns none further
    // down.
    if (path.size() >= 2) id = path.mid(1);
  } else if (authority.size() < 3) {
    return std::nullopt;
  } else if (path.size() < 2 || path == "/r" || path.startsWith("/r@")) {
    option = "--connect";
    id = path.size() > 1 ? authority + path : authority;
  } else {
    return std::nullopt;
  }
  std::map<std::string, std::string> query;
  // Names are matched without regard to case, and emplace keeps the first of equal ones: in
  // "Password=a&password=b" the value "a" wins.
  for (const auto& [key, value] : link.query) {
    query.emplace(utils::asciiLower(key), value);
  }
  // The key has no argument of its own; it travels attached to the ID, as in "123?key=abc".
  if (id && query.count("key")) *id += "?key=" + QString::fromStdString(query["key"]);
  if (option.isEmpty() || !id) return std::nullopt;
  QStringList args{option, *id};
  if (query.count("password")) args << "--password" << QString::fromStdString(query["password"]);
  if (query.count("switch_uuid")) args << "--switch_uuid" << QString::fromStdString(query["switch_uuid"]);
  // Only the presence of relay counts, not its value.
  if (query.count("relay")) args << "--relay";
  return args;
}

LinkRequest handleUriLinkRequest(engine::Engine& window, const QStringList& cmdArgs, std::optional<ParsedLink> uri) {
  std::optional<QStringList> args;
  // The uri counts only when there are no launch arguments. If the first argument starts with the
  // core's link prefix, it alone is parsed and the rest are ignored; otherwise the arguments are
  // used as they are. The prefix is checked for being empty because every string starts with an
  // empty one. A link that cannot be turned into arguments leaves args unset, which ends in none.
  if (cmdArgs.isEmpty()) {
    if (uri) args = urlLinkToCmdArgs(*uri);
  } else if (QString prefix = QString::fromStdString(core(window).mainUriPrefixSync());
             !prefix.isEmpty() && cmdArgs.first().startsWith(prefix)) {
    if (auto link = parseLink(cmdArgs.first().toStdString())) args = urlLinkToCmdArgs(*link);
  } else {
    args = cmdArgs;
  }
  if (!args) return LinkRequest::none;
  // An empty list can only come from a bare link here, since empty launch arguments without a uri
  // leave args unset.
  if (args->isEmpty()) {
    engine::spawn(windowOnTop(window, std::nullopt));
    return LinkRequest::mainWindow;
  }
  LinkSession session;
  for (int i = 0; i < args->size(); ++i) {
    const QString& arg = (*args)[i];
    if (arg == "--relay") {
      session.relay = true;
      continue;
    }
    Kind kind = kindOf(arg);
    bool takesValue = kind != Kind::none || arg == "--password" || arg == "--switch_uuid";
    // Unknown arguments are passed over, and so is an option that stands last without its value.
    if (!takesValue || i + 1 >= args->size()) continue;
    // Moving the index on keeps the value from being read as an option itself, even if it starts
    // with "--".
    std::string value = (*args)[++i].toStdString();
    if (kind != Kind::none) {
      if (arg == "--terminal-admin") setEnvTerminalAdmin(window);
      session.kind = kind;
      session.id = value;
    } else if (arg == "--password") {
      session.password = value;
    } else {
      session.switchUuid = value;
    }
  }
  if (session.kind == Kind::none || session.id.empty()) return LinkRequest::none;
  engine::Engine* w = &window;
  // The closure holds its own copy of the session, because the local one is gone by the time it
  // runs.
  engine::post(&window, [w, session] { engine::spawn(openLinkSession(*w, session)); });
  return LinkRequest::session;
}

// Bringing up the main window for a bare link counts as understood too.
bool handleUriLink(engine::Engine& window, const QStringList& cmdArgs, std::optional<ParsedLink> uri) {
  return handleUriLinkRequest(window, cmdArgs, std::move(uri)) != LinkRequest::none;
}

QCoro::Task<LinkRequest> initUniLinks(engine::Engine& window) {
  auto alive = engine::guard(window);
  try {
    engine::MethodChannel links(window.appMessenger(), engine::channels::kDeepLinks);
    std::string method = "getInitialLink";
    engine::MethodReply reply = co_await alive(links.call(method));
    // An error reply is thrown so that it ends in the catch below, logged and answered with none
    // like other standard exceptions.
    if (!reply.ok()) throw std::runtime_error(reply.errorMessage);
    const std::string* link = reply.value.asString();
    qInfo().noquote() << "initUniLinks:" << (link ? redacted(*link) : QString("null"));
    if (!link || link->empty()) co_return LinkRequest::none;
    auto parsed = parseLink(*link);
    co_return parsed ? handleUriLinkRequest(window, {}, parsed) : LinkRequest::none;
  } catch (const std::exception& error) {
    qWarning().noquote() << "Failed to handle the initial link:" << error.what();
    co_return LinkRequest::none;
  }
}

void listenUniLinks(engine::Engine& window, bool handleByUi) {
  engine::Engine* w = &window;
  engine::MethodChannel(window.appMessenger(), engine::channels::kDeepLinks)
      .setMethodCallHandler([w, handleByUi](const engine::MethodCall& call, engine::MethodResult result) {
        if (call.method != "onLink") {
          result.notImplemented();
          return;
        }
        const std::string* text = call.arguments.asString();
        // The coroutine gets its own copy of the text, since it may outlast the method call.
        // Success is reported whatever becomes of the link, and an argument that is not a string
        // goes on as no link.
        engine::spawn(onLink(*w, handleByUi, text ? std::optional<std::string>(*text) : std::nullopt));
        result.success();
      });
}

void setEnvTerminalAdmin(engine::Engine& window) { core(window).mainSetEnv("IS_TERMINAL_ADMIN", "Y"); }

}  // namespace common
