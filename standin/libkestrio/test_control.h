#pragma once
// Test control of the stand-in core: scripts the answer of any operation, records the latest calls
// with their decoded arguments, feeds the event streams and holds the frames of session_get_rgba.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/account_http_client.h"
#include "libkestrio/operation_ids.gen.h"

namespace kestrio::standin {

// A decoded argument: texts as strings, an absent optional text as null, a session id as its UUID
// text, lists as arrays, bytes as {"bytes": [...]}, numbers and bools as themselves.
struct RecordedArg {
  std::string name;
  nlohmann::json value;
};

struct RecordedCall {
  std::string operation;
  std::vector<RecordedArg> args;
  std::optional<int64_t> port;  // async and stream calls

  // The argument values in call order, as a JSON array.
  nlohmann::json values() const;
};

// The reply value (async [0, value], sync [value, true], a stream's first item).
struct Answer {
  nlohmann::json value;
};
// async and stream: [1, code, message, details]; sync: [message, false].
struct Failure {
  std::string code;
  std::string message;
  nlohmann::json details;
};
// No reply at all; the call's port stays open (see postToPort).
struct Silence {};
// This message as the whole reply (async, stream) or reply object (sync).
struct RawReply {
  nlohmann::json message;
};
// A sync reply object of a message kind that does not exist.
struct InvalidKindReply {
  int32_t kind;
};
using Reply = std::variant<Answer, Failure, Silence, RawReply, InvalidKindReply>;

// One item of a session stream.
struct SessionEvent {
  std::string json;
};
struct FrameNotice {
  int64_t display;
};
struct TextureNotice {
  int64_t display;
  bool gpu;
};
struct StreamClose {};
using SessionItem = std::variant<SessionEvent, FrameNotice, TextureNotice, StreamClose>;

namespace control {

// Every later call of operation gets this reply, until reset.
void script(Op operation, Reply reply);
// The same by table name; a name the table lacks throws std::invalid_argument.
void script(const std::string& operation, Reply reply);
// The calls of operation get these replies in turn, the last one for every call after it, until reset.
void scriptInTurn(Op operation, std::vector<Reply> replies);
void scriptInTurn(const std::string& operation, std::vector<Reply> replies);
// Everything a test can set goes, as on a machine where the program never ran: scripts, calls, streams,
// frames, the options and the permanent password (in memory and in the configuration store's and the core's
// record files), built-in options, the simulated peer (off, its sessions and frame counts forgotten), the
// stored peers, the connection manager's clients, the host's one-time password and last remote id,
// environment values and session styles set through the core, the security, update and plug-in states;
// recording is on again.
void reset();
// The same, but the record files stay and are read again at their next use, as after a restart.
void restart();
// Until the core's record files hold every change asked for so far (they are written on a thread of their own).
void waitForRecordWrites();
// The built-in option main_get_buildin_option answers for key (all empty at first and after reset).
void setBuiltinOption(const std::string& key, const std::string& value);

// The recorded calls, oldest first: while recording is on (the start and after reset), the latest
// kRecordedCallLimit calls; none are kept while it is off.
inline constexpr size_t kRecordedCallLimit = 4096;
void setRecording(bool on);
std::vector<RecordedCall> calls();
// The calls of one operation of the table, or of one of the two plain entries below; any other name
// throws std::invalid_argument, so a misspelt name does not pass as "never called".
std::vector<RecordedCall> callsOf(const std::string& operation);
inline constexpr const char* kCoreMainEntry = "kestrio_core_main";
inline constexpr const char* kOpenUntitledFileEntry = "handle_applicationShouldOpenUntitledFile";

// Posts a message to a port from the calling thread; false when the UI refused it.
bool postToPort(int64_t port, const nlohmann::json& message);

// Posts [0, eventJson] to every global event stream opened with this argument ("main",
// "remote,3"); answers how many streams took it.
size_t pushGlobalEvent(const std::string& streamArgument, const std::string& eventJson);
// Posts an item to every stream of the session (its UUID text); answers how many took it.
size_t pushSessionItem(const std::string& sessionId, const SessionItem& item);

// Holds a frame for session_get_rgba and session_get_rgba_size until session_next_rgba.
void setFrame(const std::string& sessionId, int32_t display, std::vector<uint8_t> pixels);
// Address of the held frame's pixels, or null.
const uint8_t* frameAddress(const std::string& sessionId, int32_t display);

// Stores the devices of a JSON list (as the core lists them) through the configuration store, as the
// core does when a peer passes the second factor; a text that does not parse stores nothing.
void storeTrustedDevices(const std::string& json);

// Sync reply objects handed out and not yet released.
size_t liveSyncReplies();
// Releases of reply objects that were not live (released twice, or never handed out).
size_t foreignReleases();

// The package file name "download-file-<version>" answers (none at first and after reset: an "error:" text).
void setUpdatePackage(const std::string& version, const std::string& fileName);
// Where downloads go; the addresses of the packages prepared for install and of the install requests, in order.
std::string updatesFolder();
std::vector<std::string> preparedPackages();
std::vector<std::string> installRequests();
// The signer the code-signature check expects of a package (the running program's; back to the default at reset).
void setRunningProgramIdentity(const std::string& identity);

// How long the later account requests (main_http_request) wait; the defaults again at reset.
void setAccountRequestWaits(const RequestWaits& waits);
// Why the latest request for the address failed while main_get_http_status gives no state for it; else empty.
std::string accountRequestFailure(const std::string& url);

// Plug-ins (the built-in ones again at reset: three listed, the first installed and enabled with two
// controls in its settings card). The list text plugin_list_reload sends as "plugin_list", as given.
void setPluginList(const std::string& listJson);
// The message of every later install and uninstall outcome (until reset: "finished" for an install, the
// empty text for an uninstall); an install succeeds with "finished" or "", an uninstall with "".
void setPluginOutcome(const std::string& message);
// What plugin_is_enabled answers for the plug-in.
void setPluginEnabled(const std::string& id, bool enabled);

}  // namespace control
}  // namespace kestrio::standin
