#pragma once
// The sessions the UI added (session_add_sync): the peer each is for and its kind. The core keeps a
// session's options per peer, so they are answered from the peer's option stores: a read after a write gives
// the new value, and a new session with the same peer starts from it.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

enum class SessionKind { Default, FileTransfer, ViewCamera, PortForward, Rdp, Terminal };

struct SessionInfo {
  std::string peerId;
  SessionKind kind = SessionKind::Default;
  bool open = true;
};

// Called with every call once it is recorded: session_add_sync registers its session, session_close closes it.
void observeSessionRegistry(Op operation, const RecordedCall& call);
std::optional<SessionInfo> sessionInfo(const std::string& sessionId);
// The sessions added and not closed since the last restart, with that peer and kind.
size_t openSessionCount(const std::string& peerId, SessionKind kind);
// Whether the peer streams pictures to a session of this kind (a remote or camera view).
bool showsPictures(SessionKind kind);
// The answer of a session option operation, if it is one.
std::optional<nlohmann::json> sessionOptionAnswer(Op operation, const std::vector<RecordedArg>& args);
// Forgets the sessions (control::restart).
void forgetSessions();

}  // namespace kestrio::standin
