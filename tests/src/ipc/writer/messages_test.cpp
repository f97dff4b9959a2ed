/*
 * Pins the exact JSON text written for messages and checks that reading that text gives the
 * message back. One table pairs messages with their texts and serves both the exact-text test and
 * the round trip, so a new row is covered in both directions. Maps with several entries are tested
 * apart, by reading back and by a second JSON parser, because their order is not fixed in the
 * expected text. The file block, which is not written, is cleared from the expected message before
 * the comparison.
 */
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ipc/read_data.h"
#include "ipc/write_data.h"

namespace libkestrio::ipc {
namespace {

using tov_common::config::Config;
using tov_common::config::Config2;

// A row of the table, used in both directions: the message must write to the text, and the text
// must read back to the message.
struct MessageCase {
  // Compared character by character, so key order, the lack of spaces, the escapes and the form of
  // numbers are all part of the expectation.
  std::string expected;
  Data message;
};

// The id is a parameter because an empty one changes the shape of the record: the writer then
// drops the key. The other fields stay the same, so two configs built here differ only in that.
Config filled_config(std::string id) {
  Config config;
  config.id = std::move(id);
  config.enc_id = "00abc";
  // The quote at the end must be escaped, which makes the written value `pw\"`.
  config.password = "pw\"";
  config.salt = "s1";
  // Key bytes are written as arrays of numbers, so this pair becomes `[[1,2,255],[0]]`; 0 and 255
  // are the ends of the byte range, and the unequal lengths would show the halves being swapped.
  config.key_pair = {{1, 2, 255}, {0}};
  config.key_confirmed = true;
  // With a single entry the written text does not depend on the order of the map. A second one
  // here could make the exact comparison in the table fail.
  config.keys_confirmed = {{"host", true}};
  return config;
}

Config2 filled_config2() {
  Config2 config;
  config.rendezvous_server = "rs.example:21116";
  config.nat_type = 1;
  // A negative serial shows that the field is written as a signed number.
  config.serial = -3;
  config.unlock_pin = "1234";
  config.trusted_devices = "";
  // The slashes are expected unescaped. JSON also allows them as \/, which the reader accepts, but
  // the exact comparison would fail if the writer used that form.
  config.socks = Socks5Server{"socks5://127.0.0.1:1080", "user", "secret"};
  // One entry only, for the same reason as in the other config: the table compares exact text.
  config.options = {{"allow-websocket", "Y"}};
  return config;
}

// Fields not set here rely on their defaults, which the expected text spells out as false or an
// empty string. Changing a default in Login therefore breaks the first row of the table.
data::Login sample_login() {
  data::Login login;
  login.id = 7;
  login.is_file_transfer = true;
  login.peer_id = "123456789";
  login.name = "Ann";
  login.authorized = true;
  // From keyboard to file_transfer_enabled the written order alternates between true and false:
  // keyboard, audio and file_transfer_enabled are set, clipboard and file are not. A value written
  // under its neighbour's key would change the text.
  login.keyboard = true;
  login.audio = true;
  login.file_transfer_enabled = true;
  login.block_input = true;
  login.from_switch = true;
  return login;
}

// Named keys are written as a bare string such as "Shift". The other two kinds of key in the table
// are wrapped in an object, as in `{"Layout":"q"}` and `{"Raw":36}`.
KeyboardKey named(KeyboardKeyName name) { return KeyboardKey::named(name); }

// -9223372036854775808 has no positive counterpart in 64 bits, so a writer that negated the number
// before printing its digits would go wrong on it.
constexpr std::int64_t kMinInt64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();
// 18446744073709551615 needs all 64 bits. Passing it through a double would round it to 2^64, so
// its exact digits in the text prove that integers stay integers.
constexpr std::uint64_t kMaxUint64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::int32_t kMinInt32 = std::numeric_limits<std::int32_t>::min();

// Every Data variant and every nested variant with its exact text.
std::vector<MessageCase> message_cases() {
  // Variants that hold nothing are written without "c", while an empty optional content is written
  // as `"c":null`; the two must not be mixed up. An empty map or list is written as `{}` or `[]`.
  // Maps hold at most one entry, to keep the text independent of their order. Most initializers go
  // by position, so the small distinct numbers, as in `RemoveFile{"/a/b", 2, 3}`, show which value
  // went to which key. A whole-number cursor position keeps its fraction, as 2.0.
  return {
      {R"({"t":"Login","c":{"id":7,"is_file_transfer":true,"is_view_camera":false,"is_terminal":false,"peer_id":"123456789","name":"Ann","avatar":"","authorized":true,"port_forward":"","keyboard":true,"clipboard":false,"audio":true,"file":false,"file_transfer_enabled":true,"restart":false,"recording":false,"block_input":true,"privacy_mode":false,"from_switch":true}})",
       sample_login()},
      {R"({"t":"ChatMessage","c":{"text":"hi \"you\""}})", data::ChatMessage{"hi \"you\""}},
      {R"({"t":"SwitchPermission","c":{"name":"keyboard","enabled":false}})", data::SwitchPermission{"keyboard", false}},
      {R"({"t":"SystemInfo","c":null})", data::SystemInfo{}},
      {R"({"t":"SystemInfo","c":"macOS 14"})", data::SystemInfo{"macOS 14"}},
      {R"({"t":"ClickTime","c":-9223372036854775808})", data::ClickTime{kMinInt64}},
      {R"({"t":"MouseMoveTime","c":9223372036854775807})", data::MouseMoveTime{kMaxInt64}},
      {R"({"t":"MouseMoveTime","c":0})", data::MouseMoveTime{0}},
      {R"({"t":"Authorize"})", data::Authorize{}},
      {R"({"t":"Close"})", data::Close{}},
      {R"({"t":"UserSid","c":null})", data::UserSid{}},
      {R"({"t":"UserSid","c":4294967295})", data::UserSid{4294967295u}},
      {R"({"t":"OnlineStatus","c":null})", data::OnlineStatus{}},
      {R"({"t":"OnlineStatus","c":[-1,true]})", data::OnlineStatus{std::pair<std::int64_t, bool>{-1, true}}},
      {R"({"t":"Config","c":["id",null]})", data::Config{"id", std::nullopt}},
      {R"({"t":"Config","c":["lang","fr"]})", data::Config{"lang", "fr"}},
      {R"({"t":"Options","c":null})", data::Options{}},
      {R"({"t":"Options","c":{}})", data::Options{TextMap{}}},
      {R"({"t":"Options","c":{"enable-audio":"N"}})", data::Options{TextMap{{"enable-audio", "N"}}}},
      {R"({"t":"NatType","c":null})", data::NatType{}},
      {R"({"t":"NatType","c":-2147483648})", data::NatType{kMinInt32}},
      {R"({"t":"ConfirmedKey","c":null})", data::ConfirmedKey{}},
      {R"({"t":"ConfirmedKey","c":[[1,2],[]]})", data::ConfirmedKey{std::pair<Bytes, Bytes>{{1, 2}, {}}}},
      {R"({"t":"RawMessage","c":[]})", data::RawMessage{}},
      {R"({"t":"RawMessage","c":[0,10,255]})", data::RawMessage{{0, 10, 255}}},
      {R"({"t":"Socks","c":null})", data::Socks{}},
      {R"({"t":"Socks","c":{"proxy":"http://p:3128","username":"","password":"x/y"}})",
       data::Socks{Socks5Server{"http://p:3128", "", "x/y"}}},
      // FS, all 18 variants.
      {R"({"t":"FS","c":{"t":"ReadEmptyDirs","c":{"dir":"/tmp","include_hidden":true}}})",
       data::FS{fs::ReadEmptyDirs{"/tmp", true}}},
      {R"({"t":"FS","c":{"t":"ReadDir","c":{"dir":"C:\\x","include_hidden":false}}})", data::FS{fs::ReadDir{"C:\\x", false}}},
      {R"({"t":"FS","c":{"t":"RemoveDir","c":{"path":"/a","id":1,"recursive":true}}})", data::FS{fs::RemoveDir{"/a", 1, true}}},
      {R"({"t":"FS","c":{"t":"RemoveFile","c":{"path":"/a/b","id":2,"file_num":3}}})", data::FS{fs::RemoveFile{"/a/b", 2, 3}}},
      {R"({"t":"FS","c":{"t":"CreateDir","c":{"path":"/n","id":-4}}})", data::FS{fs::CreateDir{"/n", -4}}},
      {R"({"t":"FS","c":{"t":"NewWrite","c":{"path":"/d","id":5,"file_num":0,"files":[["a.txt",10],["b",18446744073709551615]],"overwrite_detection":true,"total_size":28,"conn_id":9}}})",
       data::FS{fs::NewWrite{"/d", 5, 0, {{"a.txt", 10}, {"b", kMaxUint64}}, true, 28, 9}}},
      {R"({"t":"FS","c":{"t":"NewWrite","c":{"path":"","id":0,"file_num":0,"files":[],"overwrite_detection":false,"total_size":0,"conn_id":0}}})",
       data::FS{fs::NewWrite{}}},
      {R"({"t":"FS","c":{"t":"CancelWrite","c":{"id":7}}})", data::FS{fs::CancelWrite{7}}},
      {R"({"t":"FS","c":{"t":"WriteBlock","c":{"id":1,"file_num":2,"data":[97,0],"compressed":true}}})",
       data::FS{fs::WriteBlock{1, 2, {97, 0}, true}}},
      {R"({"t":"FS","c":{"t":"WriteDone","c":{"id":1,"file_num":2}}})", data::FS{fs::WriteDone{1, 2}}},
      {R"({"t":"FS","c":{"t":"WriteError","c":{"id":1,"file_num":2,"err":"disk full"}}})",
       data::FS{fs::WriteError{1, 2, "disk full"}}},
      {R"({"t":"FS","c":{"t":"WriteOffset","c":{"id":1,"file_num":2,"offset_blk":4294967295}}})",
       data::FS{fs::WriteOffset{1, 2, 4294967295u}}},
      {R"({"t":"FS","c":{"t":"CheckDigest","c":{"id":1,"file_num":2,"file_size":3,"last_modified":4,"is_upload":true,"is_resume":false}}})",
       data::FS{fs::CheckDigest{1, 2, 3, 4, true, false}}},
      {R"({"t":"FS","c":{"t":"SendConfirm","c":[]}})", data::FS{fs::SendConfirm{}}},
      {R"({"t":"FS","c":{"t":"SendConfirm","c":[8,1]}})", data::FS{fs::SendConfirm{{8, 1}}}},
      {R"({"t":"FS","c":{"t":"Rename","c":{"id":1,"path":"/o","new_name":"n"}}})", data::FS{fs::Rename{1, "/o", "n"}}},
      {R"({"t":"FS","c":{"t":"ReadFile","c":{"path":"/f","id":1,"file_num":2,"include_hidden":false,"conn_id":3,"overwrite_detection":true}}})",
       data::FS{fs::ReadFile{"/f", 1, 2, false, 3, true}}},
      {R"({"t":"FS","c":{"t":"CancelRead","c":{"id":1,"conn_id":2}}})", data::FS{fs::CancelRead{1, 2}}},
      {R"({"t":"FS","c":{"t":"SendConfirmForRead","c":{"id":1,"file_num":2,"skip":true,"offset_blk":0,"conn_id":3}}})",
       data::FS{fs::SendConfirmForRead{1, 2, true, 0, 3}}},
      {R"({"t":"FS","c":{"t":"ReadAllFiles","c":{"path":"/r","id":1,"include_hidden":true,"conn_id":2}}})",
       data::FS{fs::ReadAllFiles{"/r", 1, true, 2}}},
      {R"({"t":"Test"})", data::Test{}},
      {R"({"t":"SyncConfig","c":null})", data::SyncConfig{}},
      {R"({"t":"SyncConfig","c":[{"id":"123456789","enc_id":"00abc","password":"pw\"","salt":"s1","key_pair":[[1,2,255],[0]],"key_confirmed":true,"keys_confirmed":{"host":true}},{"rendezvous_server":"rs.example:21116","nat_type":1,"serial":-3,"unlock_pin":"1234","trusted_devices":"","socks":{"proxy":"socks5://127.0.0.1:1080","username":"user","password":"secret"},"options":{"allow-websocket":"Y"}}]})",
       data::SyncConfig{std::pair{filled_config("123456789"), filled_config2()}}},
      {R"({"t":"SyncConfig","c":[{"enc_id":"","password":"","salt":"","key_pair":[[],[]],"key_confirmed":false,"keys_confirmed":{}},{"rendezvous_server":"","nat_type":0,"serial":0,"unlock_pin":"","trusted_devices":"","socks":null,"options":{}}]})",
       data::SyncConfig{std::pair{Config{}, Config2{}}}},
      {R"({"t":"ClipboardFileEnabled","c":true})", data::ClipboardFileEnabled{true}},
      {R"({"t":"PrivacyModeState","c":[3,{"t":"OffSucceeded"},"impl"]})",
       data::PrivacyModeState{3, PrivacyModeState::OffSucceeded, "impl"}},
      {R"({"t":"PrivacyModeState","c":[-1,{"t":"OffByPeer"},""]})", data::PrivacyModeState{-1, PrivacyModeState::OffByPeer, ""}},
      {R"({"t":"PrivacyModeState","c":[0,{"t":"OffUnknown"},"x"]})", data::PrivacyModeState{0, PrivacyModeState::OffUnknown, "x"}},
      {R"({"t":"TestRendezvousServer"})", data::TestRendezvousServer{}},
      {R"({"t":"Deployed"})", data::Deployed{}},
      // DataKeyboard, all 5 variants.
      {R"({"t":"Keyboard","c":{"t":"Sequence","c":"ab"}})", data::Keyboard{keyboard::Sequence{"ab"}}},
      {R"({"t":"Keyboard","c":{"t":"KeyDown","c":"Shift"}})", data::Keyboard{keyboard::KeyDown{named(KeyboardKeyName::Shift)}}},
      {R"({"t":"Keyboard","c":{"t":"KeyUp","c":"F10"}})", data::Keyboard{keyboard::KeyUp{named(KeyboardKeyName::F10)}}},
      {R"({"t":"Keyboard","c":{"t":"KeyClick","c":{"Layout":"q"}}})", data::Keyboard{keyboard::KeyClick{KeyboardKey::layout(U'q')}}},
      {R"({"t":"Keyboard","c":{"t":"GetKeyState","c":{"Raw":36}}})", data::Keyboard{keyboard::GetKeyState{KeyboardKey::raw(36)}}},
      {R"({"t":"KeyboardResponse","c":{"t":"GetKeyState","c":true}})", data::KeyboardResponse{keyboard_response::GetKeyState{true}}},
      {R"({"t":"KeyboardResponse","c":{"t":"GetKeyState","c":false}})", data::KeyboardResponse{keyboard_response::GetKeyState{false}}},
      // DataMouse, all 8 variants.
      {R"({"t":"Mouse","c":{"t":"MoveTo","c":[10,-5]}})", data::Mouse{mouse::MoveTo{10, -5}}},
      {R"({"t":"Mouse","c":{"t":"MoveRelative","c":[-2147483648,2147483647]}})",
       data::Mouse{mouse::MoveRelative{kMinInt32, 2147483647}}},
      {R"({"t":"Mouse","c":{"t":"Down","c":"Left"}})", data::Mouse{mouse::Down{MouseButton::Left}}},
      {R"({"t":"Mouse","c":{"t":"Up","c":"ScrollRight"}})", data::Mouse{mouse::Up{MouseButton::ScrollRight}}},
      {R"({"t":"Mouse","c":{"t":"Click","c":"Forward"}})", data::Mouse{mouse::Click{MouseButton::Forward}}},
      {R"({"t":"Mouse","c":{"t":"ScrollX","c":-3}})", data::Mouse{mouse::ScrollX{-3}}},
      {R"({"t":"Mouse","c":{"t":"ScrollY","c":120}})", data::Mouse{mouse::ScrollY{120}}},
      {R"({"t":"Mouse","c":{"t":"Refresh"}})", data::Mouse{mouse::Refresh{}}},
      {R"({"t":"Control","c":{"t":"Resolution","c":{"minx":1,"maxx":2,"miny":-3,"maxy":4}}})",
       data::Control{control::Resolution{1, 2, -3, 4}}},
      {R"({"t":"Theme","c":"dark"})", data::Theme{"dark"}},
      {R"({"t":"Language","c":"fr"})", data::Language{"fr"}},
      {R"({"t":"Empty"})", data::Empty{}},
      {R"({"t":"Disconnected"})", data::Disconnected{}},
      // DataPortableService, all 11 variants.
      {R"({"t":"DataPortableService","c":{"t":"Ping"}})", data::DataPortableService{portable::Ping{}}},
      {R"({"t":"DataPortableService","c":{"t":"Pong"}})", data::DataPortableService{portable::Pong{}}},
      {R"({"t":"DataPortableService","c":{"t":"AuthToken","c":"tok"}})", data::DataPortableService{portable::AuthToken{"tok"}}},
      {R"({"t":"DataPortableService","c":{"t":"AuthResult","c":true}})", data::DataPortableService{portable::AuthResult{true}}},
      {R"({"t":"DataPortableService","c":{"t":"ConnCount","c":null}})", data::DataPortableService{portable::ConnCount{}}},
      {R"({"t":"DataPortableService","c":{"t":"ConnCount","c":18446744073709551615}})",
       data::DataPortableService{portable::ConnCount{kMaxUint64}}},
      {R"({"t":"DataPortableService","c":{"t":"Mouse","c":[[1,2],-7,"m",4294967295,true,false]}})",
       data::DataPortableService{portable::Mouse{{1, 2}, -7, "m", 4294967295u, true, false}}},
      {R"({"t":"DataPortableService","c":{"t":"Pointer","c":[[],5]}})", data::DataPortableService{portable::Pointer{{}, 5}}},
      {R"({"t":"DataPortableService","c":{"t":"Key","c":[9]}})", data::DataPortableService{portable::Key{{9}}}},
      {R"({"t":"DataPortableService","c":{"t":"RequestStart"}})", data::DataPortableService{portable::RequestStart{}}},
      {R"({"t":"DataPortableService","c":{"t":"WillClose"}})", data::DataPortableService{portable::WillClose{}}},
      {R"({"t":"DataPortableService","c":{"t":"CmShowElevation","c":false}})",
       data::DataPortableService{portable::CmShowElevation{false}}},
      {R"({"t":"SwitchSidesRequest","c":"uuid"})", data::SwitchSidesRequest{"uuid"}},
      {R"({"t":"SwitchSidesUuid","c":["a","b",null]})", data::SwitchSidesUuid{"a", "b", std::nullopt}},
      {R"({"t":"SwitchSidesUuid","c":["a","b",true]})", data::SwitchSidesUuid{"a", "b", true}},
      {R"({"t":"SwitchSidesBack"})", data::SwitchSidesBack{}},
      {R"({"t":"UrlLink","c":"norvane://connection/new/1"})", data::UrlLink{"norvane://connection/new/1"}},
      {R"({"t":"VoiceCallIncoming"})", data::VoiceCallIncoming{}},
      {R"({"t":"StartVoiceCall"})", data::StartVoiceCall{}},
      {R"({"t":"VoiceCallResponse","c":false})", data::VoiceCallResponse{false}},
      {R"({"t":"CloseVoiceCall","c":"bye"})", data::CloseVoiceCall{"bye"}},
      {R"({"t":"FileTransferLog","c":["transfer","{\"id\":1}"]})", data::FileTransferLog{{"transfer", "{\"id\":1}"}}},
      {R"({"t":"CmErr","c":"oops"})", data::CmErr{"oops"}},
      {R"({"t":"ReadJobInitResult","c":{"id":1,"file_num":2,"include_hidden":true,"conn_id":3,"result":{"Ok":[1,2]}}})",
       data::ReadJobInitResult{1, 2, true, 3, ResultOk{{1, 2}}}},
      {R"({"t":"ReadJobInitResult","c":{"id":1,"file_num":2,"include_hidden":false,"conn_id":3,"result":{"Err":"no access"}}})",
       data::ReadJobInitResult{1, 2, false, 3, ResultErr{"no access"}}},
      {R"({"t":"FileBlockFromCM","c":{"id":1,"file_num":2,"compressed":true,"conn_id":3}})",
       data::FileBlockFromCM{1, 2, {1, 2, 3}, true, 3}},
      {R"({"t":"FileReadDone","c":{"id":1,"file_num":2,"conn_id":3}})", data::FileReadDone{1, 2, 3}},
      {R"({"t":"FileReadError","c":{"id":1,"file_num":2,"err":"gone","conn_id":3}})", data::FileReadError{1, 2, "gone", 3}},
      {R"({"t":"FileDigestFromCM","c":{"id":1,"file_num":2,"last_modified":18446744073709551615,"file_size":0,"is_resume":true,"conn_id":3}})",
       data::FileDigestFromCM{1, 2, kMaxUint64, 0, true, 3}},
      {R"({"t":"AllFilesResult","c":{"id":1,"conn_id":2,"path":"/p","result":{"Ok":[]}}})",
       data::AllFilesResult{1, 2, "/p", ResultOk{}}},
      {R"({"t":"AllFilesResult","c":{"id":1,"conn_id":2,"path":"/p","result":{"Err":"e"}}})",
       data::AllFilesResult{1, 2, "/p", ResultErr{"e"}}},
      {R"({"t":"CheckHwcodec"})", data::CheckHwcodec{}},
      {R"({"t":"VideoConnCount","c":null})", data::VideoConnCount{}},
      {R"({"t":"VideoConnCount","c":2})", data::VideoConnCount{2}},
      {R"({"t":"WaylandScreencastRestoreToken","c":["k","v"]})", data::WaylandScreencastRestoreToken{{"k", "v"}}},
      {R"({"t":"HwCodecConfig","c":null})", data::HwCodecConfig{}},
      {R"({"t":"HwCodecConfig","c":"{\"ram\":1}"})", data::HwCodecConfig{"{\"ram\":1}"}},
      {R"({"t":"RemoveTrustedDevices","c":[]})", data::RemoveTrustedDevices{}},
      {R"({"t":"RemoveTrustedDevices","c":[[1],[2,3]]})", data::RemoveTrustedDevices{{{1}, {2, 3}}}},
      {R"({"t":"ClearTrustedDevices"})", data::ClearTrustedDevices{}},
      {R"({"t":"InstallOption","c":null})", data::InstallOption{}},
      {R"({"t":"InstallOption","c":["desktop","Y"]})", data::InstallOption{std::pair<std::string, std::string>{"desktop", "Y"}}},
      {R"({"t":"ControllingSessionCount","c":18446744073709551615})", data::ControllingSessionCount{kMaxUint64}},
      {R"({"t":"SocksWs","c":null})", data::SocksWs{}},
      {R"({"t":"SocksWs","c":[null,"Y"]})", data::SocksWs{std::pair<std::optional<Socks5Server>, std::string>{std::nullopt, "Y"}}},
      {R"({"t":"SocksWs","c":[{"proxy":"p","username":"u","password":"w"},"N"]})",
       data::SocksWs{std::pair<std::optional<Socks5Server>, std::string>{Socks5Server{"p", "u", "w"}, "N"}}},
      // CustomEvent, all 3 variants.
      {R"({"t":"Whiteboard","c":["board",{"t":"Cursor","c":{"t":"Cursor","x":2.0,"y":0.5,"argb":4294967295,"btns":-1,"text":"a\nb"}}]})",
       data::Whiteboard{"board", Cursor{2.0f, 0.5f, 4294967295u, -1, "a\nb"}}},
      {R"({"t":"Whiteboard","c":["",{"t":"Clear"}]})", data::Whiteboard{"", whiteboard::Clear{}}},
      {R"({"t":"Whiteboard","c":["x",{"t":"Exit"}]})", data::Whiteboard{"x", whiteboard::Exit{}}},
      {R"({"t":"ControlPermissionsRemoteModify","c":null})", data::ControlPermissionsRemoteModify{}},
      {R"({"t":"ControlPermissionsRemoteModify","c":true})", data::ControlPermissionsRemoteModify{true}},
      {R"({"t":"ControlPermissionsRemoteModify","c":false})", data::ControlPermissionsRemoteModify{false}},
  };
}

