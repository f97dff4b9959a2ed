/*
 * Turns a window's JSON arguments into typed optional values and copies them to the start options,
 * so an argument that was not given stays empty all the way.
 */
#include "desktop/pages/session_page_args.h"

#include <QString>
#include <stdexcept>

#include "models/model.h"

namespace desktop {

ConnectArgs connectArgsOf(const nlohmann::json& args) {
  ConnectArgs connect;
  connect.password = optionalOf<std::string>(args, "password");
  connect.isSharedPassword = optionalOf<bool>(args, "isSharedPassword");
  connect.forceRelay = optionalOf<bool>(args, "forceRelay");
  return connect;
}

void applyConnectArgs(const ConnectArgs& connect, models::StartOptions& options) {
  options.password = connect.password;
  options.isSharedPassword = connect.isSharedPassword;
  options.forceRelay = connect.forceRelay;
  // connectArgsOf leaves this empty, so it has a value only if the page has set it.
  options.connToken = connect.connToken;
}

DisplayArgs displayArgsOf(const nlohmann::json& args) {
  DisplayArgs place;
  if (auto text = optionalOf<std::string>(args, "session_id")) {
    const QUuid id = QUuid::fromString(QString::fromStdString(*text).toLower());
    // Qt returns a null id for malformed text, so the all-zero UUID is refused as well.
    if (id.isNull()) throw std::invalid_argument("not a session id: " + *text);
    place.sessionId = id;
  }
  place.tabWindowId = optionalOf<int64_t>(args, "tab_window_id");
  place.display = optionalOf<int>(args, "display");
  place.displays = optionalOf<std::vector<int>>(args, "displays");
  return place;
}

// The session id is not passed on here; the caller has to use it itself.
void applyDisplayArgs(const DisplayArgs& place, models::StartOptions& options) {
  options.tabWindowId = place.tabWindowId;
  options.display = place.display;
  options.displays = place.displays;
}

}  // namespace desktop
