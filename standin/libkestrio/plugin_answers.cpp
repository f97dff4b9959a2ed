/*
 * Plays a plug-in host from one in-memory state guarded by a single mutex. Calls that need a
 * reply, enabling included, go through pluginAnswer; the others go through observePlugins, which
 * queues JSON events with pushLater. Being installed and being enabled are held apart: the first
 * is the installed_version inside the list text, the second a set of ids, and controls are pushed
 * only for an id that has both. The setters in control replace parts of the state and push no
 * event, and resetPluginState brings the defaults back.
 */
#include "libkestrio/plugin_answers.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "libkestrio/core_worker.h"

namespace kestrio::standin {
namespace {

using Json = nlohmann::json;

constexpr const char* kMainStream = "main";
constexpr const char* kSettingsLocation = "host|main|settings|plugin";

// What a live core with a plug-in source lists: one plug-in installed at its listed version and enabled,
// one installed at an older version, one not installed.
Json defaultList() {
  const Json source = {{"name", "Norvane plug-ins"}, {"url", "https://plugins.example"}};
  auto entry = [&](const char* id, const char* name, const char* version, const char* author, const char* description,
                   const char* installed) {
    // installed_version sits beside meta, not inside it; an empty text there means not installed.
    return Json{{"source", source},
                {"meta",
                 {{"id", id}, {"name", name}, {"version", version}, {"author", author}, {"description", description}}},
                {"installed_version", installed}};
  };
  return Json::array({entry("screen-notes", "Screen Notes", "1.2.0", "Norvane team",
                            "Pins short notes over a remote screen and shares them with the peer.", "1.2.0"),
                      entry("session-stamp", "Session Stamp", "2.0.1", "Ada Byte",
                            "Stamps the time and the peer's ID into every recording.", "1.4.0"),
                      entry("clipboard-history", "Clipboard History", "0.9.3", "Lin Chen",
                            "Keeps the last 50 texts copied during a session.", "")});
}

// The controls each plug-in places in its settings card.
std::map<std::string, Json> defaultControls() {
  return {{"screen-notes", Json::array({{{"t", "Button"}, {"c", {{"key", "open-notes"}, {"text", "Open notes"}}}},
                                        {{"t", "Checkbox"},
                                         {"c", {{"key", "show-on-connect"}, {"text", "Show notes on connect"}}}}})}};
}

struct Plugins {
  std::mutex mutex;
  // Kept as text and parsed at each use, so a reload can send a scripted list unchanged even when
  // it is not valid JSON.
  std::string listText;
  std::set<std::string> enabled;
  std::map<std::string, std::string> options;  // "id|peer|key" -> value
  std::map<std::string, Json> controls;
  std::optional<std::string> outcome;  // the message of install and uninstall outcomes; none: success

