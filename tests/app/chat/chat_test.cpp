#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <map>
#include <unordered_set>

#include "models/global_ffi.h"
#include "common/shared_state.h"
#include "common/text_contrast.h"
#include "common/theme.h"
#include "common/widgets/action_icon.h"
#include "common/widgets/chat_page.h"
#include "common/widgets/overlay/chat_window.h"
#include "common/widgets/overlay/overlay.h"
#include "common/widgets/unread_badge.h"
#include "desktop/pages/remote_page.h"
#include "desktop/pages/remote_tab_page.h"
#include "libkestrio/simulated_peer.h"
#include "main/app_shell.h"
#include "models/chat_model.h"
#include "models/server_model.h"
#include "models/state_model.h"
#include "support/screenshot.h"
#include "chat_fixture.h"

using namespace chat_test;
using models::ChatEntry;
using models::ChatModel;
using models::MessageKey;

namespace {

constexpr quint32 kLeftShiftScan = 50;
constexpr quint32 kRightShiftScan = 62;

void pressShift(QWidget* input, quint32 scanCode) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, scanCode, 0, 0);
  QApplication::sendEvent(input, &press);
}

void releaseShift(QWidget* input, quint32 scanCode) {
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, scanCode, 0, 0);
  QApplication::sendEvent(input, &release);
}

void enter(QWidget* input, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, modifiers, 36, 0, 0);
  QApplication::sendEvent(input, &press);
}

TEST(MessageKeyTest, EqualityAndHashFollowThePeerAndTheDirection) {
  struct Case {
    MessageKey a, b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {{"p", 5}, {"p", 7}, true},
      {{"p", 5}, {"p", -1}, false},
      {{"p", 7}, {"p", -1}, false},
      {{"p", -1}, {"q", -1}, false},
      {{"p", -1}, {"p", -1}, true},
      {{"", -2}, {"p", 5}, false},
      {{"", -2}, {"", 5}, true},  // the start key only differs from real keys by its empty peer id
  };
  models::MessageKeyHash hash;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.peerId + "," + std::to_string(c.a.connId) + " / " + c.b.peerId + "," + std::to_string(c.b.connId));
    EXPECT_EQ(c.a == c.b, c.equal);
    if (c.equal) EXPECT_EQ(hash(c.a), hash(c.b));
  }
  EXPECT_NE(hash({"p", 5}), hash({"p", -1}));
  std::unordered_set<MessageKey, models::MessageKeyHash> keys{{"p", 5}, {"p", 7}, {"p", -1}};
  EXPECT_EQ(keys.size(), 2u);
}

TEST_F(ChatTest, EnterSendsUnlessEmptyOrHeldWithTheLeftShift) {
  auto session = startedSession();
  ChatModel& chat = *session->chatModel;
  chat.currentKey = MessageKey{"123", ChatModel::clientModeID};
  widgets::ChatPage page(window(), &chat);
  page.resize(250, 300);
  page.show();
  QWidget* input = page.input();

  enter(input);
  EXPECT_TRUE(chat.textController->text().empty()) << "Enter on an empty input is swallowed";
  EXPECT_TRUE(argsOf("session_send_chat").empty());

  QTest::keyClicks(input, "hi");
  pressShift(input, kLeftShiftScan);
  enter(input, Qt::ShiftModifier);
  releaseShift(input, kLeftShiftScan);
  EXPECT_EQ(chat.textController->text(), "hi\n") << "left Shift + Enter makes a new line";
  EXPECT_TRUE(argsOf("session_send_chat").empty());

  enter(input, Qt::ShiftModifier);  // Shift without a press seen counts as the left one
  EXPECT_TRUE(argsOf("session_send_chat").empty());

  chat.textController->setText("hello there");
  pressShift(input, kRightShiftScan);
  enter(input, Qt::ShiftModifier);
  releaseShift(input, kRightShiftScan);
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_send_chat").empty(); }));
  EXPECT_EQ(argsOf("session_send_chat")[0], nlohmann::json({uuidText(session->sessionId), "hello there"}));
  EXPECT_TRUE(chat.textController->text().empty());
  EXPECT_EQ(input->property("plainText").toString(), "");
  ASSERT_NE(chat.conversation(chat.currentKey), nullptr);
  EXPECT_EQ(chat.conversation(chat.currentKey)->chatMessages[0].text, "hello there");
}

