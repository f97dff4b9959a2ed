
/*
 * Puts a remote page on screen against a simulated peer and saves pictures of it. Each test opens
 * the page with its own peer settings, brings the state it wants to see through session events,
 * options or the chat model, waits for that state by pumping the event loop, and saves last. The
 * tab page found while opening is kept by the fixture, which deletes it before the base teardown.
 */
#include "common/widgets/overlay/mobile_actions.h"
#include "desktop/pages/remote_page.h"
#include "desktop/pages/remote_tab_page.h"
#include "libkestrio/simulated_peer.h"
#include "main/app_shell.h"
#include "models/chat_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "support/screenshot.h"
#include "chat_fixture.h"

using namespace chat_test;

namespace {

class ChatScreens : public ChatTest {
 protected:
  // The page goes first and the loop then runs for 50 ms, so that whatever its deletion queued is
  // handled while the base fixture still stands. A test that never got a page deletes a null
  // pointer, which does nothing.
  void TearDown() override {
    delete page;
    test_support::pumpFor(50ms);
    ChatTest::TearDown();
  }
  // The remote window's screen in its shell, as the window hosts it: the shell gives it the look's colours.
  desktop::RemotePage* open(kestrio::standin::PeerSettings peer) {
    kestrio::standin::control::simulatePeer(peer);
    const nlohmann::json params = {{"windowId", 1}, {"id", "123456789"}};
    main::runApp(window(), "remote", [this, params] { return desktop::desktopRemoteScreen(window(), params); },
                 common::ThemeMode::light);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the fixture's first root goes
    QWidget* view = window().view();
    view->resize(1280, 800);
    view->show();
    page = dynamic_cast<desktop::ConnectionTabPage*>(view->findChild<QWidget*>("connectionTabPage"));
    // An EXPECT with an explicit return, because the ASSERT macros work only in functions
    // returning void. A missing widget and one of another type both arrive here as null.
    EXPECT_NE(page, nullptr);
    if (!page) return nullptr;
    desktop::RemotePage* remote = page->page("123456789");
    EXPECT_TRUE(test_support::pumpUntil([&] { return remote->blockableOverlay() != nullptr; }, 5s));
    test_support::pumpFor(300ms);
    return remote;
  }
  // In the light look and the dark one.
  void save(const std::string& name) { norvane_test::saveScreen(*window().view(), name); }
  desktop::ConnectionTabPage* page = nullptr;
};

TEST_F(ChatScreens, FloatingChatWindowOverARemotePage) {
  desktop::RemotePage* remote = open({.framesPerSecond = 10});
  ASSERT_NE(remote, nullptr);
  models::ChatModel& chat = *remote->ffi()->chatModel;
  for (const char* text : {"Hi, can you see my screen?", "The build finished, have a look at the log."}) {
    push(*remote->ffi(), kestrio::standin::SessionEvent{nlohmann::json({{"name", "chat_client_mode"}, {"text", text}}).dump()});
  }
  // Both messages must be in before the reply is sent, so that the picture has a fixed order. The
  // conversation is null-checked because it may not exist on the first polls.
  ASSERT_TRUE(test_support::pumpUntil([&] { return chat.conversation(chat.currentKey) &&
                                                   chat.conversation(chat.currentKey)->chatMessages.size() == 2; }, 3s));
  chat.send(models::ChatEntry{.text = "Yes, thanks. Looking now.", .author = chat.me});
  chat.textController->setText("One moment");
  test_support::pumpFor(300ms);
  ASSERT_FALSE(chat.isChatOverlayHidden());
  save("remote-chat-window");
}

TEST_F(ChatScreens, MobileActionsOfAnAndroidPeer) {
  run(models::platformFFI(window()).ffiBind().setLocalUiOption("showMobileActions", "Y"));
  desktop::RemotePage* remote = open({.platform = "Android", .framesPerSecond = 10, .width = 1080, .height = 2280});
  ASSERT_NE(remote, nullptr);
  ASSERT_TRUE(test_support::pumpUntil([&] {
    // The cast gives null for an empty slot as well as for another kind of entry, so the poll
    // simply goes on in both cases.
    auto* entry = dynamic_cast<widgets::MobileActionsOverlayEntry*>(remote->lowerOverlaySlot());
    return entry && entry->isVisible();
  }, 3s));
  test_support::pumpFor(300ms);
  save("remote-mobile-actions");
}

}  // namespace