TEST(WriteData, EveryVariantHasItsExactText) {
  // Holds the positions of the alternatives seen so far. It is a set because many variants have
  // several rows, and these must count once.
  std::set<std::size_t> variants;
  for (const MessageCase& test : message_cases()) {
    // A mismatch does not end the test, so one run lists the rows that differ, and the count below
    // still covers the whole table.
    EXPECT_EQ(write_data(test.message), test.expected);
    variants.insert(test.message.index());
  }
  // A new alternative in Data makes this fail until it gets a row. Only the outer variant is
  // counted: the many FS rows add a single index, so a missing nested variant, such as one kind of
  // mouse event, goes unnoticed here.
  EXPECT_EQ(variants.size(), std::variant_size_v<Data>) << "the table misses a variant";
}

// What the reader gives back: the block of FileBlockFromCM never travels.
Data as_read_back(Data message) {
  // The message comes in by value, so clearing the block leaves the table row alone. A block of 1,
  // 2, 3 becomes empty, which is what the reader produces, and a message of another variant passes
  // through unchanged.
  if (auto* block = std::get_if<data::FileBlockFromCM>(&message)) block->data.clear();
  return message;
}

TEST(WriteData, EveryWrittenMessageReadsBackEqual) {
  for (const MessageCase& test : message_cases()) {
    const std::string text = write_data(test.message);
    // The detailed read is used here so that a failure can report its description beside the text.
    const auto read = read_data_detailed(text);
    if (const auto* failure = std::get_if<ReadFailure>(&read)) {
      ADD_FAILURE() << text << ": " << failure->description;
      // The result holds no message in this case, and the std::get below would throw. Going on
      // with the next row keeps the rest of the table tested.
      continue;
    }
    // Comparing whole variants checks the alternative as well as its fields, so a text read as a
    // different message with the same values would not pass. The row with a default Config also
    // shows that an id left out of the text comes back as an empty one.
    EXPECT_TRUE(std::get<Data>(read) == as_read_back(test.message)) << text;
  }
}