TEST_F(ChatTest, OnlySpacesSendNothingAndTextsAreTrimmed) {
  auto session = startedSession();
  ChatModel& chat = *session->chatModel;
  chat.currentKey = MessageKey{"123", ChatModel::clientModeID};
  chat.send(ChatEntry{.text = "   \t ", .author = chat.me});
  chat.send(ChatEntry{.text = "  hey  ", .author = chat.me});
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_send_chat").empty(); }));
  test_support::pumpFor(20ms);
  EXPECT_EQ(sentTexts("session_send_chat"), std::vector<std::string>{"hey"});
  ASSERT_EQ(chat.messages().size(), 1u);
  EXPECT_EQ(chat.messages()[0].second.chatMessages.size(), 1u);
  EXPECT_TRUE(argsOf("cm_send_chat").empty());
}

TEST_F(ChatTest, AReconnectingClientKeepsItsConversationAndLaterSendsUseTheNewId) {
  ChatModel& chat = *global().chatModel;
  chat.isConnManager = true;
  auto first = addClient(5, "p", "Ann");
  run(chat.receive(5, "hi"));
  EXPECT_EQ(chat.currentKey.connId, 5);
  EXPECT_EQ(chat.currentKey.peerId, "p") << "the first message makes its conversation current";

  auto other = addClient(9, "q", "Bob");
  run(chat.receive(9, "from bob"));
  EXPECT_EQ(chat.currentKey.peerId, "p") << "a later client's message leaves the current conversation";

  first->disconnected = true;
  auto again = addClient(7, "p", "Ann");
  run(chat.receive(7, "back"));
  ASSERT_EQ(chat.messages().size(), 2u);
  EXPECT_EQ(chat.messages()[1].first.connId, 7) << "the stored key took the new connection id";
  EXPECT_EQ(chat.messages()[1].second.chatMessages.size(), 2u);
  EXPECT_EQ(chat.currentKey.connId, 7);

  chat.send(ChatEntry{.text = "welcome back", .author = chat.me});
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("cm_send_chat").empty(); }));
  EXPECT_EQ(argsOf("cm_send_chat").back(), nlohmann::json({7, "welcome back"}));
  EXPECT_TRUE(argsOf("session_send_chat").empty());
}

TEST_F(ChatTest, AMessageWhileTypingToAnotherClientRaisesThatClientsCount) {
  ChatModel& chat = *global().chatModel;
  chat.isConnManager = true;
  auto ann = addClient(5, "p", "Ann");
  auto bob = addClient(9, "q", "Bob");
  widgets::ChatPage page(window(), &chat, models::ChatPageType::desktopCM);
  page.show();
  page.activateWindow();
  run(chat.receive(5, "hi"));
  global().serverModel->tabController->jumpTo(0);
  page.input()->setFocus();
  ASSERT_TRUE(test_support::pumpUntil([&] { return chat.inputNode.hasFocus(); }));
  run(chat.receive(9, "psst"));
  EXPECT_EQ(bob->unreadChatCount.get(), 1);
  EXPECT_EQ(global().serverModel->tabController->state.get().selected, 0) << "the user's tab stays";

  page.input()->clearFocus();
  run(chat.receive(9, "again"));
  EXPECT_EQ(bob->unreadChatCount.get(), 1);
  EXPECT_EQ(global().serverModel->tabController->state.get().selected, 1) << "the manager switches to Bob's tab";
}

TEST_F(ChatTest, TheSidePageSwitchesOneAtATimeAndSizesTheWindow) {
  ChatModel& chat = *global().chatModel;
  chat.isConnManager = true;
  auto ann = addClient(5, "p", "Ann");
  ann->unreadChatCount.set(3);
  QWidget* shown = hostWindow();
  auto first = test_support::startTask(chat.toggleCMSidePage());
  auto second = test_support::startTask(chat.toggleCMSidePage());
  ASSERT_TRUE(test_support::pumpUntil([&] { return first->value && second->value; }));
  EXPECT_TRUE(*first->value);
  EXPECT_FALSE(*second->value) << "a switch while one runs does nothing";
  EXPECT_TRUE(chat.isShowCMSidePage());
  EXPECT_EQ(ann->unreadChatCount.get(), 0) << "opening clears the selected client's count";
  EXPECT_EQ(shown->size(), QSize(700, 490));

  run([](ChatModel& c) -> QCoro::Task<> { (void)co_await c.toggleCMSidePage(); }(chat));
  EXPECT_FALSE(chat.isShowCMSidePage());
  EXPECT_EQ(shown->size(), QSize(300, 490));
}

