/*
 * Answers the operations of the settings screens from several sources: an in-memory map of
 * built-in options, the option stores, the proxy and key configuration, and fixed values. Tests or
 * other callers fill and clear the map through the two functions at the end, which share its mutex
 * with the lookup. An absent result means that the operation, or its key, is not handled here.
 */
#include "libkestrio/settings_answers.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <regex>

#include "config/key_pair.h"
#include "config/proxy.h"
#include "libkestrio/option_store.h"

namespace kestrio::standin {
namespace {

std::mutex& builtinMutex() {
  static std::mutex mutex;
  return mutex;
}
// Hold builtinMutex while using the returned map or an iterator into it.
std::map<std::string, std::string>& builtins() {
  static std::map<std::string, std::string> values;
  return values;
}

// A missing argument throws from at(); one that is not a string reads as empty.
std::string text(const std::vector<RecordedArg>& args, size_t index) {
  const nlohmann::json& value = args.at(index).value;
  return value.is_string() ? value.get<std::string>() : std::string();
}

// A host name or an IPv4 address, with an optional port 1..65535.
bool validServer(const std::string& server) {
  // Labels must start and end with a letter or digit, so "-a.com" fails. An IPv4 address passes as
  // four dotted labels. Group 6 holds the port's digits without the colon.
  static const std::regex form(R"(^([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)(\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*(:([0-9]{1,5}))?$)");
  std::smatch match;
  if (!std::regex_match(server, match, form)) return false;
  if (!match[6].matched) return true;
  const long port = std::strtol(match[6].str().c_str(), nullptr, 10);
  // The pattern admits up to five digits, so "host:0" and "host:70000" get this far and are
  // rejected here.
  return port >= 1 && port <= 65535;
}

// The device's public key in hex, in groups of four.
std::string fingerprint() {
  // The cached key is preferred; the key pair is asked for only when there is none.
  auto key = tov_common::config::cached_public_key();
  if (!key) key = tov_common::config::ensure_key_pair().second;
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < key->size(); ++i) {
    // Two bytes make four digits, so a space goes before every even index but 0: bytes 1a 2b 3c
    // give "1a2b 3c".
    if (i > 0 && i % 2 == 0) text += ' ';
    text += digits[(*key)[i] >> 4];
    text += digits[(*key)[i] & 15];
  }
  return text;
}

}  // namespace

std::optional<nlohmann::json> settingsAnswer(Op operation, const std::vector<RecordedArg>& args) {
  switch (operation) {
    case Op::main_get_buildin_option: {
      std::lock_guard lock(builtinMutex());
      auto it = builtins().find(text(args, 0));
      return it == builtins().end() ? std::string() : it->second;
    }
    case Op::main_test_if_valid_server:
      // An empty text means the address is valid; anything else is the error message.
      return validServer(text(args, 0)) ? std::string() : std::string("Invalid server address");
    case Op::main_get_socks: {
      auto socks = tov_common::config::get_socks();
      if (!socks) return nlohmann::json::array();
      return nlohmann::json::array({socks->proxy, socks->username, socks->password});
    }
    case Op::main_set_socks: {
      const std::string proxy = text(args, 0);
      // An empty proxy address removes the setting, and the name and password arguments are then
      // not read.
      if (proxy.empty()) {
        tov_common::config::set_socks(std::nullopt);
      } else {
        tov_common::config::set_socks(tov_common::config::Socks5Server{proxy, text(args, 1), text(args, 2)});
      }
      return nlohmann::json();
    }
    case Op::main_get_api_server:
      return readOption(OptionStore::Global, "api-server");
    case Op::main_get_langs:
      // The list is answered as JSON text, not as an array, because of the dump() at the end.
      return nlohmann::json::array({nlohmann::json::array({"en", "English"}), nlohmann::json::array({"de", "Deutsch"}),
                                    nlohmann::json::array({"fr", "Français"})})
          .dump();
    case Op::main_video_save_directory: {
      const std::string chosen = readOption(OptionStore::Local, "video-save-directory");
      if (!chosen.empty()) return chosen;
      const char* home = std::getenv("HOME");
      // Without HOME the path starts at the root, since building a string from a null pointer is
      // not allowed.
      return std::string(home ? home : "") + "/Movies/Norvane";
    }
    case Op::main_get_fingerprint:
      return fingerprint();
    case Op::main_get_version:
      return std::string(kStandInVersion);
    case Op::main_get_build_date:
      return std::string(kStandInBuildDate);
    case Op::main_set_common:
      // The printer driver is not installed here: the outcome comes as the core's event. Other keys are not ours.
      if (text(args, 0) != "install-printer") return std::nullopt;
      // The event is pushed before the null answer is returned; the failure is reported only
      // through the event.
      control::pushGlobalEvent(
          "main", nlohmann::json{{"name", "install-printer-res"}, {"success", false}, {"msg", "The printer driver is not available on this system"}}
                      .dump());
      return nlohmann::json();
    default:
      return std::nullopt;
  }
}

void setBuiltinOption(const std::string& key, const std::string& value) {
  std::lock_guard lock(builtinMutex());
  builtins()[key] = value;
}

void clearBuiltinOptions() {
  std::lock_guard lock(builtinMutex());
  builtins().clear();
}

}  // namespace kestrio::standin
