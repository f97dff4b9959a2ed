/*
 * Computes answers to IPC queries from configuration, password and server state, and applies the
 * simple settings. Queries and settings are chains of key comparisons in which the key sets
 * differ: many keys can be read but not set. An unknown key yields no value when queried and is
 * ignored when set. The permanent password has its own function because its sender is told the
 * outcome.
 */
#include "ipc/handler_queries.h"

#include <algorithm>
#include <cctype>

#include <spdlog/fmt/fmt.h>

#include "common/log_targets.h"
#include "config/key_pair.h"
#include "config/local_settings_options.h"
#include "config/log.h"
#include "config/password.h"
#include "config/paths.h"
#include "config/record_fields.h"
#include "config/rendezvous.h"
#include "config/trusted_devices.h"
#include "lib/utf8.h"
#include "password_security/temporary_password.h"
#include "platform/macos/current_username.h"
#include "server/connection_registry.h"
#include "server/voice_call_input.h"

namespace libkestrio::ipc {
namespace {

namespace config = tov_common::config;

std::string utf8_path_text(const std::filesystem::path& path) {
  return tov_common::lib::is_valid_utf8(path.native()) ? path.native() : std::string();
}

std::string lower_case(std::string text) {
  // The unsigned char parameter matters: passing tolower a negative char is undefined behaviour.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

const char* yes_no(bool value) { return value ? "Y" : "N"; }

std::optional<std::string> hide_cm_value() {
  // Without the account-sync flag or a custom client there is no value at all, which differs from
  // the answer "false".
  if (!server::account_sync_flag() && !is_custom_client()) return std::nullopt;
  return config::hide_cm_allowed() ? "true" : "false";
}

std::optional<std::string> fingerprint_value() {
  // Until the key is confirmed there is no fingerprint, and the query does not go on to
  // ensure_key_pair.
  if (!config::get_key_confirmed()) return std::nullopt;
  return key_fingerprint(config::ensure_key_pair().second);
}

}  // namespace

std::string system_info_text() {
  return "log_path: " + utf8_path_text(config::log_dir()) +
         ", config: " + utf8_path_text(config::config_file_path("")) +
         ", username: " + platform::current_username();
}

std::string key_fingerprint(const std::vector<std::uint8_t>& key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t index = 0; index < key.size(); ++index) {
    // A space goes before every second byte except the first: bytes 12, ab, 0f give "12ab 0f".
    if (index > 0 && index % 2 == 0) out += ' ';
    out += kDigits[key[index] >> 4];
    out += kDigits[key[index] & 0x0f];
  }
  return out;
}

bool is_custom_client() { return config::app_name() != kBuiltinApplicationName; }

std::string local_option_query(const std::string& key) {
  std::string value = config::get_local_option(key);
  // Returns early for all other keys and for a value that has been set; only an empty punch option
  // goes on to the server check.
  if ((key != "enable-ipv6-punch" && key != "enable-udp-punch") || !value.empty()) return value;
  const std::string server = lower_case(config::get_rendezvous_server());
  const std::string domain = kPublicRendezvousDomain;
  // Public means that the lower-cased server text ends with the domain or contains it followed by
  // a slash. The option then stays empty; otherwise it reads "N".
  const bool is_public = server.find(domain + "/") != std::string::npos || server.ends_with(domain);
  return is_public ? std::string() : std::string("N");
}

std::optional<std::string> config_query_value(const std::string& key) {
  if (key == "id") return config::get_id();
  if (key == "salt") return config::get_salt();
  if (key == "hide_cm") return hide_cm_value();
  if (key == "unlock-pin") return config::get_unlock_pin();
  if (key == "fingerprint") return fingerprint_value();
  if (key == "trusted-devices") return config::trusted_devices_text();
  if (key == "voice-call-input") return server::voice_call_input();
  if (key == "rendezvous_server") {
    // The server in use comes first, then the full list, so it can appear twice: "a" with the list
    // a, b gives "a,a,b". An empty list leaves a trailing comma.
    return fmt::format("{},{}", config::get_rendezvous_server(),
                       fmt::join(config::get_rendezvous_servers(), ","));
  }
  if (key == "temporary-password") return tov_common::password_security::temporary_password();
  if (key == "rendezvous_servers")
    return fmt::format("{}", fmt::join(config::get_rendezvous_servers(), ","));
  if (key == "permanent-password-set") return yes_no(config::is_permanent_password_set());
  if (key == "permanent-password-is-preset") return yes_no(config::is_permanent_password_preset());
  if (key == "permanent-password-storage-and-salt") {
    const auto stored = config::get_permanent_password_storage_and_salt();
    return stored.storage + "\n" + stored.salt;
  }
  // Reached also by a query for "permanent-password", which has no entry above.
  return std::nullopt;
}

void apply_config_setting(const std::string& key, const std::string& value) {
  if (key == "id") {
    // Cleared before the new id is stored, so that the new id does not stand with the old
    // confirmation. This happens even if the id is unchanged.
    config::set_key_confirmed(false);
    config::set_id(value);
  } else if (key == "salt") {
    config::set_salt(value);
  } else if (key == "unlock-pin") {
    config::set_unlock_pin(value);
  } else if (key == "voice-call-input") {
    server::set_voice_call_input(value, true);
  } else if (key == "temporary-password") {
    // The value sent is not used; the message only triggers the update.
    tov_common::password_security::update_temporary_password();
  } else {
    // Leaves before the log line, so an unknown key is not reported as updated.
    return;
  }
  TOV_LOG(kIpcTarget, info, "{} updated", key);
}

std::string apply_permanent_password(const std::string& password) {
  if (config::is_permanent_password_change_disabled()) {
    TOV_LOG(kIpcTarget, warn, "Changing permanent password is disabled");
    return "N";
  }
  // Gives the same "N" as a disabled change; only the disabled case logs a warning here.
  if (!config::update_permanent_password(password)) return "N";
  TOV_LOG(kIpcTarget, info, "{} updated", "permanent-password");
  return "Y";
}

}  // namespace libkestrio::ipc