TEST_F(ChatTest, TheSidePageOpensWithoutAnyTab) {
  ChatModel& chat = *global().chatModel;
  chat.isConnManager = true;
  run([](ChatModel& c) -> QCoro::Task<> { (void)co_await c.toggleCMSidePage(); }(chat));
  EXPECT_TRUE(chat.isShowCMSidePage());
}

TEST_F(ChatTest, ReceivingWithoutAClientOrTextStoresNothing) {
  ChatModel& chat = *global().chatModel;
  chat.isConnManager = true;
  UiLog log;
  run(chat.receive(42, "nobody"));
  run(chat.receive(ChatModel::clientModeID, ""));
  EXPECT_TRUE(log.contains("Failed to receive msg, peerId is null"));
  EXPECT_TRUE(chat.messages().empty());
  EXPECT_FALSE(chat.isShowCMSidePage());
}

TEST_F(ChatTest, ResettingTheClientModeEmptiesOnlyThatPeersOutgoingConversation) {
  auto session = newSession();
  ChatModel& chat = *session->chatModel;
  for (const MessageKey& key : {MessageKey{"123", ChatModel::clientModeID}, MessageKey{"123", 4},
                                MessageKey{"456", ChatModel::clientModeID}}) {
    chat.insertMessage(key, ChatEntry{.text = "kept?", .author = chat.me});
  }
  chat.resetClientMode("123");
  EXPECT_TRUE(chat.conversation({"123", ChatModel::clientModeID})->chatMessages.empty());
  EXPECT_EQ(chat.conversation({"123", 4})->chatMessages.size(), 1u);
  EXPECT_EQ(chat.conversation({"456", ChatModel::clientModeID})->chatMessages.size(), 1u);
}

TEST_F(ChatTest, VoiceCallStatesAndIncomingOnlyInTheManager) {
  auto session = newSession();
  ChatModel& chat = *session->chatModel;
  chat.onVoiceCallIncoming();
  EXPECT_EQ(chat.voiceCallStatus.get(), models::VoiceCallStatus::notStarted) << "a remote window gets no calls";
  chat.onVoiceCallWaiting();
  EXPECT_EQ(chat.voiceCallStatus.get(), models::VoiceCallStatus::waitingForResponse);
  chat.onVoiceCallStarted();
  EXPECT_EQ(chat.voiceCallStatus.get(), models::VoiceCallStatus::connected);
  chat.onVoiceCallClosed();
  EXPECT_EQ(chat.voiceCallStatus.get(), models::VoiceCallStatus::notStarted);
  chat.isConnManager = true;
  chat.onVoiceCallIncoming();
  EXPECT_EQ(models::voiceCallStatusText(chat.voiceCallStatus.get()), "VoiceCallStatus.incoming");
}

TEST_F(ChatTest, ADisconnectedClientsConversationHasNoInputRow) {
  ChatModel& chat = *global().chatModel;
  auto ann = addClient(5, "p", "Ann");
  chat.changeCurrentKey(MessageKey{"p", 5});
  EXPECT_EQ(chat.currentUser()->firstName, "Ann");
  widgets::ChatPage cm(window(), &chat, models::ChatPageType::desktopCM);
  widgets::ChatPage floating(window(), &chat);
  cm.show();
  floating.show();
  EXPECT_TRUE(cm.inputRow()->isVisible());
  ann->disconnected = true;
  global().serverModel->notifyListeners();
  EXPECT_FALSE(cm.inputRow()->isVisible());
  EXPECT_TRUE(floating.inputRow()->isVisible()) << "the floating window is never read-only";
}

TEST(UnreadBadgeTest, HiddenBelowOneAndFollowingTheCount) {
  test_support::ensureQtApp();
  engine::Observable<int> count{0};
  QWidget parent;
  auto* badge = common::unreadMessageCountBuilder(&count, {}, &parent);
  auto* none = common::unreadMessageCountBuilder(nullptr, {}, &parent);
  auto* corner = common::unreadTopRightBuilder(count, std::nullopt, &parent);
  parent.show();
  EXPECT_EQ(badge->size(), QSize(16, 16));
  EXPECT_EQ(corner->badge()->size(), QSize(12, 12));
  EXPECT_FALSE(badge->isVisible());
  EXPECT_FALSE(none->isVisible());
  count.set(3);
  EXPECT_TRUE(badge->isVisible());
  EXPECT_EQ(badge->shown(), 3);
  EXPECT_TRUE(corner->badge()->isVisible());
  count.set(-1);
  EXPECT_FALSE(badge->isVisible());
  EXPECT_FALSE(corner->badge()->isVisible());
}

