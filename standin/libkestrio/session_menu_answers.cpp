/*
 * Answers questions about a running session, some with fixed values and some from the session
 * registry. The operation picks the case, which reads its recorded arguments through a tolerant
 * reader and then looks up or counts sessions. A JSON null is an answer in its own right, while an
 * absent result means that the operation is not handled here.
 */
#include "libkestrio/session_menu_answers.h"

#include <algorithm>
#include <string>

#include "libkestrio/session_registry.h"

namespace kestrio::standin {

namespace {

std::string text(const std::vector<RecordedArg>& args, size_t index) {
  if (index >= args.size() || !args[index].value.is_string()) return {};
  return args[index].value.get<std::string>();
}

// The core's numbering of the connection kinds.
int coreIndex(SessionKind kind) {
  switch (kind) {
    case SessionKind::Default: return 0;
    case SessionKind::FileTransfer: return 1;
    case SessionKind::PortForward: return 2;
    case SessionKind::Rdp: return 3;
    case SessionKind::Terminal: return 4;
    case SessionKind::ViewCamera: return 5;
  }
  return 0;
}

// Sessions added and not closed since the last reset, with that peer and kind.
size_t openSessions(const std::string& peerId, int kind) {
  // Inverts coreIndex by trying the kinds in turn, so the numbering stays in one place. A number
  // outside 0 to 5 matches none and counts 0.
  for (SessionKind each : {SessionKind::Default, SessionKind::FileTransfer, SessionKind::PortForward, SessionKind::Rdp,
                           SessionKind::Terminal, SessionKind::ViewCamera}) {
    if (coreIndex(each) == kind) return openSessionCount(peerId, each);
  }
  return 0;
}

}  // namespace

std::optional<nlohmann::json> sessionMenuAnswer(Op operation, const std::vector<RecordedArg>& args) {
  switch (operation) {
    case Op::session_is_keyboard_mode_supported: {
      const std::string mode = text(args, 1);
      return mode == "legacy" || mode == "map" || mode == "translate";
    }
    case Op::session_is_multi_ui_session:
      return false;
    case Op::main_has_file_clipboard:
      return true;
    case Op::peer_get_sessions_count: {
      // -1 matches no kind, so a missing or non-integer argument gives a count of 0.
      const int kind = args.size() > 1 && args[1].value.is_number_integer() ? args[1].value.get<int>() : -1;
      return openSessions(text(args, 0), kind);
    }
    case Op::session_get_common_sync: {
      const std::optional<SessionInfo> info = sessionInfo(text(args, 0));
      if (text(args, 1) == "is_screenshot_supported" && text(args, 2).empty() && info && showsPictures(info->kind)) {
        return "true";
      }
      return nullptr;
    }
    case Op::session_get_conn_token: {
      const std::string sessionId = text(args, 0);
      // Closing a session keeps its registry entry, so a closed session still gets its token; an
      // unknown id gets null.
      if (!sessionInfo(sessionId)) return nullptr;
      // Session "0123456789" gives "token-01234567"; a shorter id is used whole.
      return "token-" + sessionId.substr(0, std::min<size_t>(8, sessionId.size()));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace kestrio::standin
