/*
 * Defines the closed set of messages as a std::variant with one struct per kind, so a receiver
 * picks a message out by type with std::get_if. Wrapping even a lone string or bool keeps each
 * alternative a distinct type, without which lookup by type would not compile. The type list and
 * the name table run in parallel, and data_variant_name uses the index to go from one to the
 * other. A new kind needs its struct, its alternative and its name, the last two at the same
 * position. The structs are plain values with memberwise equality, so whole messages can be
 * compared.
 */
#pragma once
// The IPC message: one Data value per frame, written as {"t": name, "c": content}.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "config/config.h"
#include "config/config2.h"
#include "ipc/data_input.h"
#include "ipc/data_services.h"
#include "ipc/data_whiteboard.h"
#include "ipc/fs/fs.h"

namespace libkestrio::ipc {

using Bytes = std::vector<std::uint8_t>;
using TextMap = std::unordered_map<std::string, std::string>;
using tov_common::config::Config;
using tov_common::config::Config2;
using tov_common::config::Socks5Server;

// The "result" field of ReadJobInitResult and AllFilesResult: {"Ok": bytes} or {"Err": text}.
struct ResultOk {
  // Empty bytes are still a success; only the alternative held tells Ok from Err.
  Bytes bytes;
  friend bool operator==(const ResultOk&, const ResultOk&) = default;
};
struct ResultErr {
  // Kept apart from ResultOk by type, so a failure with empty text never equals an empty success.
  std::string text;
  friend bool operator==(const ResultErr&, const ResultErr&) = default;
};
using ByteResult = std::variant<ResultOk, ResultErr>;

// One struct per Data variant; single contents are held in `value`.
namespace data {

// The flags default to false, so one left unset reads as not granted. Strings and flags are
// interleaved, which makes filling the fields by name less error-prone than by position.
struct Login {
  std::int32_t id = 0;
  bool is_file_transfer = false;
  bool is_view_camera = false;
  bool is_terminal = false;
  std::string peer_id;
  std::string name;
  std::string avatar;
  bool authorized = false;
  std::string port_forward;
  bool keyboard = false;
  bool clipboard = false;
  bool audio = false;
  bool file = false;
  bool file_transfer_enabled = false;
  bool restart = false;
  bool recording = false;
  bool block_input = false;
  bool privacy_mode = false;
  bool from_switch = false;
  friend bool operator==(const Login&, const Login&) = default;
};
struct ChatMessage {
  std::string text;
  friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};
struct SwitchPermission {
  std::string name;
  bool enabled = false;
  friend bool operator==(const SwitchPermission&, const SwitchPermission&) = default;
};
struct SystemInfo {
  // None and an empty string are different values and compare unequal, so test the optional before
  // reading it.
  std::optional<std::string> value{};
  friend bool operator==(const SystemInfo&, const SystemInfo&) = default;
};
struct ClickTime {
  std::int64_t value{};
  friend bool operator==(const ClickTime&, const ClickTime&) = default;
};
// Same shape as ClickTime; the separate type is what tells the two apart.
struct MouseMoveTime {
  std::int64_t value{};
  friend bool operator==(const MouseMoveTime&, const MouseMoveTime&) = default;
};
// Has no content, so the alternative alone is the message and two of them compare equal.
struct Authorize {
  friend bool operator==(const Authorize&, const Authorize&) = default;
};
struct Close {
  friend bool operator==(const Close&, const Close&) = default;
};
struct UserSid {
  // A held 0 is a real value, unlike none. Testing the number in place of the optional would
  // confuse the two.
  std::optional<std::uint32_t> value{};
  friend bool operator==(const UserSid&, const UserSid&) = default;
};
struct OnlineStatus {
  // Number and flag arrive together or not at all, so neither can be read before checking the
  // optional.
  std::optional<std::pair<std::int64_t, bool>> value{};
  friend bool operator==(const OnlineStatus&, const OnlineStatus&) = default;
};
// An option item: its name and its value (none asks for it).
struct Config {
  // The enclosing struct hides the record type of the same name inside this namespace, which is
  // why SyncConfig has to spell out ipc::Config.
  std::string name;
  std::optional<std::string> value;
  friend bool operator==(const Config&, const Config&) = default;
};
struct Options {
  // An empty map is not none. The map is unordered: two with the same entries are equal whatever
  // the insertion order, and iteration order must not be relied on.
  std::optional<TextMap> value{};
  friend bool operator==(const Options&, const Options&) = default;
};
struct NatType {
  std::optional<std::int32_t> value{};
  friend bool operator==(const NatType&, const NatType&) = default;
};
struct ConfirmedKey {
  // Both halves are Bytes, so the compiler cannot catch a swapped pair.
  std::optional<std::pair<Bytes, Bytes>> value{};
  friend bool operator==(const ConfirmedKey&, const ConfirmedKey&) = default;
};
struct RawMessage {
  Bytes value{};
  friend bool operator==(const RawMessage&, const RawMessage&) = default;
};
struct Socks {
  // None is a message without proxy settings, which is not the same as holding a
  // default-constructed Socks5Server.
  std::optional<Socks5Server> value{};
  friend bool operator==(const Socks&, const Socks&) = default;
};
struct FS {
  // Qualified because the bare name FS means the enclosing struct here.
  fs::FS value{};
  friend bool operator==(const FS&, const FS&) = default;
};
struct Test {
  friend bool operator==(const Test&, const Test&) = default;
};
// None asks for both records.
struct SyncConfig {
  // The records travel as one pair, so exchange_config never receives one without the other.
  std::optional<std::pair<ipc::Config, ipc::Config2>> value{};
  friend bool operator==(const SyncConfig&, const SyncConfig&) = default;
};
struct ClipboardFileEnabled {
  bool value{};
  friend bool operator==(const ClipboardFileEnabled&, const ClipboardFileEnabled&) = default;
};
struct PrivacyModeState {
  std::int32_t conn_id = 0;
  // The ipc:: is needed because the bare name means this struct. The default is the first state,
  // so either of the other two has to be set explicitly.
  ipc::PrivacyModeState state = ipc::PrivacyModeState::OffSucceeded;
  std::string impl_key;
  friend bool operator==(const PrivacyModeState&, const PrivacyModeState&) = default;
};
struct TestRendezvousServer {
  friend bool operator==(const TestRendezvousServer&, const TestRendezvousServer&) = default;
};
struct Deployed {
  friend bool operator==(const Deployed&, const Deployed&) = default;
};
struct Keyboard {
  DataKeyboard value{};
  friend bool operator==(const Keyboard&, const Keyboard&) = default;
};
struct KeyboardResponse {
  DataKeyboardResponse value{};
  friend bool operator==(const KeyboardResponse&, const KeyboardResponse&) = default;
};
struct Mouse {
  DataMouse value{};
  friend bool operator==(const Mouse&, const Mouse&) = default;
};
struct Control {
  DataControl value{};
  friend bool operator==(const Control&, const Control&) = default;
};
struct Theme {
  std::string value{};
  friend bool operator==(const Theme&, const Theme&) = default;
};
struct Language {
  std::string value{};
  friend bool operator==(const Language&, const Language&) = default;
};
struct Empty {
  friend bool operator==(const Empty&, const Empty&) = default;
};
struct Disconnected {
  friend bool operator==(const Disconnected&, const Disconnected&) = default;
};
struct DataPortableService {
  // Holds the variant of the same name from the enclosing namespace. Unqualified, the name would
  // mean this struct, which cannot contain itself.
  ipc::DataPortableService value{};
  friend bool operator==(const DataPortableService&, const DataPortableService&) = default;
};
struct SwitchSidesRequest {
  std::string value{};
  friend bool operator==(const SwitchSidesRequest&, const SwitchSidesRequest&) = default;
};
struct SwitchSidesUuid {
  std::string uuid;
  std::string text;
  // Three states: none, false and true. The optional itself tests as true even when it holds
  // false, so check for presence first and then read the value.
  std::optional<bool> flag;
  friend bool operator==(const SwitchSidesUuid&, const SwitchSidesUuid&) = default;
};
struct SwitchSidesBack {
  friend bool operator==(const SwitchSidesBack&, const SwitchSidesBack&) = default;
};
struct UrlLink {
  std::string value{};
  friend bool operator==(const UrlLink&, const UrlLink&) = default;
};
struct VoiceCallIncoming {
  friend bool operator==(const VoiceCallIncoming&, const VoiceCallIncoming&) = default;
};
struct StartVoiceCall {
  friend bool operator==(const StartVoiceCall&, const StartVoiceCall&) = default;
};
struct VoiceCallResponse {
  bool value{};
  friend bool operator==(const VoiceCallResponse&, const VoiceCallResponse&) = default;
};
struct CloseVoiceCall {
  std::string value{};
  friend bool operator==(const CloseVoiceCall&, const CloseVoiceCall&) = default;
};
struct FileTransferLog {
  // The strings have no labels but first and second, so sender and reader must agree on their
  // order.
  std::pair<std::string, std::string> value{};
  friend bool operator==(const FileTransferLog&, const FileTransferLog&) = default;
};
struct CmErr {
  std::string value{};
  friend bool operator==(const CmErr&, const CmErr&) = default;
};
struct ReadJobInitResult {
  std::int32_t id = 0;
  std::int32_t file_num = 0;
  bool include_hidden = false;
  std::int32_t conn_id = 0;
  // Starts as a ResultOk with no bytes, the first alternative of ByteResult. A failure must be
  // assigned as ResultErr, or it reads as an empty success.
  ByteResult result;
  friend bool operator==(const ReadJobInitResult&, const ReadJobInitResult&) = default;
};
// `data` never travels in JSON; a read message has it empty.
struct FileBlockFromCM {
  std::int32_t id = 0;
  std::int32_t file_num = 0;
  // Takes part in equality, so a block sent with bytes 1, 2 does not equal the same block read
  // back from its JSON, where this is empty.
  Bytes data;
  bool compressed = false;
  std::int32_t conn_id = 0;
  friend bool operator==(const FileBlockFromCM&, const FileBlockFromCM&) = default;
};
// The three numbers share one type, so order matters when they are given by position: {7, 0, 3}
// means id 7, file_num 0 and conn_id 3.
struct FileReadDone {
  std::int32_t id = 0;
  std::int32_t file_num = 0;
  std::int32_t conn_id = 0;
  friend bool operator==(const FileReadDone&, const FileReadDone&) = default;
};
struct FileReadError {
  std::int32_t id = 0;
  std::int32_t file_num = 0;
  // Stands between file_num and conn_id, so a positional list written for FileReadDone does not
  // fit here.
  std::string err;
  std::int32_t conn_id = 0;
  friend bool operator==(const FileReadError&, const FileReadError&) = default;
};
struct FileDigestFromCM {
  std::int32_t id = 0;
  std::int32_t file_num = 0;
  std::uint64_t last_modified = 0;
  // Held in 64 bits so that a file above 4 GiB keeps its exact size; 32 bits would wrap to 0 at
  // 4294967296 bytes.
  std::uint64_t file_size = 0;
  bool is_resume = false;
  std::int32_t conn_id = 0;
  friend bool operator==(const FileDigestFromCM&, const FileDigestFromCM&) = default;
};
struct AllFilesResult {
  std::int32_t id = 0;
  std::int32_t conn_id = 0;
  std::string path;
  // Also starts as an empty ResultOk, so set it for both outcomes.
  ByteResult result;
  friend bool operator==(const AllFilesResult&, const AllFilesResult&) = default;
};
struct CheckHwcodec {
  friend bool operator==(const CheckHwcodec&, const CheckHwcodec&) = default;
};
struct VideoConnCount {
  // None is not a count of 0. ControllingSessionCount, by contrast, always holds a number.
  std::optional<std::uint64_t> value{};
  friend bool operator==(const VideoConnCount&, const VideoConnCount&) = default;
};
struct WaylandScreencastRestoreToken {
  std::pair<std::string, std::string> value{};
  friend bool operator==(const WaylandScreencastRestoreToken&, const WaylandScreencastRestoreToken&) = default;
};
struct HwCodecConfig {
  std::optional<std::string> value{};
  friend bool operator==(const HwCodecConfig&, const HwCodecConfig&) = default;
};
// The hwid of each trusted device to remove.
struct RemoveTrustedDevices {
  // An empty list names no device. ClearTrustedDevices is a message of its own and not the empty
  // case of this one.
  std::vector<Bytes> value{};
  friend bool operator==(const RemoveTrustedDevices&, const RemoveTrustedDevices&) = default;
};
struct ClearTrustedDevices {
  friend bool operator==(const ClearTrustedDevices&, const ClearTrustedDevices&) = default;
};
struct InstallOption {
  // None and a pair of empty strings are different values.
  std::optional<std::pair<std::string, std::string>> value{};
  friend bool operator==(const InstallOption&, const InstallOption&) = default;
};
struct ControllingSessionCount {
  std::uint64_t value{};
  friend bool operator==(const ControllingSessionCount&, const ControllingSessionCount&) = default;
};
// The proxy settings and the "allow-websocket" option; none asks for them.
struct SocksWs {
  // There are two levels of none. An outer none carries nothing, while a held pair whose first is
  // none states that there are no proxy settings and still carries the option text.
  std::optional<std::pair<std::optional<Socks5Server>, std::string>> value{};
  friend bool operator==(const SocksWs&, const SocksWs&) = default;
};
struct Whiteboard {
  std::string text;
  CustomEvent event;
  friend bool operator==(const Whiteboard&, const Whiteboard&) = default;
};
struct ControlPermissionsRemoteModify {
  std::optional<bool> value{};
  friend bool operator==(const ControlPermissionsRemoteModify&, const ControlPermissionsRemoteModify&) = default;
};

}  // namespace data

// The alternative's index is the variant's index (0 to 58).
using Data = std::variant<
    data::Login, data::ChatMessage, data::SwitchPermission, data::SystemInfo, data::ClickTime,
    data::MouseMoveTime, data::Authorize, data::Close, data::UserSid, data::OnlineStatus,
    data::Config, data::Options, data::NatType, data::ConfirmedKey, data::RawMessage, data::Socks,
    data::FS, data::Test, data::SyncConfig, data::ClipboardFileEnabled, data::PrivacyModeState,
    data::TestRendezvousServer, data::Deployed, data::Keyboard, data::KeyboardResponse,
    data::Mouse, data::Control, data::Theme, data::Language, data::Empty, data::Disconnected,
    data::DataPortableService, data::SwitchSidesRequest, data::SwitchSidesUuid,
    data::SwitchSidesBack, data::UrlLink, data::VoiceCallIncoming, data::StartVoiceCall,
    data::VoiceCallResponse, data::CloseVoiceCall, data::FileTransferLog, data::CmErr,
    data::ReadJobInitResult, data::FileBlockFromCM, data::FileReadDone, data::FileReadError,
    data::FileDigestFromCM, data::AllFilesResult, data::CheckHwcodec, data::VideoConnCount,
    data::WaylandScreencastRestoreToken, data::HwCodecConfig, data::RemoveTrustedDevices,
    data::ClearTrustedDevices, data::InstallOption, data::ControllingSessionCount, data::SocksWs,
    data::Whiteboard, data::ControlPermissionsRemoteModify>;

// Position is the only link to Data: index 18 is SyncConfig in both lists. Inserting a kind in the
// middle of one list alone would shift the later names by one.
inline constexpr std::array<std::string_view, 59> kDataVariantNames = {
    "Login", "ChatMessage", "SwitchPermission", "SystemInfo", "ClickTime", "MouseMoveTime",
    "Authorize", "Close", "UserSid", "OnlineStatus", "Config", "Options", "NatType",
    "ConfirmedKey", "RawMessage", "Socks", "FS", "Test", "SyncConfig", "ClipboardFileEnabled",
    "PrivacyModeState", "TestRendezvousServer", "Deployed", "Keyboard", "KeyboardResponse",
    "Mouse", "Control", "Theme", "Language", "Empty", "Disconnected", "DataPortableService",
    "SwitchSidesRequest", "SwitchSidesUuid", "SwitchSidesBack", "UrlLink", "VoiceCallIncoming",
    "StartVoiceCall", "VoiceCallResponse", "CloseVoiceCall", "FileTransferLog", "CmErr",
    "ReadJobInitResult", "FileBlockFromCM", "FileReadDone", "FileReadError", "FileDigestFromCM",
    "AllFilesResult", "CheckHwcodec", "VideoConnCount", "WaylandScreencastRestoreToken",
    "HwCodecConfig", "RemoveTrustedDevices", "ClearTrustedDevices", "InstallOption",
    "ControllingSessionCount", "SocksWs", "Whiteboard", "ControlPermissionsRemoteModify"};
// Checks the count and not the order, so two swapped names still compile and mislabel both
// messages.
static_assert(kDataVariantNames.size() == std::variant_size_v<Data>);

// The variant's name as written under "t".
inline std::string_view data_variant_name(const Data& message) {
  // A message holding SyncConfig has index 18 and gives "SyncConfig". The subscript is unchecked,
  // and a variant left valueless by an exception has index variant_npos, far outside the table, so
  // the message must hold an alternative. The returned view points at a string literal and may
  // outlive the message.
  return kDataVariantNames[message.index()];
}

}  // namespace libkestrio::ipc
