// Typing into a remote page on the simulated peer through Qt's key events, with the input source the
// core answers by itself.
#include <QTest>

#include "common/widgets/remote_input/raw_key_focus_scope.h"
#include "common/widgets/remote_input/raw_pointer_mouse_region.h"
#include "desktop/pages/remote_image.h"
#include "desktop/pages/remote_page.h"
#include "libkestrio/peer_text.h"
#include "libkestrio/test_control.h"
#include "libkestrio/simulated_peer.h"
#include "remote_window_fixture.h"

using namespace session_test;
namespace standin = kestrio::standin;
using nlohmann::json;

namespace {

class TypingTest : public RemoteWindowTest {
 protected:
  // The simulated peer has to be running before the page opens, and the page must show its first
  // frame before a test may click, since imageRegion() is null until then. ASSERT_* needs a
  // function returning void, which is why the helpers that assert return nothing.
  void SetUp() override {
    RemoteWindowTest::SetUp();
    standin::control::simulatePeer({.framesPerSecond = 30});
    remote = open({{"windowId", 1}, {"id", "123456789"}})->page("123456789");
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(test_support::pumpUntil([&] { return imageRegion() != nullptr; }, 5s)) << "the image is shown";
  }
  // Gives the widget around the painter view, which takes the clicks. It is null while there is no
  // page, no image or no view, so SetUp can poll it.
  QWidget* imageRegion() {
    desktop::ImagePaint* image = remote ? remote->imagePaint() : nullptr;
    return image && image->painterView() ? image->painterView()->parentWidget() : nullptr;
  }
  std::string peerText() { return standin::control::simulatedTypedText(uuidText(remote->sessionId())); }
  // A click on the picture gives the page the keyboard.
  void clickPicture() {
    QTest::mouseClick(imageRegion(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    ASSERT_TRUE(test_support::pumpUntil([&] { return remote->keyScope()->hasFocus(); }))
        << "a click gives the page the keyboard";
  }

  desktop::RemotePage* remote = nullptr;
};

TEST_F(TypingTest, TypedWordReachesTheCoreAndShowsOnThePeersScreen) {
  clickPicture();
  QTest::keyClicks(remote->keyScope(), "hello");
  // The text comes back from the peer with a delay, so it is polled. On a timeout the message
  // prints what had arrived by then.
  ASSERT_TRUE(test_support::pumpUntil([&] { return peerText() == "hello"; }))
      << "the peer shows \"" << peerText() << "\"";
  const std::vector<json> keys = argsOf("session_handle_ui_key_event");
  // Five letters with a down and an up each make 10 calls, in typing order, so 0 and 1 both belong
  // to "h".
  ASSERT_EQ(keys.size(), 10u) << "a down and an up for each letter";
  EXPECT_EQ(keys[0][1], "h");
  // HID usages count the letters from A = 4, so H, seven letters on, is 4 + 7 = 11.
  EXPECT_EQ(keys[0][2], 11) << "the USB HID usage of H";
  // Argument 4 tells a press from a release.
  EXPECT_EQ(keys[0][4], true);
  EXPECT_EQ(keys[1][4], false);
  EXPECT_TRUE(argsOf("session_enter_or_leave").empty()) << "the UI handles the keys itself";
}

// The down and up of a click carry no position: the peer's pointer stays where the click's move put it.
TEST_F(TypingTest, AClickLeavesThePeersPointerWhereItWasClicked) {
  clickPicture();
  ASSERT_TRUE(test_support::pumpUntil([&] { return argsOf("session_send_mouse").size() >= 3; }))
      << "a move, a down and an up";
  std::optional<std::pair<int, int>> moved;
  for (const json& call : argsOf("session_send_mouse")) {
    const json message = json::parse(call[1].get<std::string>());
    // A message with no type, or an empty one, is a move. Its coordinates travel as strings, and
    // the last move wins.
    if (message.value("type", "") == "") moved = std::pair{std::stoi(message["x"].get<std::string>()), std::stoi(message["y"].get<std::string>())};
  }
  ASSERT_TRUE(moved) << "a click first moves the peer's pointer to it";
  // If the move itself went to 0,0, the next check could not notice a down or an up that resets
  // the pointer to the origin.
  EXPECT_NE(*moved, (std::pair{0, 0}));
  EXPECT_EQ(standin::control::simulatedPointer(uuidText(remote->sessionId())), moved);
}

TEST_F(TypingTest, ThePeerKeepsTheLastCharactersAndLeavesOutControlKeys) {
  clickPicture();
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123456789";
  QTest::keyClicks(remote->keyScope(), QString::fromStdString(typed));
  QTest::keyClick(remote->keyScope(), Qt::Key_Return);
  QTest::keyClick(remote->keyScope(), Qt::Key_Backspace);
  // The text must be at least as long as the limit, or the unsigned subtraction wraps and substr
  // throws. Were the limit 10, the 36 characters would leave "0123456789".
  const std::string last = typed.substr(typed.size() - standin::kTypedTextLimit);
  // 36 characters make 72 calls, and Return and Backspace add 4. The count is awaited instead of
  // the text, which could already match before the two control keys arrive.
  ASSERT_TRUE(test_support::pumpUntil([&] { return argsOf("session_handle_ui_key_event").size() >= 2 * typed.size() + 4; }));
  // Backspace takes nothing off the end and Return adds nothing.
  EXPECT_EQ(peerText(), last);
}

}  // namespace