  void reset() {
    listText = defaultList().dump();
    enabled = {"screen-notes"};
    // The part between the two bars is the peer; a shared option leaves it empty.
    options = {{"screen-notes||show-on-connect", "1"}};
    controls = defaultControls();
    outcome.reset();
  }
};

Plugins& plugins() {
  // Never deleted, so threads still running at exit can use it. The defaults are filled in before
  // the pointer is handed out, and the static initialisation runs once even with several first
  // callers.
  static Plugins* state = [] {
    auto made = new Plugins;
    made->reset();
    return made;
  }();
  return *state;
}

// A missing argument or one that is not a text reads as "", so callers need no count check of
// their own.
std::string text(const std::vector<RecordedArg>& args, size_t index) {
  if (index >= args.size() || !args[index].value.is_string()) return "";
  return args[index].value.get<std::string>();
}

void pushLater(Json event) {
  // The event is turned into text here, so the task owns all it needs and does not touch the
  // guarded state when it runs.
  runOnCoreThread([text = event.dump()] { control::pushGlobalEvent(kMainStream, text); });
}

// The text under key, empty when absent or not a text: the list may be anything a test scripted.
std::string textAt(const Json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// The listed plug-in's entry, or null.
Json* listed(Json& list, const std::string& id) {
  // The result points into the caller's list and lasts only as long as that list is neither
  // changed nor destroyed.
  if (!list.is_array()) return nullptr;
  for (Json& entry : list) {
    // The object check comes first because value() throws on any other kind of JSON.
    if (entry.is_object() && textAt(entry.value("meta", Json()), "id") == id) return &entry;
  }
  return nullptr;
}

bool installed(Plugins& s, const std::string& id) {
  // With exceptions off, a broken text parses to a discarded value, which listed() takes for no
  // array, so nothing counts as installed.
  Json list = Json::parse(s.listText, nullptr, false);
  const Json* entry = listed(list, id);
  return entry && !textAt(*entry, "installed_version").empty();
}

// The caller holds the mutex. An id without controls sends no event; otherwise the controls travel
// as JSON text inside the event's "ui" field, not as nested JSON.
void pushControls(Plugins& s, const std::string& id) {
  auto it = s.controls.find(id);
  if (it == s.controls.end()) return;
  pushLater({{"name", "plugin_reload"}, {"id", id}, {"location", kSettingsLocation}, {"ui", it->second.dump()}});
}

// Installs at the listed version, or uninstalls, and tells the outcome.
void install(Plugins& s, const std::string& id, bool on) {
  const std::string message = s.outcome.value_or(on ? "finished" : "");
  // An install succeeds on "" or "finished", an uninstall on "" alone: a scripted outcome
  // "finished" therefore makes an uninstall fail.
  const bool success = on ? (message.empty() || message == "finished") : message.empty();
  Json list = Json::parse(s.listText, nullptr, false);
  if (Json* entry = listed(list, id); entry && success) {
    (*entry)["installed_version"] = on ? textAt((*entry)["meta"], "version") : "";
    // Installing session-stamp turns its installed version from 1.4.0 into the listed 2.0.1,
    // uninstalling it into "". The enabled set is left alone in both cases.
    s.listText = list.dump();
  }
  // Sent on failure too, and for an id that is not listed; the message alone tells the outcome.
  pushLater({{"name", "plugin_manager"}, {on ? "plugin_install" : "plugin_uninstall", message}, {"id", id}});
}

// A click on a check box asks for its new value: the plug-in takes it and tells it back.
void onPluginEvent(Plugins& s, const std::string& id, const std::string& peer, const Json& bytes) {
  if (!bytes.is_object()) return;
  std::string body;
  // The message comes as an object with an array of byte values, joined here into JSON text: 123,
  // 125 gives "{}". Elements that are not integers are skipped.
  for (const Json& byte : bytes.value("bytes", Json::array())) {
    if (byte.is_number_integer()) body += static_cast<char>(byte.get<int>());
  }
  const Json message = Json::parse(body, nullptr, false);
  const std::string value = textAt(message, "value");
  // Also ends the call when the body was no valid JSON, since textAt then gives "".
  if (value != "1" && value != "0") return;
  const std::string location = textAt(message, "location");
  const std::string key = textAt(message, "key");
  // Same key layout as in pluginAnswer, so the new value is what the next option query finds; an
  // empty peer makes it the shared option.
  s.options[id + "|" + peer + "|" + key] = value;
  pushLater({{"name", "plugin_option"}, {"location", location}, {"id", id}, {"peer", peer}, {"key", key}, {"value", value}});
}

}  // namespace

std::optional<Json> pluginAnswer(Op operation, const std::vector<RecordedArg>& args) {
  Plugins& s = plugins();
  std::lock_guard lock(s.mutex);
  switch (operation) {
    case Op::plugin_feature_is_enabled:
      return true;
    case Op::plugin_is_enabled:
      return s.enabled.count(text(args, 0)) > 0;
    case Op::plugin_enable:
      // Only a JSON true enables; a missing second argument or any other value disables.
      if (args.size() > 1 && args[1].value == true) {
        s.enabled.insert(text(args, 0));
        if (installed(s, text(args, 0))) pushControls(s, text(args, 0));
      } else {
        s.enabled.erase(text(args, 0));
      }
      return Json();
    case Op::plugin_get_shared_option:
    case Op::plugin_get_session_option: {
      const bool shared = operation == Op::plugin_get_shared_option;
      // A shared query has no peer argument, so its key name is argument 1 instead of 2:
      // "screen-notes" and "show-on-connect" give "screen-notes||show-on-connect".
      const std::string key = text(args, 0) + "|" + (shared ? "" : text(args, 1)) + "|" + text(args, shared ? 1 : 2);
      auto it = s.options.find(key);
      return it == s.options.end() ? Json() : Json(it->second);
    }
    default:
      // No value means the operation is not handled here, unlike the JSON null above, which is an
      // answer.
      return std::nullopt;
  }
}

void observePlugins(Op operation, const RecordedCall& call) {
  Plugins& s = plugins();
  std::lock_guard lock(s.mutex);
  switch (operation) {
    case Op::plugin_list_reload:
      pushLater({{"name", "plugin_manager"}, {"plugin_list", s.listText}});
      break;
    case Op::plugin_install:
      install(s, text(call.args, 0), call.args.size() > 1 && call.args[1].value == true);
      break;
    case Op::plugin_sync_ui:
      if (text(call.args, 0) != "main") break;
      for (const std::string& id : s.enabled) {
        // An id can be enabled without being installed, for instance after an uninstall, and then
        // shows no controls.
        if (installed(s, id)) pushControls(s, id);
      }
      break;
    case Op::plugin_event:
      if (call.args.size() > 2) onPluginEvent(s, text(call.args, 0), text(call.args, 1), call.args[2].value);
      break;
    default:
      break;
  }
}

void resetPluginState() {
  Plugins& s = plugins();
  std::lock_guard lock(s.mutex);
  s.reset();
}

namespace control {

void setPluginList(const std::string& listJson) {
  Plugins& s = plugins();
  std::lock_guard lock(s.mutex);
  s.listText = listJson;
}

void setPluginOutcome(const std::string& message) {
  Plugins& s = plugins();
  std::lock_guard lock(s.mutex);
  // Stays in force for each later install and uninstall until the state is reset.
  s.outcome = message;
}

void setPluginEnabled(const std::string& id, bool enabled) {
  Plugins& s = plugins();
  std::lock_guard lock(s.mutex);
  if (enabled) {
    s.enabled.insert(id);
  } else {
    s.enabled.erase(id);
  }
}

}  // namespace control
}  // namespace kestrio::standin
