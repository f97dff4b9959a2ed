// The side page of the connection-manager window: the chat button opens the client's chat (or a file client's
// transfer log) beside the card, messages go both ways over that client's connection, and selecting a tab
// with unread messages opens its chat.
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "models/global_ffi.h"
#include "common/widgets/chat_page.h"
#include "models/chat_model.h"
#include "models/model.h"
#include "models/server_model.h"
#include "cm_fixture.h"
#include "qt_test_support.h"

namespace cm_test {
namespace {

class CmSidePageTest : public CmPageTest {
 protected:
  models::ChatModel& chat() { return *models::globalFFI(window()).chatModel; }

  // The shown widget of that object name and type, or null.
  template <typename T>
  T* shown(const QString& name) {
    for (T* w : page_->findChildren<T*>(name)) {
      if (w->isVisibleTo(page_.get())) return w;
    }
    return nullptr;
  }
  QToolButton* chatButton() { return shown<QToolButton>("chatButton"); }
  widgets::ChatPage* chatPage() { return shown<widgets::ChatPage>("chatPage"); }
  // The window manager sizes the real window; here the page takes the size the side page asks for.
  void widenWithTheSidePage() {
    page_->window()->resize(chat().isShowCMSidePage() ? 700 : 300, 490);
    test_support::pumpFor(std::chrono::milliseconds(20));
  }
  bool chatShows(const std::string& text) {
    widgets::ChatPage* page = chatPage();
    if (!page) return false;
    const std::vector<QString> texts = page->messageTexts();
    return std::find(texts.begin(), texts.end(), QString::fromStdString(text)) != texts.end();
  }
};

TEST_F(CmSidePageTest, ChatButtonOpensThatClientsChatAndTalksOverItsConnection) {
  auto ann = connect(loginOf(20, "Ann", true));
  auto bob = connect(loginOf(21, "Bob", true));
  ASSERT_TRUE(ann && bob);
  // Bob's tab, the last one added, makes his chat current on its own time: the jump back follows it.
  ASSERT_TRUE(settle([&] { return chat().currentKey.peerId == "100000021"; })) << "the added tab's chat is current";
  serverModel().tabController->jumpTo(0);
  ASSERT_TRUE(settle([&] { return chat().currentKey.peerId == "100000020"; })) << "selecting a tab makes its chat current";
  // Another conversation is current when the button is pressed: the button makes the card's client current.
  chat().changeCurrentKey(models::MessageKey{"100000021", 21});
  ASSERT_TRUE(settle([&] { return chatButton() != nullptr; }));
  EXPECT_EQ(chatButton()->property("picture").toString(), "asset:chat2.svg");
  EXPECT_FALSE(chatPage()) << "the side page is closed at first";

  chatButton()->click();
  ASSERT_TRUE(settle([&] { return chat().isShowCMSidePage(); }));
  EXPECT_EQ(chat().currentKey.peerId, "100000020");
  EXPECT_EQ(chat().currentKey.connId, 20);
  widenWithTheSidePage();
  ASSERT_TRUE(chatPage());
  EXPECT_EQ(chatPage()->width(), 400);
  EXPECT_TRUE(chatPage()->inputRow()->isVisibleTo(page_.get()));

  ann->send(data::ChatMessage{"hello from Ann"});
  EXPECT_TRUE(settle([&] { return chatShows("hello from Ann"); })) << "the host's message is not shown";

  chatPage()->input()->setFocus();
  QTest::keyClicks(chatPage()->input(), "hi Ann");
  QTest::keyClick(chatPage()->input(), Qt::Key_Return);
  auto sent = received<data::ChatMessage>(*ann);
  ASSERT_TRUE(sent) << "the answer did not reach Ann's connection";
  EXPECT_EQ(sent->text, "hi Ann");
  EXPECT_FALSE(bob->take<data::ChatMessage>());
  EXPECT_TRUE(chatShows("hi Ann"));

  chatButton()->click();
  EXPECT_TRUE(settle([&] { return !chat().isShowCMSidePage(); })) << "a second press closes the side page";
  widenWithTheSidePage();
  EXPECT_FALSE(chatPage());
}

TEST_F(CmSidePageTest, FileClientsButtonOpensItsTransferLog) {
  data::Login files = loginOf(22, "Cy", true);
  files.is_file_transfer = true;
  auto host = connect(files);
  ASSERT_TRUE(host);
  ASSERT_TRUE(settle([&] { return chatButton() != nullptr; }));
  EXPECT_EQ(chatButton()->property("picture").toString(), "asset:file_transfer.svg");
  chatButton()->click();
  ASSERT_TRUE(settle([&] { return chat().isShowCMSidePage(); }));
  widenWithTheSidePage();
  EXPECT_TRUE(shown<QWidget>("fileTransferLogPage"));
  EXPECT_FALSE(chatPage());
}

TEST_F(CmSidePageTest, SelectingATabWithUnreadMessagesOpensItsChatAndClearsTheCount) {
  auto ann = connect(loginOf(23, "Ann", true));
  auto bob = connect(loginOf(24, "Bob", true));
  ASSERT_TRUE(ann && bob);
  ASSERT_TRUE(settle([&] { return chat().currentKey.peerId == "100000024"; }));
  serverModel().clients.at(0)->unreadChatCount.set(2);
  serverModel().tabController->jumpTo(0);
  EXPECT_TRUE(settle([&] { return chat().isShowCMSidePage(); }));
  EXPECT_EQ(serverModel().clients.at(0)->unreadChatCount.get(), 0);
  EXPECT_EQ(chat().currentKey.peerId, "100000023");
}

TEST_F(CmSidePageTest, AMessageForAnotherClientWhileTypingRaisesItsBadge) {
  auto ann = connect(loginOf(25, "Ann", true));
  auto bob = connect(loginOf(26, "Bob", true));
  ASSERT_TRUE(ann && bob);
  ASSERT_TRUE(settle([&] { return chatButton() != nullptr; }));
  chatButton()->click();  // Bob's chat
  ASSERT_TRUE(settle([&] { return chat().isShowCMSidePage(); }));
  widenWithTheSidePage();
  ASSERT_TRUE(chatPage());
  chatPage()->input()->setFocus();
  ASSERT_TRUE(test_support::pumpUntil([&] { return chatPage()->input()->hasFocus(); }));
  ann->send(data::ChatMessage{"are you there?"});
  EXPECT_TRUE(settle([&] { return serverModel().clients.at(0)->unreadChatCount.get() == 1; }));
  EXPECT_EQ(serverModel().tabController->state.get().selected, 1) << "the typing user keeps Bob's tab";
  EXPECT_TRUE(settle([&] { return shows("1"); })) << "no badge on Ann's tab";
}

}  // namespace
}  // namespace cm_test