// With several entries the written order is not predictable enough for an exact text, so these
// messages are checked by what they read back to.
TEST(WriteData, MapsWithManyEntriesReadBackWhateverTheirOrder) {
  TextMap options;
  // The keys run from key-0 to key-19, and each value has a quote in it, as in `v"7`, so that
  // escaping is exercised in every entry.
  for (int i = 0; i < 20; ++i) options["key-" + std::to_string(i)] = "v\"" + std::to_string(i);
  // The empty id is left out of the text, so equality after reading also requires the reader to
  // restore it as empty.
  Config config = filled_config("");
  // Three entries with differing values: if a value moved to another key, at least one of the
  // possible swaps, such as between "a" and "b", would break the equality.
  config.keys_confirmed = {{"a", true}, {"b", false}, {"c", true}};
  Config2 config2 = filled_config2();
  config2.options = options;
  // The map now sits inside the second config record, two levels below the message content, while
  // the next message has the same map as its whole content.
  const Data sync = data::SyncConfig{std::pair{config, config2}};
  const Data opts = data::Options{options};
  for (const Data& message : {sync, opts}) {
    const std::string text = write_data(message);
    const auto read = read_data(text);
    // Stops before a missing message is dereferenced, with the written text in the report.
    ASSERT_TRUE(read) << text;
    // Equality of the maps does not depend on the order in which the text lists the entries.
    EXPECT_TRUE(*read == message) << text;
  }
  // A parser independent of the project's reader looks at the same text. A mistake that the writer
  // and the reader share would survive the round trip above but not this.
  const auto parsed = nlohmann::json::parse(write_data(opts));
  // Twenty entries in the parsed object means that no key was lost or written under another's
  // name.
  EXPECT_EQ(parsed["c"].size(), 20u);
  // The text holds `v\"7`, and the parser undoes the escape, so the value compares equal to a v, a
  // quote and a 7.
  EXPECT_EQ(parsed["c"]["key-7"], "v\"7");
}