TEST_F(ChatTest, TheConversationMenuListsTheGlobalConversationsInOrder) {
  ChatModel& chat = *global().chatModel;
  auto ann = addClient(5, "p", "Ann");
  chat.changeCurrentKey(MessageKey{"q", ChatModel::clientModeID});
  chat.changeCurrentKey(MessageKey{"p", 5});
  widgets::ChatPage page(window());
  EXPECT_EQ(page.title(), "Chat");
  const auto items = page.conversationItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].arrow, common::MaterialIcon::callMade);
  EXPECT_EQ(items[0].label, "   q");
  EXPECT_EQ(items[0].unread, nullptr);
  EXPECT_EQ(items[1].arrow, common::MaterialIcon::callReceived);
  EXPECT_EQ(items[1].label, "Ann   p");
  EXPECT_EQ(items[1].unread, &ann->unreadChatCount) << "a connected client shows its dot and badge";
  page.chooseConversation(items[0].key);
  EXPECT_EQ(chat.currentKey, items[0].key);
}

TEST_F(ChatTest, ANewMessageAddsOneRowAndAPollOfTheClientsChangesNoRow) {
  auto session = startedSession();
  ChatModel& chat = *session->chatModel;
  chat.currentKey = MessageKey{"123", ChatModel::clientModeID};
  widgets::ChatPage page(window(), &chat);
  page.show();
  const QDateTime morning(QDate(2026, 1, 2), QTime(9, 5));
  for (int i = 0; i < 3; ++i) {
    chat.insertMessage(chat.currentKey, ChatEntry{.text = std::to_string(i), .author = {"123", "peer"}, .createdAt = morning});
  }
  chat.notifyListeners();
  QAbstractItemModel* rows = page.messageList()->model();
  ASSERT_EQ(rows->rowCount(), 4) << "a day line and three bubbles";
  QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
  QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
  chat.insertMessage(chat.currentKey, ChatEntry{.text = "new", .author = chat.me, .createdAt = morning.addSecs(60)});
  chat.notifyListeners();
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 4);
  EXPECT_EQ(inserted[0][2].toInt(), 4);
  models::globalFFI(window()).serverModel->notifyListeners();
  chat.notifyListeners();
  EXPECT_EQ(inserted.count(), 1) << "nothing new: no row";
  EXPECT_EQ(reset.count() + changed.count(), 0);
  EXPECT_EQ(page.messageTexts(), (std::vector<QString>{"0", "1", "2", "new"}));
  // Another conversation lays the rows anew.
  chat.changeCurrentKey(MessageKey{"456", ChatModel::clientModeID});
  chat.notifyListeners();
  EXPECT_TRUE(page.messageTexts().empty());
}

TEST_F(ChatTest, MessagesShowAsPlainSelectableTextWithTheirTime) {
  auto session = startedSession();
  ChatModel& chat = *session->chatModel;
  chat.currentKey = MessageKey{"123", ChatModel::clientModeID};
  widgets::ChatPage page(window(), &chat);
  page.show();
  const QDateTime morning(QDate(2026, 1, 2), QTime(9, 5));
  chat.insertMessage(chat.currentKey, ChatEntry{.text = "<b>x</b>", .author = {"123", "peer"}, .createdAt = morning});
  chat.insertMessage(chat.currentKey, ChatEntry{.text = "second", .author = chat.me});
  chat.notifyListeners();
  ASSERT_EQ(page.messageTexts().size(), 2u);
  EXPECT_EQ(page.messageTexts()[0], "<b>x</b>") << "oldest first";
  EXPECT_EQ(page.messageTimes()[0], "9:05");
  // A press on the first bubble shows its text as a label that selects and shows it literally.
  QListView* list = page.messageList();
  const QModelIndex firstMessage = list->model()->index(1, 0);  // below its day line
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(firstMessage).center());
  auto* first = qobject_cast<QLabel*>(list->indexWidget(firstMessage));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text(), "<b>x</b>");
  EXPECT_EQ(first->textFormat(), Qt::PlainText);
  EXPECT_TRUE(first->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
  EXPECT_FALSE(first->openExternalLinks());
  EXPECT_EQ(widgets::ChatPage::timeText(QDateTime(QDate(2026, 1, 2), QTime(23, 59))), "23:59");
}

