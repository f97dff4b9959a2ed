/*
 * Keeps a small record per session id, under one mutex, so that what one dialog call sets a later
 * one can read back. Setters answer JSON null, getters the kept value, and an operation outside
 * the switch no value at all, which tells the caller it was not handled.
 */
#include "libkestrio/session_dialog_answers.h"

#include <map>
#include <mutex>
#include <string>

namespace kestrio::standin {

namespace {

struct SessionDialogState {
  bool remember = false;
  bool rememberSet = false;
  std::string auditGuid;
  std::string lastNote;
};

struct Store {
  std::mutex mutex;
  std::map<std::string, SessionDialogState> sessions;
};

Store& store() {
  static Store instance;
  return instance;
}

std::string text(const std::vector<RecordedArg>& args, size_t index) {
  if (index >= args.size() || !args[index].value.is_string()) return {};
  return args[index].value.get<std::string>();
}

}  // namespace

std::optional<nlohmann::json> sessionDialogAnswer(Op operation, const std::vector<RecordedArg>& args) {
  std::lock_guard lock(store().mutex);
  // The record is made on first use, so a getter called before its setter finds the defaults.
  SessionDialogState& session = store().sessions[text(args, 0)];
  switch (operation) {
    case Op::session_login:
      // session_login(sessionId, osUsername, osPassword, password, remember)
      session.rememberSet = true;
      // A missing or non-boolean fifth argument counts as false.
      session.remember = args.size() > 4 && args[4].value.is_boolean() && args[4].value.get<bool>();
      return nlohmann::json();
    case Op::session_get_remember:
      // Null until a log-in was seen, which keeps "not known" apart from a false that was sent.
      return session.rememberSet ? nlohmann::json(session.remember) : nlohmann::json();
    case Op::session_set_audit_guid:
      session.auditGuid = text(args, 1);
      return nlohmann::json();
    case Op::session_get_audit_guid: return session.auditGuid;
    case Op::session_send_note:
      session.lastNote = text(args, 1);
      return nlohmann::json();
    case Op::session_get_last_audit_note: return session.lastNote;
    case Op::will_session_close_close_session: return true;
    default: return std::nullopt;
  }
}

void forgetSessionDialogState() {
  std::lock_guard lock(store().mutex);
  store().sessions.clear();
}

}  // namespace kestrio::standin