TEST(WriteData, ConfigRecordLeavesOutAnEmptyId) {
  // Both messages come from the same filled config and a default second one, so the id alone makes
  // the difference between the two texts.
  const std::string with_id = write_data(data::SyncConfig{std::pair{filled_config("42"), Config2{}}});
  const std::string without_id = write_data(data::SyncConfig{std::pair{filled_config(""), Config2{}}});
  // Comparing the beginning is enough: the prefix runs from the message tag through the first keys
  // of the record, so it fixes both the place of the id and what follows it.
  EXPECT_TRUE(with_id.starts_with(R"({"t":"SyncConfig","c":[{"id":"42","enc_id":)")) << with_id;
  // Here enc_id comes directly after the opening brace, which rules out an empty "id" value as
  // well as a comma left behind by the omitted field.
  EXPECT_TRUE(without_id.starts_with(R"({"t":"SyncConfig","c":[{"enc_id":)")) << without_id;
}

// Besides saving space in the text, leaving the block out means a receiver cannot get its bytes
// from this message; reading gives an empty block whatever was written.
TEST(WriteData, FileBlockNeverWritesItsBlock) {
  // An empty, a one-byte and a long block must give the same text. The parentheses in the last one
  // make 10000 bytes of value 0x22, the code of a quote; braces would list two elements instead.
  for (const Bytes& block : {Bytes{}, Bytes{1}, Bytes(10000, 0x22)}) {
    // The key "data" is missing altogether, not written as an empty array, and the remaining keys
    // keep their order. The numbers 5, 6 and 7 differ so that an exchanged field would show.
    EXPECT_EQ(write_data(data::FileBlockFromCM{5, 6, block, false, 7}),
              R"({"t":"FileBlockFromCM","c":{"id":5,"file_num":6,"compressed":false,"conn_id":7}})");
  }
}

}  // namespace
}  // namespace libkestrio::ipc
