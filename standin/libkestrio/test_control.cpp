/*
 * Turns a test's requests into calls on the one CoreState and on the modules that keep their own
 * answers. Scripts go in by operation id or by table name, the name being resolved first; recorded
 * calls come back as copies. Pushed events and session items are built as JSON messages and posted
 * to the streams registered under an address, while postToPort reaches a single port directly.
 * restart takes the state back module by module, and reset adds the stored records and caches to
 * that.
 */
#include "libkestrio/test_control.h"

#include <stdexcept>

#include "libkestrio/ab_caches.h"
#include "libkestrio/account_answers.h"
#include "libkestrio/core_operations.h"
#include "libkestrio/cm_host.h"
#include "libkestrio/core_state.h"
#include "libkestrio/default_answers.h"
#include "libkestrio/native_replies.h"
#include "libkestrio/overloaded.h"
#include "libkestrio/peer_display_modes.h"
#include "libkestrio/option_store.h"
#include "libkestrio/record_writer.h"
#include "libkestrio/peer_port_forwards.h"
#include "libkestrio/peer_files.h"
#include "libkestrio/peer_stores.h"
#include "libkestrio/peer_terminals.h"
#include "libkestrio/plugin_answers.h"
#include "libkestrio/security_answers.h"
#include "libkestrio/settings_answers.h"
#include "libkestrio/session_dialog_answers.h"
#include "libkestrio/session_registry.h"
#include "libkestrio/simulated_peer.h"
#include "libkestrio/translations.h"
#include "libkestrio/update_answers.h"

namespace kestrio::standin {

// Starts from an empty array, so a call without arguments gives [] and not null. Names are
// dropped: arguments id = "5" and on = true give ["5", true].
nlohmann::json RecordedCall::values() const {
  nlohmann::json values = nlohmann::json::array();
  for (const RecordedArg& arg : args) values.push_back(arg.value);
  return values;
}

namespace control {

namespace {

// Counts the streams that took the message, so 0 means that none is open at the address or each
// one refused.
size_t postToAll(const std::string& address, const nlohmann::json& message) {
  size_t taken = 0;
  for (int64_t port : CoreState::instance().streamsAt(address)) {
    if (CoreState::instance().post(port, message)) {
      ++taken;
    } else {
      // A port that refuses once is taken off the list, so later pushes no longer try it.
      CoreState::instance().removeStream(port);
    }
  }
  return taken;
}

}  // namespace

void script(Op operation, Reply reply) { CoreState::instance().setScript(operation, std::move(reply)); }

namespace {

Op namedOperation(const std::string& operation) {
  std::optional<Op> id = operationNamed(operation);
  if (!id) throw std::invalid_argument("the operation table has no operation " + operation);
  return *id;
}

}  // namespace

void script(const std::string& operation, Reply reply) { script(namedOperation(operation), std::move(reply)); }

void scriptInTurn(Op operation, std::vector<Reply> replies) {
  // Checked before anything is stored: the last reply has to serve the calls that follow the list,
  // and an empty list has none.
  if (replies.empty()) throw std::invalid_argument("answers in turn need one answer at least");
  CoreState::instance().setScripts(operation, std::move(replies));
}

void scriptInTurn(const std::string& operation, std::vector<Reply> replies) {
  scriptInTurn(namedOperation(operation), std::move(replies));
}

void reset() {
  restart();
  clearStoredRecords();
  clearAbCaches();
}

void restart() {
  stopPeerTerminals();
  stopSimulatedPeer();
  forgetDisplayModes();
  resetPeerFiles();
  forgetSessions();
  stopPortForwards();
  forgetSessionDialogState();
  stopCmHost();
  clearPeerStores();
  CoreState::instance().reset();
  clearMemoryOptions();
  clearBuiltinOptions();
  resetHostState();
  resetSecurityState();
  resetUpdateState();
  resetPluginState();
  resetAccountState();
  forgetToldKeys();
}

// The qualified name matters: without standin:: the call would find this function itself and
// recurse without end.
void waitForRecordWrites() { standin::waitForRecordWrites(); }

void setBuiltinOption(const std::string& key, const std::string& value) { standin::setBuiltinOption(key, value); }

void setRecording(bool on) { CoreState::instance().setRecording(on); }

std::vector<RecordedCall> calls() { return CoreState::instance().calls(); }

std::vector<RecordedCall> callsOf(const std::string& operation) {
  if (!operationNamed(operation) && operation != kCoreMainEntry && operation != kOpenUntitledFileEntry) {
    throw std::invalid_argument("the stand-in core has no operation " + operation);
  }
  std::vector<RecordedCall> found;
  // calls() hands over a vector of its own, so moving entries out of it leaves the recording as it
  // was.
  for (RecordedCall& call : calls()) {
    if (call.operation == operation) found.push_back(std::move(call));
  }
  return found;
}

bool postToPort(int64_t port, const nlohmann::json& message) { return CoreState::instance().post(port, message); }

size_t pushGlobalEvent(const std::string& streamArgument, const std::string& eventJson) {
  return postToAll(streamArgument, successMessage(eventJson));
}

size_t pushSessionItem(const std::string& sessionId, const SessionItem& item) {
  // The first number tells the kind of item: FrameNotice{3} becomes [1, 3] and TextureNotice{0,
  // true} becomes [2, 0, true]. A close is a message of its own and gets no success wrapping.
  const nlohmann::json message = std::visit(
      Overloaded{
          [](const SessionEvent& event) { return successMessage(nlohmann::json::array({0, event.json})); },
          [](const FrameNotice& frame) { return successMessage(nlohmann::json::array({1, frame.display})); },
          [](const TextureNotice& texture) {
            return successMessage(nlohmann::json::array({2, texture.display, texture.gpu}));
          },
          [](const StreamClose&) { return closeMessage(); },
      },
      item);
  return postToAll(sessionId, message);
}

void setFrame(const std::string& sessionId, int32_t display, std::vector<uint8_t> pixels) {
  CoreState::instance().setFrame(sessionId, display, FrameBytes(pixels.begin(), pixels.end()));
}

const uint8_t* frameAddress(const std::string& sessionId, int32_t display) {
  return CoreState::instance().frame(sessionId, display);
}

size_t liveSyncReplies() { return CoreState::instance().liveSyncReplies(); }

size_t foreignReleases() { return CoreState::instance().foreignReleases(); }

}  // namespace control
}  // namespace kestrio::standin
