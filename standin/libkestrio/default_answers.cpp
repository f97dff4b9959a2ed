/*
 * Computes the reply to an operation when no script gives one. defaultAnswer asks the topic
 * handlers in turn, then two tables of behaviours keyed by operation, and falls back to a neutral
 * value of the declared result type. A behaviour takes the recorded arguments and returns JSON,
 * which is null for plain setters. Options go through the option store, while the environment
 * overrides and the one-time password are kept here, each behind its own mutex, until
 * resetHostState clears them.
 */
#include "libkestrio/default_answers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <random>
#include <mutex>
#include <map>
#include <string>

#include "libkestrio/ab_caches.h"
#include "libkestrio/account_answers.h"
#include "libkestrio/cm_host.h"
#include "libkestrio/core_state.h"
#include "libkestrio/option_store.h"
#include "libkestrio/peer_port_forwards.h"
#include "libkestrio/peer_files.h"
#include "libkestrio/peer_stores.h"
#include "libkestrio/plugin_answers.h"
#include "libkestrio/security_answers.h"
#include "libkestrio/session_dialog_answers.h"
#include "libkestrio/session_menu_answers.h"
#include "libkestrio/session_registry.h"
#include "libkestrio/settings_answers.h"
#include "libkestrio/simulated_peer.h"
#include "libkestrio/translations.h"
#include "libkestrio/update_answers.h"