TEST_F(ChatTest, TheDayLineAndTheTextsOfEveryBubbleReadOnWhatIsBehindThemInBothLooks) {
  auto session = startedSession();
  ChatModel& chat = *session->chatModel;
  chat.currentKey = MessageKey{"123", ChatModel::clientModeID};
  // In the window's shell, whose style colours lists and texts.
  std::unique_ptr<widgets::ChatPage> shown;
  main::runApp(window(), "chat", [&] { return (shown = std::make_unique<widgets::ChatPage>(window(), &chat)).get(); },
               common::ThemeMode::light);
  widgets::ChatPage& page = *shown;
  window().view()->resize(300, 400);
  window().view()->show();
  const QDateTime morning(QDate(2026, 1, 2), QTime(9, 5));
  // The peer's and this side's bubbles are blue-grey, a blank author's blue.
  for (const ChatEntry& message : {ChatEntry{.text = "From the peer", .author = {"123", "peer"}, .createdAt = morning},
                                   ChatEntry{.text = "From me", .author = chat.me, .createdAt = morning},
                                   ChatEntry{.text = "From no one", .author = {" ", ""}, .createdAt = morning}}) {
    chat.insertMessage(chat.currentKey, message);
  }
  chat.notifyListeners();
  auto& mode = common::MyTheme::shell(window()).mode;
  for (common::ThemeMode look : {common::ThemeMode::light, common::ThemeMode::dark}) {
    SCOPED_TRACE(common::themeModeName(look));
    mode.set(look);
    test_support::pumpFor(50ms);
    std::map<std::string, int> drawn;
    for (const norvane_test::TextPlace& place : norvane_test::measuredPlaces(page)) {
      if (place.place.starts_with("QListView chatMessages")) ++drawn[place.place.substr(place.place.rfind(' ') + 1)];
    }
    EXPECT_EQ(drawn, (std::map<std::string, int>{{"day", 1}, {"message", 3}, {"time", 3}})) << "what is measured";
    std::string shortfalls;
    const QImage picture = page.grab().toImage();
    for (const norvane_test::ContrastShortfall& shortfall : norvane_test::contrastShortfalls(page, picture)) {
      shortfalls += shortfall.place + " reads " + std::to_string(shortfall.ratio) + ":1; ";
    }
    EXPECT_EQ(shortfalls, "");
  }
}

QCoro::Task<> addTab(desktop::ConnectionTabPage* page, std::string id) {
  const std::string args = nlohmann::json({{"id", id}}).dump();
  engine::EncodableValue answer = co_await page->handleCall("new_remote_desktop", args, 0);
  (void)answer;
}

class RemoteChatTest : public ChatTest {
 protected:
  void TearDown() override {
    delete page;
    test_support::pumpFor(50ms);
    ChatTest::TearDown();
  }
  desktop::RemotePage* open(const std::string& first, const std::string& second) {
    kestrio::standin::control::simulatePeer({.framesPerSecond = 10});
    page = new desktop::ConnectionTabPage(window(), {{"windowId", 1}, {"id", first}});
    page->resize(1000, 700);
    page->show();
    engine::spawn(addTab(page, second));
    EXPECT_TRUE(test_support::pumpUntil([&] { return page->tabController()->length() == 2; }, 5s));
    page->tabController()->jumpTo(1);
    desktop::RemotePage* remote = page->page(first);
    EXPECT_TRUE(test_support::pumpUntil([&] { return remote->blockableOverlay() != nullptr; }, 5s))
        << "the first frame arrived";
    return remote;
  }
  void chatFromPeer(const desktop::RemotePage& remote, const std::string& text) {
    push(*remote.ffi(), kestrio::standin::SessionEvent{nlohmann::json({{"name", "chat_client_mode"}, {"text", text}}).dump()});
  }
  desktop::ConnectionTabPage* page = nullptr;
};

