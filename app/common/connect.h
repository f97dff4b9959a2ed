#pragma once
// The one road to a session: the connect helper, and deep links and launch arguments turned into the same
// session request.
#include <QStringList>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

class QWidget;

namespace engine {
class Engine;
}

namespace common {

struct ConnectOptions {
  bool isFileTransfer = false;
  bool isViewCamera = false;
  bool isTerminal = false;
  bool isTcpTunneling = false;
  std::optional<std::string> password;
  std::optional<bool> isSharedPassword;
  std::optional<std::string> connToken;
};

// Normalises the id, asks the core whether it goes through the relay, and opens the session (main window)
// or asks the main window to open it.
QCoro::Task<> connect(engine::Engine& window, QWidget* context, std::string id, ConnectOptions options);

struct MainDesktopRequest {
  std::string id;
  bool forceRelay = false;
  bool isFileTransfer = false;
  bool isRDP = false;
  bool isTcpTunneling = false;
  bool isTerminal = false;
  bool isViewCamera = false;
  std::optional<std::string> password;
  std::optional<bool> isSharedPassword;
  std::optional<std::string> connToken;
};
// Main window only: opens the session window of the request's kind.
QCoro::Task<> connectMainDesktop(engine::Engine& window, MainDesktopRequest request);

// A link split as written: the authority keeps its case.
struct ParsedLink {
  std::string scheme;
  std::string authority;
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
};
std::optional<ParsedLink> parseLink(const std::string& text);

// Launch-style arguments of a link; an empty list for a bare link; none for a form not handled here.
std::optional<QStringList> urlLinkToCmdArgs(const ParsedLink& link);

// What a link or the launch arguments asked for.
enum class LinkRequest { none, mainWindow, session };

// The session opens in a task after this one.
LinkRequest handleUriLinkRequest(engine::Engine& window, const QStringList& cmdArgs, std::optional<ParsedLink> uri);
// True when the request was understood.
bool handleUriLink(engine::Engine& window, const QStringList& cmdArgs, std::optional<ParsedLink> uri);

// The link that started the program.
QCoro::Task<LinkRequest> initUniLinks(engine::Engine& window);
// Later links for the life of the window: handled here, or each handed to the core.
void listenUniLinks(engine::Engine& window, bool handleByUi);

void setEnvTerminalAdmin(engine::Engine& window);

}  // namespace common
