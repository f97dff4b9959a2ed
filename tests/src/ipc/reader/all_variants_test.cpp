// Every Data variant and every nested variant read from a message as the system writes it, with
// the content also placed before its tag and in the array form.
#include <gtest/gtest.h>

#include <string>

#include "reader_test_support.h"

namespace libkestrio::ipc::testing {
namespace {

// One row of a table: the outer tag, the JSON text that goes with it and the value that must come
// out.
struct Message {
  std::string tag;
  // Pasted into the message as it stands, so a string needs its own JSON quotes: "dark" with them
  // is a text, while an empty member means that there is no content at all.
  std::string content;  // empty: written without "c"
  Data expected;
};

// Has to match, field for field, the first record in the SyncConfig row of data_messages, because
// the whole value is compared. The key pair {{1, 2}, {3}} is written there as [[1,2],[3]].
Config sample_config() {
  Config config;
  config.id = "123456789";
  config.enc_id = "00enc";
  config.password = "01pw";
  config.salt = "salt";
  config.key_pair = {{1, 2}, {3}};
  config.key_confirmed = true;
  config.keys_confirmed = {{"rs.example", true}};
  return config;
}

// The counterpart for the second record of the same SyncConfig row; a value changed here has to be
// changed in that JSON text too.
Config2 sample_config2() {
  Config2 config2;
  config2.rendezvous_server = "rs.example:21116";
  config2.nat_type = 2;
  config2.serial = 1;
  config2.unlock_pin = "00pin";
  config2.trusted_devices = "00[]";
  config2.socks = Socks5Server{"127.0.0.1:1080", "user", "00pw"};
  config2.options = {{"allow-websocket", "Y"}};
  return config2;
}

// The adjacent raw literals join into one object, so each piece but the last ends with the comma
// that separates it from the next. Fields that are false or empty are written out as well, which
// makes the reader meet them instead of filling them in.
const std::string kLoginContent =
    R"({"id":3,"is_file_transfer":false,"is_view_camera":false,"is_terminal":true,)"
    R"("peer_id":"987654321","name":"Bo","avatar":"","authorized":true,"port_forward":"",)"
    R"("keyboard":true,"clipboard":false,"audio":true,"file":false,"file_transfer_enabled":true,)"
    R"("restart":false,"recording":true,"block_input":false,"privacy_mode":true,"from_switch":false})";

// Sets only what differs from a default Login. The other fields, such as clipboard and avatar,
// rely on their defaults being the false and "" that kLoginContent spells out, so a changed
// default would make the comparison fail.
data::Login sample_login() {
  data::Login login;
  login.id = 3;
  login.is_terminal = true;
  login.peer_id = "987654321";
  login.name = "Bo";
  login.authorized = true;
  login.keyboard = true;
  login.audio = true;
  login.file_transfer_enabled = true;
  login.recording = true;
  login.privacy_mode = true;
  return login;
}

// Holds one row for each alternative of Data, in the order of kDataVariantNames.
// EveryDataVariantReads compares positions, so a new variant belongs at its own place in the list
// and not simply at the end.
std::vector<Message> data_messages() {
  using SocksPair = std::pair<std::optional<Socks5Server>, std::string>;
  // Several values are chosen for their range or shape. 1700000000000 does not fit in 32 bits, and
  // 4278190080 is 0xFF000000, too large for a signed 32-bit number. The cursor's 1.5 and 2.0 are
  // exact as floats, so plain equality works. FileBlockFromCM carries no data field and must give
  // empty bytes. HwCodecConfig is JSON inside a JSON string, whose escapes have to be undone once.
  // The Whiteboard cursor has a second "t" within its content, which must not be taken for an
  // outer tag.
  return {
      {"Login", kLoginContent, sample_login()},
      {"ChatMessage", R"({"text":"hello"})", data::ChatMessage{"hello"}},
      {"SwitchPermission", R"({"name":"file","enabled":true})", data::SwitchPermission{"file", true}},
      {"SystemInfo", R"("macOS 14")", data::SystemInfo{"macOS 14"}},
      {"ClickTime", "1700000000000", data::ClickTime{1700000000000}},
      {"MouseMoveTime", "-12", data::MouseMoveTime{-12}},
      {"Authorize", "", data::Authorize{}},
      {"Close", "", data::Close{}},
      {"UserSid", "501", data::UserSid{501u}},
      {"OnlineStatus", "[1200,true]", data::OnlineStatus{std::pair<std::int64_t, bool>{1200, true}}},
      {"Config", R"(["temporary-password",null])", data::Config{"temporary-password", std::nullopt}},
      {"Options", R"({"enable-audio":"N"})", data::Options{TextMap{{"enable-audio", "N"}}}},
      {"NatType", "1", data::NatType{1}},
      {"ConfirmedKey", "[[9],[8,7]]", data::ConfirmedKey{std::pair<Bytes, Bytes>{{9}, {8, 7}}}},
      {"RawMessage", "[1,2,3]", data::RawMessage{{1, 2, 3}}},
      {"Socks", R"({"proxy":"p:1","username":"","password":""})",
       data::Socks{Socks5Server{"p:1", "", ""}}},
      {"FS", R"({"t":"ReadDir","c":{"dir":"/tmp","include_hidden":false}})",
       data::FS{fs::ReadDir{"/tmp", false}}},
      {"Test", "", data::Test{}},
      {"SyncConfig",
       R"([{"id":"123456789","enc_id":"00enc","password":"01pw","salt":"salt","key_pair":[[1,2],[3]],)"
       R"("key_confirmed":true,"keys_confirmed":{"rs.example":true}},{"rendezvous_server":"rs.example:21116",)"
       R"("nat_type":2,"serial":1,"unlock_pin":"00pin","trusted_devices":"00[]","socks":{"proxy":"127.0.0.1:1080",)"
       R"("username":"user","password":"00pw"},"options":{"allow-websocket":"Y"}}])",
       data::SyncConfig{std::pair{sample_config(), sample_config2()}}},
      {"ClipboardFileEnabled", "true", data::ClipboardFileEnabled{true}},
      {"PrivacyModeState", R"([5,{"t":"OffSucceeded"},"privacy_mode_impl_mag"])",
       data::PrivacyModeState{5, PrivacyModeState::OffSucceeded, "privacy_mode_impl_mag"}},
      {"TestRendezvousServer", "", data::TestRendezvousServer{}},
      {"Deployed", "", data::Deployed{}},
      {"Keyboard", R"({"t":"KeyDown","c":"Shift"})",
       data::Keyboard{keyboard::KeyDown{KeyboardKey::named(KeyboardKeyName::Shift)}}},
      {"KeyboardResponse", R"({"t":"GetKeyState","c":false})",
       data::KeyboardResponse{keyboard_response::GetKeyState{false}}},
      {"Mouse", R"({"t":"Down","c":"Left"})", data::Mouse{mouse::Down{DataMouseButton::Left}}},
      {"Control", R"({"t":"Resolution","c":{"minx":0,"maxx":1920,"miny":0,"maxy":1080}})",
       data::Control{control::Resolution{0, 1920, 0, 1080}}},
      {"Theme", R"("dark")", data::Theme{"dark"}},
      {"Language", R"("it")", data::Language{"it"}},
      {"Empty", "", data::Empty{}},
      {"Disconnected", "", data::Disconnected{}},
      {"DataPortableService", R"({"t":"Ping"})", data::DataPortableService{portable::Ping{}}},
      {"SwitchSidesRequest", R"("123")", data::SwitchSidesRequest{"123"}},
      {"SwitchSidesUuid", R"(["6ba7b810-9dad-11d1-80b4-00c04fd430c8","p",true])",
       data::SwitchSidesUuid{"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "p", true}},
      {"SwitchSidesBack", "", data::SwitchSidesBack{}},
      {"UrlLink", R"("norvane://connect/1")", data::UrlLink{"norvane://connect/1"}},
      {"VoiceCallIncoming", "", data::VoiceCallIncoming{}},
      {"StartVoiceCall", "", data::StartVoiceCall{}},
      {"VoiceCallResponse", "false", data::VoiceCallResponse{false}},
      {"CloseVoiceCall", R"("bye")", data::CloseVoiceCall{"bye"}},
      {"FileTransferLog", R"(["transfer","{}"])",
       data::FileTransferLog{std::pair<std::string, std::string>{"transfer", "{}"}}},
      {"CmErr", R"("oops")", data::CmErr{"oops"}},
      {"ReadJobInitResult",
       R"({"id":1,"file_num":0,"include_hidden":true,"conn_id":2,"result":{"Ok":[10]}})",
       data::ReadJobInitResult{1, 0, true, 2, ResultOk{{10}}}},
      {"FileBlockFromCM", R"({"id":1,"file_num":2,"compressed":false,"conn_id":3})",
       data::FileBlockFromCM{1, 2, {}, false, 3}},
      {"FileReadDone", R"({"id":1,"file_num":2,"conn_id":3})", data::FileReadDone{1, 2, 3}},
      {"FileReadError", R"({"id":1,"file_num":2,"err":"denied","conn_id":3})",
       data::FileReadError{1, 2, "denied", 3}},
      {"FileDigestFromCM",
       R"({"id":1,"file_num":2,"last_modified":1700000000,"file_size":4096,"is_resume":false,"conn_id":3})",
       data::FileDigestFromCM{1, 2, 1700000000, 4096, false, 3}},
      {"AllFilesResult", R"({"id":1,"conn_id":2,"path":"/Users/me","result":{"Err":"no access"}})",
       data::AllFilesResult{1, 2, "/Users/me", ResultErr{"no access"}}},
      {"CheckHwcodec", "", data::CheckHwcodec{}},
      {"VideoConnCount", "2", data::VideoConnCount{2u}},
      {"WaylandScreencastRestoreToken", R"(["key","token"])",
       data::WaylandScreencastRestoreToken{std::pair<std::string, std::string>{"key", "token"}}},
      {"HwCodecConfig", R"("{\"h264\":true}")", data::HwCodecConfig{R"({"h264":true})"}},
      {"RemoveTrustedDevices", R"([[1,2,3]])", data::RemoveTrustedDevices{{Bytes{1, 2, 3}}}},
      {"ClearTrustedDevices", "", data::ClearTrustedDevices{}},
      {"InstallOption", R"(["desktop-icon","Y"])",
       data::InstallOption{std::pair<std::string, std::string>{"desktop-icon", "Y"}}},
      {"ControllingSessionCount", "1", data::ControllingSessionCount{1}},
      {"SocksWs", R"([{"proxy":"p:1","username":"u","password":"x"},"Y"])",
       data::SocksWs{SocksPair{Socks5Server{"p:1", "u", "x"}, "Y"}}},
      {"Whiteboard", R"(["room",{"t":"Cursor","c":{"t":"Cursor","x":1.5,"y":2.0,"argb":4278190080,"btns":1,"text":"me"}}])",
       data::Whiteboard{"room", Cursor{1.5f, 2.0f, 4278190080u, 1, "me"}}},
      {"ControlPermissionsRemoteModify", "true", data::ControlPermissionsRemoteModify{true}},
  };
}

// Writes the message in each form the reader accepts and expects the same value from all of them,
// so that neither the order of the keys nor the array form changes the result.
void expect_reads(const Message& m) {
  // A message with content has three forms: tag first, content first and array, for instance
  // ["ClickTime",1700000000000]. One without content has four: the bare {"t":"Close"}, then the
  // same three with null as the content, for instance ["Close",null]. The bare form exists only
  // for the second kind, as it has no place for a value.
  const std::vector<std::string> forms =
      m.content.empty()
          ? std::vector<std::string>{R"({"t":")" + m.tag + R"("})", tag_first(m.tag, "null"),
                                     content_first(m.tag, "null"), "[\"" + m.tag + "\",null]"}
          : std::vector<std::string>{tag_first(m.tag, m.content), content_first(m.tag, m.content),
                                     "[\"" + m.tag + "\"," + m.content + "]"};
  for (const auto& json : forms) {
    // In the content-first form the reader meets the value before it knows which variant it
    // belongs to, which is a different path from the tag-first form.
    auto message = read_ok(json);
    // Stops before an absent value is dereferenced. It returns from this function only, so the
    // calling loop still goes on with its next message.
    ASSERT_TRUE(message) << json;
    // Comparing the variants checks the alternative held as well as its fields, so equal text
    // under a different variant does not pass.
    EXPECT_EQ(*message, m.expected) << json;
  }
}

// Ties three orders together: the rows of the table, the list of names and the alternatives of the
// Data type. Only then are the messages themselves read.
TEST(AllVariants, EveryDataVariantReads) {
  const auto messages = data_messages();
  // Must be fatal, because the loop uses the row number as an index into kDataVariantNames and a
  // longer table would run past its end.
  ASSERT_EQ(messages.size(), kDataVariantNames.size());
  for (std::size_t index = 0; index < messages.size(); ++index) {
    // Catches a row that is missing, doubled or misplaced even when the total happens to be right.
    EXPECT_EQ(messages[index].tag, kDataVariantNames[index]);
    // Catches an expected value of the wrong type. Theme and Language both hold one text, and the
    // index is what tells them apart; Login has to be 0, ChatMessage 1, SwitchPermission 2 and so
    // on.
    EXPECT_EQ(messages[index].expected.index(), index);
    expect_reads(messages[index]);
  }
}

// Covers the inner variants that data_messages leaves out, since that table has just one row for
// each outer tag: FS shows only ReadDir there, and Mouse only a left Down. A new inner variant
// needs a row of its own here.
TEST(AllVariants, EveryNestedVariantReads) {
  // Outer tags repeat, so neither count nor position is compared. Byte fields are arrays of
  // numbers: [104,105] gives two bytes, and SendConfirm keeps its four bytes undecoded. Contents
  // written as arrays are read by position, so MoveTo with [10,-5] gives x before y. Keys come in
  // three shapes: a plain name, {"Layout":"q"} for a character and {"Raw":36} for a code.
  // ConnCount has an explicit null, which must equal its default value.
  const std::vector<Message> nested = {
      {"FS", R"({"t":"ReadEmptyDirs","c":{"dir":"/a","include_hidden":true}})",
       data::FS{fs::ReadEmptyDirs{"/a", true}}},
      {"FS", R"({"t":"RemoveDir","c":{"path":"/a","id":1,"recursive":true}})",
       data::FS{fs::RemoveDir{"/a", 1, true}}},
      {"FS", R"({"t":"RemoveFile","c":{"path":"/a/f","id":1,"file_num":2}})",
       data::FS{fs::RemoveFile{"/a/f", 1, 2}}},
      {"FS", R"({"t":"CreateDir","c":{"path":"/b","id":4}})", data::FS{fs::CreateDir{"/b", 4}}},
      {"FS", R"({"t":"NewWrite","c":{"path":"/c","id":5,"file_num":0,"files":[["x.txt",12]],"overwrite_detection":true,"total_size":12,"conn_id":9}})",
       data::FS{fs::NewWrite{"/c", 5, 0, {{"x.txt", 12}}, true, 12, 9}}},
      {"FS", R"({"t":"CancelWrite","c":{"id":5}})", data::FS{fs::CancelWrite{5}}},
      {"FS", R"({"t":"WriteBlock","c":{"id":5,"file_num":0,"data":[104,105],"compressed":false}})",
       data::FS{fs::WriteBlock{5, 0, {104, 105}, false}}},
      {"FS", R"({"t":"WriteDone","c":{"id":5,"file_num":0}})", data::FS{fs::WriteDone{5, 0}}},
      {"FS", R"({"t":"WriteError","c":{"id":5,"file_num":0,"err":"disk full"}})",
       data::FS{fs::WriteError{5, 0, "disk full"}}},
      {"FS", R"({"t":"WriteOffset","c":{"id":5,"file_num":0,"offset_blk":3}})",
       data::FS{fs::WriteOffset{5, 0, 3}}},
      {"FS", R"({"t":"CheckDigest","c":{"id":5,"file_num":0,"file_size":12,"last_modified":99,"is_upload":true,"is_resume":false}})",
       data::FS{fs::CheckDigest{5, 0, 12, 99, true, false}}},
      {"FS", R"({"t":"SendConfirm","c":[8,1,16,1]})", data::FS{fs::SendConfirm{{8, 1, 16, 1}}}},
      {"FS", R"({"t":"Rename","c":{"id":6,"path":"/d","new_name":"e"}})",
       data::FS{fs::Rename{6, "/d", "e"}}},
      {"FS", R"({"t":"ReadFile","c":{"path":"/f","id":7,"file_num":1,"include_hidden":false,"conn_id":2,"overwrite_detection":true}})",
       data::FS{fs::ReadFile{"/f", 7, 1, false, 2, true}}},
      {"FS", R"({"t":"CancelRead","c":{"id":7,"conn_id":2}})", data::FS{fs::CancelRead{7, 2}}},
      {"FS", R"({"t":"SendConfirmForRead","c":{"id":7,"file_num":1,"skip":false,"offset_blk":0,"conn_id":2}})",
       data::FS{fs::SendConfirmForRead{7, 1, false, 0, 2}}},
      {"FS", R"({"t":"ReadAllFiles","c":{"path":"/g","id":8,"include_hidden":true,"conn_id":2}})",
       data::FS{fs::ReadAllFiles{"/g", 8, true, 2}}},
      {"Mouse", R"({"t":"MoveTo","c":[10,-5]})", data::Mouse{mouse::MoveTo{10, -5}}},
      {"Mouse", R"({"t":"MoveRelative","c":[1,1]})", data::Mouse{mouse::MoveRelative{1, 1}}},
      {"Mouse", R"({"t":"Up","c":"Right"})", data::Mouse{mouse::Up{DataMouseButton::Right}}},
      {"Mouse", R"({"t":"Click","c":"Back"})", data::Mouse{mouse::Click{DataMouseButton::Back}}},
      {"Mouse", R"({"t":"Click","c":"Forward"})", data::Mouse{mouse::Click{DataMouseButton::Forward}}},
      {"Mouse", R"({"t":"Down","c":"Middle"})", data::Mouse{mouse::Down{DataMouseButton::Middle}}},
      {"Mouse", R"({"t":"Down","c":"ScrollUp"})", data::Mouse{mouse::Down{DataMouseButton::ScrollUp}}},
      {"Mouse", R"({"t":"Down","c":"ScrollDown"})", data::Mouse{mouse::Down{DataMouseButton::ScrollDown}}},
      {"Mouse", R"({"t":"Down","c":"ScrollLeft"})", data::Mouse{mouse::Down{DataMouseButton::ScrollLeft}}},
      {"Mouse", R"({"t":"Up","c":"ScrollRight"})", data::Mouse{mouse::Up{DataMouseButton::ScrollRight}}},
      {"Mouse", R"({"t":"ScrollX","c":-3})", data::Mouse{mouse::ScrollX{-3}}},
      {"Mouse", R"({"t":"ScrollY","c":3})", data::Mouse{mouse::ScrollY{3}}},
      {"Mouse", R"({"t":"Refresh"})", data::Mouse{mouse::Refresh{}}},
      {"Keyboard", R"({"t":"Sequence","c":"ab"})", data::Keyboard{keyboard::Sequence{"ab"}}},
      {"Keyboard", R"({"t":"KeyUp","c":{"Layout":"q"}})",
       data::Keyboard{keyboard::KeyUp{KeyboardKey::layout(U'q')}}},
      {"Keyboard", R"({"t":"KeyClick","c":{"Raw":36}})",
       data::Keyboard{keyboard::KeyClick{KeyboardKey::raw(36)}}},
      {"Keyboard", R"({"t":"GetKeyState","c":"CapsLock"})",
       data::Keyboard{keyboard::GetKeyState{KeyboardKey::named(KeyboardKeyName::CapsLock)}}},
      {"DataPortableService", R"({"t":"Pong"})", data::DataPortableService{portable::Pong{}}},
      {"DataPortableService", R"({"t":"AuthToken","c":"tok"})",
       data::DataPortableService{portable::AuthToken{"tok"}}},
      {"DataPortableService", R"({"t":"AuthResult","c":true})",
       data::DataPortableService{portable::AuthResult{true}}},
      {"DataPortableService", R"({"t":"ConnCount","c":null})",
       data::DataPortableService{portable::ConnCount{}}},
      {"DataPortableService", R"({"t":"Mouse","c":[[1],0,"",0,false,true]})",
       data::DataPortableService{portable::Mouse{{1}, 0, "", 0, false, true}}},
      {"DataPortableService", R"({"t":"Pointer","c":[[2],1]})",
       data::DataPortableService{portable::Pointer{{2}, 1}}},
      {"DataPortableService", R"({"t":"Key","c":[3]})", data::DataPortableService{portable::Key{{3}}}},
      {"DataPortableService", R"({"t":"RequestStart"})",
       data::DataPortableService{portable::RequestStart{}}},
      {"DataPortableService", R"({"t":"WillClose"})", data::DataPortableService{portable::WillClose{}}},
      {"DataPortableService", R"({"t":"CmShowElevation","c":true})",
       data::DataPortableService{portable::CmShowElevation{true}}},
      {"PrivacyModeState", R"([1,{"t":"OffByPeer"},"x"])",
       data::PrivacyModeState{1, PrivacyModeState::OffByPeer, "x"}},
      {"PrivacyModeState", R"([1,{"t":"OffUnknown"},"x"])",
       data::PrivacyModeState{1, PrivacyModeState::OffUnknown, "x"}},
      {"Whiteboard", R"(["room",{"t":"Clear"}])", data::Whiteboard{"room", whiteboard::Clear{}}},
      {"Whiteboard", R"(["room",{"t":"Exit"}])", data::Whiteboard{"room", whiteboard::Exit{}}},
  };
  // Only the outer message is rearranged; the inner object keeps its tag before its content in
  // every form.
  for (const auto& m : nested) expect_reads(m);
}

}  // namespace
}  // namespace libkestrio::ipc::testing
