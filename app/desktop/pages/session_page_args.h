#pragma once
// The values a session page reads from its window's arguments (a JSON object) to start its session, and
// how they reach the session's start options.
#include <QUuid>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace models {
struct StartOptions;
}

namespace desktop {

// The value under key, none when it is missing or null; throws nlohmann::json::exception on a wrong type.
template <typename T>
std::optional<T> optionalOf(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::nullopt;
  return it->get<T>();
}

// The same, a value of a wrong type counting as not given.
template <typename T>
std::optional<T> lenientOptionalOf(const nlohmann::json& args, const char* key) {
  try {
    return optionalOf<T>(args, key);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// How the session connects: "password", "isSharedPassword", "forceRelay"; a page whose session takes the token of
// another session of the peer reads "connToken" itself.
struct ConnectArgs {
  std::optional<std::string> password;
  std::optional<bool> isSharedPassword;
  std::optional<bool> forceRelay;
  std::optional<std::string> connToken;
};

// Reads all but "connToken"; throws nlohmann::json::exception on a wrong type.
ConnectArgs connectArgsOf(const nlohmann::json& args);
void applyConnectArgs(const ConnectArgs& connect, models::StartOptions& options);

// The picture session's place: "session_id" (a UUID), "tab_window_id", "display", "displays".
struct DisplayArgs {
  std::optional<QUuid> sessionId;
  std::optional<int64_t> tabWindowId;
  std::optional<int> display;
  std::optional<std::vector<int>> displays;
};

// Throws std::invalid_argument for a "session_id" that is not a UUID, nlohmann::json::exception on a wrong type.
DisplayArgs displayArgsOf(const nlohmann::json& args);
void applyDisplayArgs(const DisplayArgs& place, models::StartOptions& options);

}  // namespace desktop
