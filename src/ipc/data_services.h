/*
 * Gives Data two of its nested contents: an enum for the end of privacy mode and a variant of
 * portable-service messages. Each is paired with a name table in the same order, so the enum's
 * value or the variant's index selects the text. The message structs only hold data, and their
 * byte fields are carried as they are, with no parsed form here.
 */
#pragma once
// The portable-service exchange and the privacy-mode end states carried inside Data.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace libkestrio::ipc {

// How privacy mode ended; the value is the variant index.
enum class PrivacyModeState : std::uint8_t { OffSucceeded, OffByPeer, OffUnknown };
// The fixed extent must grow with the enum; value 2 selects "OffUnknown".
inline constexpr std::array<std::string_view, 3> kPrivacyModeStateNames = {
    "OffSucceeded", "OffByPeer", "OffUnknown"};

namespace portable {
using Bytes = std::vector<std::uint8_t>;

// Ping and Pong are both empty, so only the alternative held tells them apart.
struct Ping {
  friend bool operator==(const Ping&, const Ping&) = default;
};
struct Pong {
  friend bool operator==(const Pong&, const Pong&) = default;
};
struct AuthToken {
  std::string token;
  friend bool operator==(const AuthToken&, const AuthToken&) = default;
};
struct AuthResult {
  // False by default, so a result left unfilled does not pass as accepted.
  bool ok = false;
  friend bool operator==(const AuthResult&, const AuthResult&) = default;
};
struct ConnCount {
  // None is not a count of 0.
  std::optional<std::uint64_t> count;
  friend bool operator==(const ConnCount&, const ConnCount&) = default;
};
// The six-element content, in its order.
struct Mouse {
  Bytes event;
  std::int32_t value = 0;
  std::string text;
  std::uint32_t code = 0;
  // The two flags are adjacent and of one type, so swapping them in a positional list compiles
  // unnoticed.
  bool first_flag = false;
  bool second_flag = false;
  friend bool operator==(const Mouse&, const Mouse&) = default;
};
struct Pointer {
  Bytes event;
  std::int32_t value = 0;
  friend bool operator==(const Pointer&, const Pointer&) = default;
};
struct Key {
  Bytes event;
  friend bool operator==(const Key&, const Key&) = default;
};
struct RequestStart {
  friend bool operator==(const RequestStart&, const RequestStart&) = default;
};
struct WillClose {
  friend bool operator==(const WillClose&, const WillClose&) = default;
};
struct CmShowElevation {
  bool show = false;
  friend bool operator==(const CmShowElevation&, const CmShowElevation&) = default;
};
}  // namespace portable

using DataPortableService =
    std::variant<portable::Ping, portable::Pong, portable::AuthToken, portable::AuthResult,
                 portable::ConnCount, portable::Mouse, portable::Pointer, portable::Key,
                 portable::RequestStart, portable::WillClose, portable::CmShowElevation>;
// Mouse is index 5 in both lists; the assertion below compares only their lengths.
inline constexpr std::array<std::string_view, 11> kDataPortableServiceNames = {
    "Ping", "Pong",  "AuthToken",    "AuthResult", "ConnCount",      "Mouse",
    "Pointer", "Key", "RequestStart", "WillClose",  "CmShowElevation"};
static_assert(kDataPortableServiceNames.size() == std::variant_size_v<DataPortableService>);

}  // namespace libkestrio::ipc
