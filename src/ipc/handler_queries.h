#pragma once
// The answers of the message handler that are computed from the store and the process.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace libkestrio::ipc {

// The application name of a stock build; any other name is a custom client.
inline constexpr const char* kBuiltinApplicationName = "Norvane";
// The domain of the public rendezvous service.
inline constexpr const char* kPublicRendezvousDomain = "norvane.com";

// "log_path: {}, config: {}, username: {}"; a path that is not valid UTF-8 is written empty.
std::string system_info_text();

// Lower-case hex in groups of four digits separated by single spaces.
std::string key_fingerprint(const std::vector<std::uint8_t>& key);

bool is_custom_client();

// The local option; an empty "enable-ipv6-punch" or "enable-udp-punch" reads "N" unless the
// rendezvous server in use is the public service.
std::string local_option_query(const std::string& key);

// The answer to a Config query of the key; none for keys without one.
std::optional<std::string> config_query_value(const std::string& key);

// Applies a Config setting other than "permanent-password"; logs "{} updated" for known keys.
void apply_config_setting(const std::string& key, const std::string& value);

// Sets the permanent password; the answer "Y" or "N".
std::string apply_permanent_password(const std::string& password);

}  // namespace libkestrio::ipc