TEST_F(RemoteChatTest, APeersMessageOpensTheChatWindowAndCountsOnAnUnselectedTab) {
  desktop::RemotePage* remote = open("111", "222");
  ChatModel& chat = *remote->ffi()->chatModel;
  chatFromPeer(*remote, "hello from 111");
  ASSERT_TRUE(test_support::pumpUntil([&] { return !chat.messages().empty(); }, 3s));
  EXPECT_FALSE(chat.isChatOverlayHidden()) << "client mode opens the floating window";
  EXPECT_EQ(chat.currentKey, (MessageKey{"111", ChatModel::clientModeID}));
  EXPECT_EQ(shared_state::UnreadChatCountState.find(window(), "111").get(), 1);
  EXPECT_EQ(page->tabController()->state.get().selected, 1);

  auto* chatWindow = dynamic_cast<widgets::DraggableChatWindow*>(chat.chatWindowEntry.data());
  ASSERT_NE(chatWindow, nullptr);
  EXPECT_EQ(chatWindow->content()->size(), QSize(250, 350));
  EXPECT_TRUE(remote->overlayState()->middleBlocked->get()) << "the page beneath is blocked";
  EXPECT_DOUBLE_EQ(chatWindow->titleOpacity(), 1.0);

  QTest::mouseClick(remote->blockableOverlay()->blockingLayer(), Qt::LeftButton, {}, QPoint(700, 600));
  EXPECT_FALSE(remote->overlayState()->middleBlocked->get());
  EXPECT_FALSE(chat.chatWindowActive.get()) << "a press outside makes the window inactive";
  EXPECT_DOUBLE_EQ(chatWindow->titleOpacity(), 0.4);
  QTest::mouseClick(chatWindow->chatPage()->input(), Qt::LeftButton);
  EXPECT_TRUE(chat.chatWindowActive.get()) << "a press on it makes it active again";
  EXPECT_TRUE(remote->overlayState()->middleBlocked->get());

  chatFromPeer(*remote, "second");
  ASSERT_TRUE(test_support::pumpUntil([&] { return shared_state::UnreadChatCountState.find(window(), "111").get() == 2; }, 3s));

  QTest::mouseClick(chatWindow->closeButton(), Qt::LeftButton);
  EXPECT_TRUE(chat.isChatOverlayHidden());
  EXPECT_FALSE(remote->overlayState()->middleBlocked->get());
}

TEST_F(RemoteChatTest, TheChatWindowTakesTheColoursOfALookChosenWhileItIsOpen) {
  desktop::RemotePage* remote = open("111", "222");
  ChatModel& chat = *remote->ffi()->chatModel;
  chatFromPeer(*remote, "hello from 111");
  ASSERT_TRUE(test_support::pumpUntil([&] { return !chat.isChatOverlayHidden(); }, 3s));
  auto* chatWindow = dynamic_cast<widgets::DraggableChatWindow*>(chat.chatWindowEntry.data());
  ASSERT_NE(chatWindow, nullptr);
  chat.textController->setText("One moment");
  widgets::ChatPage* chatPage = chatWindow->chatPage();
  auto& mode = common::MyTheme::shell(window()).mode;
  for (common::ThemeMode look : {common::ThemeMode::dark, common::ThemeMode::light}) {
    SCOPED_TRACE(common::themeModeName(look));
    mode.set(look);
    test_support::pumpFor(50ms);
    const common::ThemeData& theme = common::MyTheme::themeOf(look);
    const QImage frame = chatWindow->content()->grab().toImage();
    EXPECT_EQ(frame.pixelColor(frame.width() / 2, 3).name(), theme.pageBackground.name()) << "the title bar";
    const QImage page = chatPage->grab().toImage();
    EXPECT_EQ(page.pixelColor(2, page.height() - 2).name(), theme.pageBackground.name()) << "below the input";
    const QImage input = chatPage->input()->grab().toImage();
    EXPECT_EQ(input.pixelColor(input.width() - 15, input.height() / 2).name(), theme.pageBackground.name())
        << "the input's fill";
    EXPECT_GE(norvane_test::textContrastIn(input, input.rect().adjusted(2, 2, -2, -2), common::contrastRatio),
              common::kReadableContrast)
        << "the typed text";
    const QColor edge = input.pixelColor(input.width() / 2, 0);
    EXPECT_GE(common::contrastRatio(edge, theme.pageBackground), common::kIconContrast) << "the input's edge";
    const QImage send = chatPage->sendButton()->grab().toImage();
    int accented = 0;
    for (int y = 0; y < send.height(); ++y) {
      for (int x = 0; x < send.width(); ++x) accented += send.pixelColor(x, y) == theme.accentText;
    }
    EXPECT_GT(accented, 20) << "the send icon in the look's accent";
  }
}

}  // namespace