namespace kestrio::standin {

namespace {

// Guards envValues and must be held for every access to that map. Both are function statics built
// at first use, so the order in which source files are initialised does not matter.
std::mutex& envMutex() {
  static std::mutex mutex;
  return mutex;
}
std::map<std::string, std::string>& envValues() {
  static std::map<std::string, std::string> values;
  return values;
}

using Args = std::vector<RecordedArg>;

constexpr const char* kAppName = "Norvane";
constexpr const char* kUriPrefix = "kestrio://";
constexpr const char* kDeviceNameKey = "name";
constexpr const char* kDeviceIdKey = "id";
constexpr const char* kStandInDeviceId = "100000001";
constexpr int32_t kDoubleClickMs = 500;

// An argument that is not a string reads as empty text, but a missing one makes at() throw
// std::out_of_range.
std::string text(const Args& args, size_t index) {
  const nlohmann::json& value = args.at(index).value;
  return value.is_string() ? value.get<std::string>() : std::string();
}

// "a.b.c" as a * 10^6 + b * 10^3 + c; parts that do not parse count 0.
int64_t versionToNumber(const std::string& version) {
  int64_t number = 0;
  size_t start = 0;
  // Each round shifts the number by three decimal places: "1.2.3" goes through 1 and 1002 to
  // 1002003. A fourth part is not read.
  for (int part = 0; part < 3; ++part) {
    const size_t end = version.find('.', start);
    int64_t value = 0;
    // For the last part end is npos, so min keeps the scan inside the text. It stops at the first
    // character that is no digit, so "2-beta" counts 2. The cast is needed because isdigit is
    // undefined for negative char values.
    for (size_t i = start; i < std::min(end, version.size()) && std::isdigit(static_cast<unsigned char>(version[i])); ++i) {
      value = value * 10 + (version[i] - '0');
    }
    number = number * 1000 + value;
    if (end == std::string::npos) {
      // Missing parts must still shift the number: "1.2" stands at 1002 here and becomes 1002000,
      // the same as "1.2.0".
      for (int rest = part + 1; rest < 3; ++rest) number *= 1000;
      break;
    }
    start = end + 1;
  }
  return number;
}

// Unlike text, this has no fallback: a JSON string or null in this place makes get throw a type
// error.
int32_t display(const Args& args, size_t index) { return args.at(index).value.get<int32_t>(); }

// The store is captured by value, so the behaviour stays valid in the table after this call has
// returned.
Behaviour reader(OptionStore store) {
  return [store](const Args& args) { return readOption(store, text(args, 0)); };
}

Behaviour writer(OptionStore store) {
  return [store](const Args& args) {
    writeOption(store, text(args, 0), text(args, 1));
    return nlohmann::json();
  };
}

// The key is argument 1 and the peer is argument 0, while readOption takes the key first, hence
// the swapped indexes.
Behaviour peerReader(OptionStore store) {
  return [store](const Args& args) { return readOption(store, text(args, 1), text(args, 0)); };
}

// Arguments arrive as peer, key, value and are passed on as key, value, peer. All three are text,
// so the compiler would not notice a mix-up.
Behaviour peerWriter(OptionStore store) {
  return [store](const Args& args) {
    writeOption(store, text(args, 1), text(args, 2), text(args, 0));
    return nlohmann::json();
  };
}

// Environment values set through the core; they shadow the process environment.
std::string readEnv(const std::string& key) {
  std::lock_guard lock(envMutex());
  auto it = envValues().find(key);
  // The entry decides, not its text: a variable set to empty still hides the value of the process.
  if (it != envValues().end()) return it->second;
  const char* value = std::getenv(key.c_str());
  // An unset variable reads as empty text, since a std::string must not be built from null.
  return value ? value : "";
}

// This computer as a host: the one-time password (made at first read, renewed on request).
struct HostState {
  // Hold this for temporaryPassword and also around newTemporaryPassword, whose static generator
  // has no lock of its own.
  std::mutex mutex;
  std::string temporaryPassword;
};
HostState& hostState() {
  static HostState state;
  return state;
}

// Of the length the option "temporary-password-length" asks (6, 8 or 10; else 6); digits only while
// "allow-numeric-one-time-password" is on.
std::string newTemporaryPassword() {
  const std::string length = readOption(OptionStore::Global, "temporary-password-length");
  const size_t size = length == "8" ? 8 : length == "10" ? 10 : 6;
  // Only the exact text "Y" selects digits; anything else gives the mixed alphabet.
  const bool numeric = readOption(OptionStore::Global, "allow-numeric-one-time-password") == "Y";
  static const std::string digits = "0123456789";
  // Lacks the letter l and the digits 0 and 1. With its 33 characters, pick draws indexes 0 to 32,
  // as both bounds of the distribution are inclusive.
  static const std::string mixed = "abcdefghijkmnopqrstuvwxyz23456789";
  const std::string& alphabet = numeric ? digits : mixed;
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string password;
  for (size_t i = 0; i < size; ++i) password += alphabet[pick(random)];
  return password;
}

// NORVANE_STANDIN_BUILD ("incoming-only" or "outgoing-only") makes the stand-in answer as that build.
bool buildIs(const char* kind) {
  // Asks the process environment directly and not readEnv, so a value stored by main_set_env does
  // not change the build. When the variable is unset, both build questions answer false.
  const char* build = std::getenv("NORVANE_STANDIN_BUILD");
  return build && std::string(build) == kind;
}

// The input source is a local option; a live core on this platform lets the UI handle the keys by default.
constexpr const char* kInputSourceKey = "input-source";
constexpr const char* kUiInputSource = "Input source 2";

std::string inputSource() {
  const std::string stored = readOption(OptionStore::Local, kInputSourceKey);
  // Empty text counts as no choice, so the UI's source is the answer until another one is stored.
  return stored.empty() ? kUiInputSource : stored;
}

// The id to connect to: a trailing relay mark ("/r" or a backslash and r) is dropped.
std::string relayId(std::string id) {
  for (const char* mark : {"/r", "\\r"}) {
    const std::string m = mark;
    // The size check comes first because the subtraction would wrap around for an id shorter than
    // the mark. "123/r" has size 5, matches at position 3 and gives "123". Just one mark is
    // removed, so "123/r/r" gives "123/r".
    if (id.size() >= m.size() && id.compare(id.size() - m.size(), m.size(), m) == 0) return id.substr(0, id.size() - m.size());
  }
  return id;
}

// Built once at first use and only read afterwards, so threads can search it without a lock. The
// lambdas run anew for each call and therefore see the current options. An entry takes effect only
// if no handler asked earlier in defaultAnswer answers the operation.
const std::map<Op, Behaviour>& behaviours() {
  static const std::map<Op, Behaviour> table = {
      {Op::main_get_option, reader(OptionStore::Global)},
      {Op::main_get_option_sync, reader(OptionStore::Global)},
      {Op::main_set_option, writer(OptionStore::Global)},
      {Op::main_get_options,
       [](const Args&) { return nlohmann::json(globalOptions()).dump(); }},
      {Op::main_get_local_option, reader(OptionStore::Local)},
      {Op::main_set_local_option, writer(OptionStore::Local)},
      {Op::main_get_peer_option, peerReader(OptionStore::Peer)},
      {Op::main_get_peer_option_sync, peerReader(OptionStore::Peer)},
      {Op::main_set_peer_option, peerWriter(OptionStore::Peer)},
      {Op::main_get_peer_ui_option_sync, peerReader(OptionStore::PeerUi)},
      {Op::main_set_peer_ui_option_sync, peerWriter(OptionStore::PeerUi)},
      {Op::main_get_user_default_option, [](const Args& args) { return userDefaultOption(text(args, 0)); }},
      {Op::main_set_user_default_option, writer(OptionStore::UserDefault)},
      {Op::get_local_ui_option, reader(OptionStore::LocalUi)},
      {Op::set_local_ui_option, writer(OptionStore::LocalUi)},
      {Op::get_local_kb_layout_type, [](const Args&) { return readKeyboardLayoutType(); }},
      {Op::set_local_kb_layout_type,
       [](const Args& args) {
         writeKeyboardLayoutType(text(args, 0));
         return nlohmann::json();
       }},
      {Op::main_get_input_source, [](const Args&) { return inputSource(); }},
      {Op::main_set_input_source,
       [](const Args& args) {
         // The source is argument 1; argument 0 is not used.
         writeOption(OptionStore::Local, kInputSourceKey, text(args, 1));
         return nlohmann::json();
       }},
      {Op::main_supported_input_source,
       [](const Args&) {
         // The explicit array() matters: a plain braced list of pairs that start with a string
         // would become a JSON object. The result is text holding a list of two pairs.
         return nlohmann::json::array({{"Input source 1", "Input source 1"}, {kUiInputSource, kUiInputSource}}).dump();
       }},
      {Op::translate, [](const Args& args) { return translateToEnglish(text(args, 0)); }},
      {Op::version_to_number, [](const Args& args) { return versionToNumber(text(args, 0)); }},
      {Op::main_get_my_id,
       [](const Args&) {
         const std::string stored = readOption(OptionStore::Global, kDeviceIdKey);
         // Both branches must have one type, hence the std::string around the constant.
         return stored.empty() ? std::string(kStandInDeviceId) : stored;
       }},
      {Op::main_device_name,
       [](const Args& args) {
         writeOption(OptionStore::Device, kDeviceNameKey, text(args, 0));
         return nlohmann::json();
       }},
      {Op::main_get_login_device_info,
       [](const Args&) {
         return nlohmann::json{{"os", "Mac OS"}, {"type", "client"},
                               {"name", readOption(OptionStore::Device, kDeviceNameKey)}}
             .dump();
       }},
      {Op::session_get_rgba_size,
       [](const Args& args) { return CoreState::instance().frameSize(text(args, 0), display(args, 1)); }},
      {Op::session_next_rgba,
       [](const Args& args) {
         // Dropping comes first, so the buffer already waits in CoreState for reuse when
         // simulatedFrameReleased runs. That call is made even if there was no frame to drop.
         CoreState::instance().dropFrame(text(args, 0), display(args, 1));
         simulatedFrameReleased();
         return nlohmann::json();
       }},
      {Op::main_get_use_texture_render, [](const Args&) { return simulatedTextureRender(); }},
      {Op::get_next_texture_key, [](const Args&) { return nextTextureKey(); }},
      {Op::get_double_click_time, [](const Args&) { return kDoubleClickMs; }},
      {Op::main_get_app_name, [](const Args&) { return kAppName; }},
      {Op::main_get_app_name_sync, [](const Args&) { return kAppName; }},
      {Op::install_install_path, [](const Args&) { return std::string("/Applications/") + kAppName + ".app"; }},
      {Op::install_install_options, [](const Args&) { return std::string("{}"); }},
      {Op::main_uri_prefix_sync, [](const Args&) { return kUriPrefix; }},
      {Op::main_handle_relay_id, [](const Args& args) { return relayId(text(args, 0)); }},
      {Op::main_get_temporary_password,
       [](const Args&) {
         std::lock_guard lock(hostState().mutex);
         // Test and creation share one lock, so two simultaneous first readers get the same
         // password. Empty text means that none has been made yet.
         if (hostState().temporaryPassword.empty()) hostState().temporaryPassword = newTemporaryPassword();
         return hostState().temporaryPassword;
       }},
      {Op::main_update_temporary_password,
       [](const Args&) {
         std::lock_guard lock(hostState().mutex);
         // Replaces the password even if it was never read. The reply is null, so the new one is
         // seen through main_get_temporary_password.
         hostState().temporaryPassword = newTemporaryPassword();
         return nlohmann::json();
       }},
      {Op::session_add_sync,
       [](const Args& args) {
         // Remembers argument 1 for main_get_last_remote_id; the empty text returned below is the
         // operation's own result.
         writeLastRemoteId(text(args, 1));
         return "";
       }},
      {Op::main_get_last_remote_id, [](const Args&) { return readLastRemoteId(); }},
      {Op::main_get_connect_status,
       [](const Args&) { return nlohmann::json{{"status_num", 1}, {"video_conn_count", 0}}.dump(); }},
      {Op::main_is_using_public_server, [](const Args&) { return true; }},
      {Op::option_synced, [](const Args&) { return true; }},
      {Op::main_check_super_user_permission, [](const Args&) { return true; }},
      {Op::main_is_can_screen_recording, [](const Args&) { return true; }},
      {Op::main_is_process_trusted, [](const Args&) { return true; }},
      {Op::main_is_can_input_monitoring, [](const Args&) { return true; }},
      {Op::main_is_installed_daemon, [](const Args&) { return true; }},
      {Op::is_incoming_only, [](const Args&) { return buildIs("incoming-only"); }},
      {Op::is_outgoing_only, [](const Args&) { return buildIs("outgoing-only"); }},
      {Op::main_get_env, [](const Args& args) { return readEnv(text(args, 0)); }},
      {Op::main_set_env,
       [](const Args& args) {
         std::lock_guard lock(envMutex());
         // Overwrites an earlier value of the same key. The process environment itself is not
         // changed; only readEnv sees the entry.
         envValues()[text(args, 0)] = text(args, 1);
         return nlohmann::json();
       }},
  };
  return table;
}

// Copies the table's words into std::string first, because comparing const char* with == would
// compare addresses.
nlohmann::json neutralValue(const CoreOperation& operation) {
  const std::string result = operation.result;
  const std::string shape = operation.shape;
  // The reply is text even when it holds JSON, so a "list" shape gives the two characters "[]",
  // which a caller can parse. A text_list result below is a real array instead.
  if (result == "text") return shape == "list" ? "[]" : shape == "object" ? "{}" : "";
  if (result == "bool") return false;
  if (result == "i32" || result == "i64" || result == "usize") return 0;
  if (result == "f64") return 0.0;
  if (result == "text_list") return nlohmann::json::array();
  return nullptr;  // no result and every optional result
}

}  // namespace

// What a live core answers for a user default that was never stored: sessions start at the original
// size, scroll by themselves, balance quality and speed, let the core choose the codec and copy files.
std::string userDefaultOption(const std::string& key) {
  const std::string stored = readOption(OptionStore::UserDefault, key);
  // Stored empty text is treated like nothing stored. For "custom-fps", a stored "60" gives "60",
  // empty gives "30", and a key without a default gives empty text.
  if (!stored.empty()) return stored;
  static const std::map<std::string, std::string> defaults = {
      {"view_style", "original"},         {"scroll_style", "scrollauto"},  {"image_quality", "balanced"},
      {"codec-preference", "auto"},       {"custom_image_quality", "50"}, {"custom-fps", "30"},
      {"edge-scroll-edge-thickness", "100"}, {"trackpad-speed", "100"},   {"enable-file-copy-paste", "Y"},
  };
  auto it = defaults.find(key);
  return it == defaults.end() ? std::string() : it->second;
}

// Clearing the password makes the next read create a new one. The host mutex is taken before
// envMutex; code that needs both must keep this order to avoid a deadlock.
void resetHostState() {
  std::lock_guard lock(hostState().mutex);
  hostState().temporaryPassword.clear();
  {
    std::lock_guard envLock(envMutex());
    envValues().clear();
  }
}

// The first handler with an answer wins, so the order decides when two of them know the same
// operation. An answer that holds JSON null still ends the search; only an empty result passes the
// question on.
nlohmann::json defaultAnswer(const CoreOperation& operation, const std::vector<RecordedArg>& args) {
  if (auto answer = accountAnswer(operation.id, args)) return *answer;
  if (auto stored = peerStoreAnswer(operation.id, args)) return *stored;
  if (auto cached = abCacheAnswer(operation.id, args)) return *cached;
  if (auto record = peerRecordAnswer(operation.id, args)) return *record;
  if (auto answer = sessionOptionAnswer(operation.id, args)) return *answer;
  if (auto answer = peerFilesAnswer(operation.id, args)) return *answer;
  if (auto answer = sessionDialogAnswer(operation.id, args)) return *answer;
  if (auto answer = sessionMenuAnswer(operation.id, args)) return *answer;
  if (auto answer = settingsAnswer(operation.id, args)) return *answer;
  if (auto answer = cmHostAnswer(operation.id, args)) return *answer;
  if (auto answer = updateAnswer(operation.id, args)) return *answer;
  if (auto answer = pluginAnswer(operation.id, args)) return *answer;
  // Reached only when none of the handlers above answered; this table goes before the security
  // one.
  if (auto it = behaviours().find(operation.id); it != behaviours().end()) return it->second(args);
  if (auto it = securityBehaviours().find(operation.id); it != securityBehaviours().end()) return it->second(args);
  return neutralValue(operation);
}

}  // namespace kestrio::standin
