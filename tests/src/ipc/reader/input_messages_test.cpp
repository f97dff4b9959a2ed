// Input, control, portable-service and privacy-mode sub-messages.
#include <gtest/gtest.h>

#include <string>

#include "reader_test_support.h"

namespace libkestrio::ipc::testing {
namespace {

using K = ReadFailureKind;

// Reads a sub-message inside its outer message in both key orders and returns the inner value only
// if both succeed, reporting any difference between them. Small wrappers fix the outer and inner
// types for mouse and keyboard, and expect_refused does the same double check for failures. The
// tests then go through mouse, keyboard, control, portable-service and privacy-mode contents,
// pairing accepted spellings with refusals at the edges of each type. Privacy-mode states are the
// exception, as their accepted forms are read with the tag first only.
template <class Outer, class Inner>
std::optional<Inner> read_nested(std::string_view tag, std::string_view content) {
  auto after = read_as<Outer>(tag_first(tag, content));
  auto before = read_as<Outer>(content_first(tag, content));
  if (!after || !before) return std::nullopt;
  EXPECT_EQ(*after, *before) << content;
  return after->value;
}

std::optional<DataMouse> mouse(std::string_view content) {
  return read_nested<data::Mouse, DataMouse>("Mouse", content);
}
std::optional<DataKeyboard> keyboard(std::string_view content) {
  return read_nested<data::Keyboard, DataKeyboard>("Keyboard", content);
}

// Both orders have to agree on the kind. Inputs on which they differ are checked with tag_first
// and content_first directly.
void expect_refused(std::string_view tag, std::string_view content, K kind) {
  EXPECT_EQ(read_failure_kind(tag_first(tag, content)), kind) << tag << " " << content;
  EXPECT_EQ(read_failure_kind(content_first(tag, content)), kind) << tag << " " << content;
}

TEST(MouseMessages, Read) {
  // Refresh carries no data, so leaving the content out and giving null mean the same; a 0 in its
  // place is refused.
  EXPECT_EQ(mouse(R"({"t":"Refresh"})"), DataMouse{mouse::Refresh{}});
  EXPECT_EQ(mouse(R"({"t":"Refresh","c":null})"), DataMouse{mouse::Refresh{}});
  EXPECT_EQ(mouse(R"({"t":"MoveTo","c":[10,20]})"), DataMouse{(mouse::MoveTo{10, 20})});
  EXPECT_EQ(mouse(R"({"c":[-1,2],"t":"MoveRelative"})"), DataMouse{(mouse::MoveRelative{-1, 2})});
  EXPECT_EQ(mouse(R"({"t":"Down","c":"Left"})"), DataMouse{mouse::Down{DataMouseButton::Left}});
  // A button can be written as a plain name or as an object with that name as its single key and
  // null as the value, just like a tag.
  EXPECT_EQ(mouse(R"({"t":"Up","c":{"ScrollRight":null}})"),
            DataMouse{mouse::Up{DataMouseButton::ScrollRight}});
  EXPECT_EQ(mouse(R"(["Click","Middle"])"), DataMouse{mouse::Click{DataMouseButton::Middle}});
  EXPECT_EQ(mouse(R"({"t":"ScrollY","c":-2147483648})"), DataMouse{mouse::ScrollY{INT32_MIN}});
  EXPECT_EQ(mouse(R"({"t":{"ScrollX":null},"c":3})"), DataMouse{mouse::ScrollX{3}});
}

TEST(MouseMessages, Refused) {
  expect_refused("Mouse", R"({"t":"Refresh","c":0})", K::InvalidType);
  expect_refused("Mouse", R"({"t":"MoveTo","c":[10]})", K::InvalidLength);
  // 2147483648 is an integer one above INT32_MAX, hence InvalidValue, while 1.5 is no integer at
  // all, hence InvalidType.
  expect_refused("Mouse", R"({"t":"MoveTo","c":[2147483648,0]})", K::InvalidValue);
  expect_refused("Mouse", R"({"t":"MoveTo","c":[1.5,0]})", K::InvalidType);
  expect_refused("Mouse", R"({"t":"MoveTo"})", K::MissingField);
  expect_refused("Mouse", R"({"t":"Down","c":"left"})", K::UnknownVariant);
  expect_refused("Mouse", R"({"t":"Down","c":0})", K::InvalidType);
  expect_refused("Mouse", R"({"t":"Down","c":{"Left":1}})", K::InvalidType);
  // The object form of a button needs exactly one key, so none and two both give InvalidValue. A
  // single key with a value other than null gives InvalidType instead.
  expect_refused("Mouse", R"({"t":"Down","c":{}})", K::InvalidValue);
  expect_refused("Mouse", R"({"t":"Down","c":{"Left":null,"Right":null}})", K::InvalidValue);
  expect_refused("Mouse", R"({"t":"Down","c":["Left"]})", K::InvalidType);
  expect_refused("Mouse", R"({"t":"moveto","c":[1,2]})", K::UnknownVariant);
  // The two paths differ here. Reading straight from the text takes two numbers and then meets a
  // third where the array should close. A kept array already has its full length, so three
  // elements against two is InvalidLength.
  EXPECT_EQ(read_failure_kind(tag_first("Mouse", R"({"t":"MoveTo","c":[1,2,3]})")),
            K::TrailingCharacters);
  EXPECT_EQ(read_failure_kind(content_first("Mouse", R"({"t":"MoveTo","c":[1,2,3]})")),
            K::InvalidLength);
}

TEST(KeyboardMessages, Read) {
  EXPECT_EQ(keyboard(R"({"t":"Sequence","c":"ab"})"), DataKeyboard{keyboard::Sequence{"ab"}});
  auto f10 = keyboard(R"({"t":"KeyDown","c":"F10"})");
  ASSERT_TRUE(f10);
  // F10 has number 10 and F2 has 13, so the enum does not follow the numeric order of the function
  // keys.
  EXPECT_EQ(static_cast<int>(std::get<keyboard::KeyDown>(*f10).key.name), 10);
  // Layout carries a single Unicode character, compared as a code point after the escape is
  // decoded.
  EXPECT_EQ(keyboard(R"({"t":"KeyUp","c":{"Layout":"\u00e9"}})"),
            DataKeyboard{keyboard::KeyUp{KeyboardKey::layout(U'\u00e9')}});
  // The surrogate pair has to join into one character: 0xD83D gives 0x3D shifted left by ten bits,
  // 0xDE00 gives 0x200, and adding 0x10000 makes 0x1F600. Counted as two units it would be refused
  // like "ab".
  EXPECT_EQ(keyboard(R"({"t":"KeyClick","c":{"Layout":"\ud83d\ude00"}})"),
            DataKeyboard{keyboard::KeyClick{KeyboardKey::layout(U'\U0001F600')}});
  // 65535 is the highest raw code; 65536 and -1 are refused below as InvalidValue.
  EXPECT_EQ(keyboard(R"({"t":"GetKeyState","c":{"Raw":65535}})"),
            DataKeyboard{keyboard::GetKeyState{KeyboardKey::raw(65535)}});
  // Tag and key both use the object form here, which shows that the two are read independently of
  // each other.
  EXPECT_EQ(keyboard(R"({"t":{"KeyDown":null},"c":{"Shift":null}})"),
            DataKeyboard{keyboard::KeyDown{KeyboardKey::named(KeyboardKeyName::Shift)}});
  EXPECT_EQ(keyboard(R"(["KeyDown","RightAlt"])"),
            DataKeyboard{keyboard::KeyDown{KeyboardKey::named(KeyboardKeyName::RightAlt)}});
  auto response = read_nested<data::KeyboardResponse, DataKeyboardResponse>(
      "KeyboardResponse", R"({"t":"GetKeyState","c":true})");
  EXPECT_EQ(response, DataKeyboardResponse{keyboard_response::GetKeyState{true}});
}

TEST(KeyboardMessages, KeyNamesFollowTheDeclarationOrder) {
  // The first 80 names stand for keys without data, so each can be sent as a plain string. The
  // loop stops before index 80, Layout, which needs a character with it.
  for (std::size_t index = 0; index < 80; ++index) {
    const std::string content =
        R"({"t":"KeyDown","c":")" + std::string(kKeyboardKeyNames[index]) + R"("})";
    auto key = keyboard(content);
    ASSERT_TRUE(key) << content;
    // Ties the name table to the enum: moving an entry in one without the other breaks this
    // equality, although reading would still succeed.
    EXPECT_EQ(static_cast<std::size_t>(std::get<keyboard::KeyDown>(*key).key.name), index);
  }
  EXPECT_EQ(kKeyboardKeyNames[13], "F2");
  EXPECT_EQ(kKeyboardKeyNames[80], "Layout");
}

TEST(KeyboardMessages, Refused) {
  // Two characters and none at all both break the rule of exactly one, and count as a bad value
  // because the JSON type is right; the number 5 fails on type.
  expect_refused("Keyboard", R"({"t":"KeyDown","c":{"Layout":"ab"}})", K::InvalidValue);
  expect_refused("Keyboard", R"({"t":"KeyDown","c":{"Layout":""}})", K::InvalidValue);
  expect_refused("Keyboard", R"({"t":"KeyDown","c":{"Layout":5}})", K::InvalidType);
  // Layout and Raw are known names, so using them without their data is InvalidType and not
  // UnknownVariant, which "shift" gets for its lower case.
  expect_refused("Keyboard", R"({"t":"KeyDown","c":"Layout"})", K::InvalidType);
  expect_refused("Keyboard", R"({"t":"KeyDown","c":"Raw"})", K::InvalidType);
  expect_refused("Keyboard", R"({"t":"KeyDown","c":{"Raw":65536}})", K::InvalidValue);
  expect_refused("Keyboard", R"({"t":"KeyDown","c":{"Raw":-1}})", K::InvalidValue);
  expect_refused("Keyboard", R"({"t":"KeyDown","c":"shift"})", K::UnknownVariant);
  expect_refused("Keyboard", R"({"t":"KeyDown","c":10})", K::InvalidType);
  expect_refused("Keyboard", R"({"t":"KeyDown","c":null})", K::InvalidType);
  expect_refused("Keyboard", R"({"t":"KeyDown"})", K::MissingField);
  expect_refused("Keyboard", R"({"t":"Sequence","c":1})", K::InvalidType);
  expect_refused("KeyboardResponse", R"({"t":"GetKeyState"})", K::MissingField);
  expect_refused("KeyboardResponse", R"({"t":"GetKeyState","c":null})", K::InvalidType);
}

TEST(ControlMessages, Resolution) {
  // The fields arrive out of order with an unknown x among them. They are matched by name and land
  // as minx 1, maxx 2, miny 3, maxy 4.
  auto control = read_nested<data::Control, DataControl>(
      "Control", R"({"t":"Resolution","c":{"maxy":4,"miny":3,"x":[],"maxx":2,"minx":1}})");
  EXPECT_EQ(control, DataControl{(control::Resolution{1, 2, 3, 4})});
  auto missing = read_data_detailed(
      tag_first("Control", R"({"t":"Resolution","c":{"minx":1,"maxx":2,"miny":3}})"));
  ASSERT_TRUE(std::holds_alternative<ReadFailure>(missing));
  EXPECT_EQ(std::get<ReadFailure>(missing).kind, K::MissingField);
  // Only the name of the absent field is looked for, which leaves the rest of the wording free to
  // change.
  EXPECT_NE(std::get<ReadFailure>(missing).description.find("maxy"), std::string::npos);
  expect_refused("Control", R"({"t":"Resolution","c":{"minx":1,"minx":1,"maxx":2,"miny":3,"maxy":4}})",
                 K::DuplicateField);
  // A named record does not accept the positional form, in contrast to the coordinate pair of
  // MoveTo.
  expect_refused("Control", R"({"t":"Resolution","c":[1,2,3,4]})", K::InvalidType);
  expect_refused("Control", R"({"t":"Resolution"})", K::MissingField);
}

TEST(PortableServiceMessages, Read) {
  auto portable = [](std::string_view content) {
    return read_nested<data::DataPortableService, DataPortableService>("DataPortableService",
                                                                       content);
  };
  EXPECT_EQ(portable(R"({"t":"Ping"})"), DataPortableService{portable::Ping{}});
  EXPECT_EQ(portable(R"({"t":"Pong","c":null})"), DataPortableService{portable::Pong{}});
  // The count is optional: absent and null both leave it empty, while 3 fills it. A negative
  // number is out of range and 2.5 is the wrong type.
  EXPECT_EQ(portable(R"({"t":"ConnCount"})"), DataPortableService{portable::ConnCount{}});
  EXPECT_EQ(portable(R"({"t":"ConnCount","c":null})"), DataPortableService{portable::ConnCount{}});
  EXPECT_EQ(portable(R"({"t":"ConnCount","c":3})"), DataPortableService{portable::ConnCount{3}});
  // An empty token equals a default-built one but still has to be sent; without the content the
  // message is refused with MissingField.
  EXPECT_EQ(portable(R"({"t":"AuthToken","c":""})"), DataPortableService{portable::AuthToken{}});
  EXPECT_EQ(portable(R"({"t":"AuthResult","c":true})"),
            DataPortableService{portable::AuthResult{true}});
  // The content is a plain array whose six elements are matched by position, starting with a
  // nested byte array. The two booleans at the end differ so that swapping them would show.
  EXPECT_EQ(portable(R"({"t":"Mouse","c":[[1,2],1,"t",2,true,false]})"),
            DataPortableService{(portable::Mouse{{1, 2}, 1, "t", 2, true, false})});
  EXPECT_EQ(portable(R"({"t":"Pointer","c":[[],-7]})"),
            DataPortableService{(portable::Pointer{{}, -7})});
  EXPECT_EQ(portable(R"({"t":"Key","c":[]})"), DataPortableService{portable::Key{}});
  EXPECT_EQ(portable(R"({"t":"RequestStart"})"), DataPortableService{portable::RequestStart{}});
  EXPECT_EQ(portable(R"({"t":"WillClose"})"), DataPortableService{portable::WillClose{}});
  EXPECT_EQ(portable(R"({"t":"CmShowElevation","c":false})"),
            DataPortableService{portable::CmShowElevation{false}});
}

TEST(PortableServiceMessages, Refused) {
  expect_refused("DataPortableService", R"({"t":"Ping","c":true})", K::InvalidType);
  expect_refused("DataPortableService", R"({"t":"ConnCount","c":-1})", K::InvalidValue);
  expect_refused("DataPortableService", R"({"t":"ConnCount","c":2.5})", K::InvalidType);
  expect_refused("DataPortableService", R"({"t":"AuthToken"})", K::MissingField);
  // The last boolean is left out, so five elements stand where six are needed.
  expect_refused("DataPortableService", R"({"t":"Mouse","c":[[1],1,"t",2,true]})",
                 K::InvalidLength);
  expect_refused("DataPortableService", R"({"t":"Mouse","c":[[256],1,"t",2,true,false]})",
                 K::InvalidValue);
  // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit field can hold.
  expect_refused("DataPortableService", R"({"t":"Mouse","c":[[1],1,"t",4294967296,true,false]})",
                 K::InvalidValue);
  expect_refused("DataPortableService", R"({"t":"Mouse","c":{}})", K::InvalidType);
  // Bytes must be an array of numbers here; the string form that WriteBlock accepts is refused.
  expect_refused("DataPortableService", R"({"t":"Key","c":"abc"})", K::InvalidType);
  // For a seventh element only the failure itself is required, with the outer tag first and
  // without fixing the kind.
  EXPECT_TRUE(read_failure_kind(
      tag_first("DataPortableService", R"({"t":"Mouse","c":[[1],1,"t",2,true,false,0]})")));
}

TEST(PrivacyModeStates, Read) {
  // Places the state between a 1 and an "x", the other two elements of the content array, and
  // hands back the state alone. Only the order with the tag first is read.
  auto state = [](std::string_view nested) -> std::optional<PrivacyModeState> {
    const std::string content = "[1," + std::string(nested) + R"(,"x"])";
    auto after = read_as<data::PrivacyModeState>(tag_first("PrivacyModeState", content));
    if (!after) return std::nullopt;
    return after->state;
  };
  EXPECT_EQ(state(R"({"t":"OffByPeer"})"), PrivacyModeState::OffByPeer);
  EXPECT_EQ(state(R"({"t":"OffByPeer","c":null})"), PrivacyModeState::OffByPeer);
  EXPECT_EQ(state(R"(["OffSucceeded",null])"), PrivacyModeState::OffSucceeded);
  EXPECT_EQ(state(R"({"t":{"OffUnknown":null}})"), PrivacyModeState::OffUnknown);
  expect_refused("PrivacyModeState", R"([1,{"t":"offbypeer"},"x"])", K::UnknownVariant);
  expect_refused("PrivacyModeState", R"([1,{"t":"OffByPeer","c":1},"x"])", K::InvalidType);
  // The state is itself an enveloped message, so its bare name is not enough: it has to be an
  // object with "t" or a two-element array.
  expect_refused("PrivacyModeState", R"([1,"OffByPeer","x"])", K::InvalidType);
  // The state is valid here; the refusal comes from the surrounding array, which has two elements
  // where three are needed.
  expect_refused("PrivacyModeState", R"([1,{"t":"OffByPeer"}])", K::InvalidLength);
}

}  // namespace
}  // namespace libkestrio::ipc::testing
