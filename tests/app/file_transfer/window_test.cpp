// The file-transfer window on the simulated peer: its tabs and calls, the page's panes, job cards and
// drops, and the pane list's clicks, sorting, column widths and typing.
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include "common/desktop_tab_controller.h"
#include "models/global_ffi.h"
#include "common/overlay_host.h"
#include "common/theme.h"
#include "desktop/pages/file_list_view.h"
#include "desktop/pages/file_manager_page.h"
#include "desktop/pages/file_manager_tab_page.h"
#include "desktop/pages/file_manager_view.h"
#include "desktop/pages/job_list_view.h"
#include "desktop/widgets/desktop_tab.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "desktop/widgets/tab_chip.h"
#include "desktop/widgets/tab_strip.h"
#include "engine/engine.h"
#include "engine/manual_clock.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "models/file_controller.h"
#include "models/file_model.h"
#include "models/file_records.h"
#include "models/job_progress.h"
#include "models/job_state.h"
#include "models/platform_model.h"
#include "models/wakelock_manager.h"
#include "utils/inter_window.h"
#include "file_transfer_fixture.h"

namespace file_transfer_test {
namespace {

using kestrio::standin::Answer;

// Some tests write this id out, in the JSON of their calls and in the session tag "ft_123", so a
// change here has to be made there as well.
constexpr const char* kPeer = "123";

// The fixture puts a real tab page into the window and stands in for the native side: calls on the
// multi-window channel are written down and answered instead of moving a window. Tests use open()
// first, which fills tabs and session_, then act through clicks, keys or call(), and check the
// widgets, the models, the recorded window calls and the files on disk.
class FileTransferWindowTest : public FileTransferTest {
 protected:
  // The base class runs first because the handler needs its window. Each call gets an empty
  // success as its answer, so code waiting for the window manager goes on. "close" and "setTitle"
  // are kept separately too, since tests ask how often the window closed and what its last title
  // was.
  void SetUp() override {
    FileTransferTest::SetUp();
    engine::MethodChannel(window().messenger().host(), engine::channels::kMultiWindow)
        .setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
          windowCalls.push_back(call.method);
          if (call.method == "close") ++closes;
          if (call.method == "setTitle") titles.push_back(utils::fromArgument(call.arguments).value("title", ""));
          result.success(engine::EncodableValue());
        });
    if (QWidget* view = window().view()) view->show();
  }
  // The page goes before the base class takes the window and session down, and the pumped events
  // let the work its deletion started run out. A test that never called open() has a null pointer
  // here, which delete accepts.
  void TearDown() override {
    delete tabs;
    test_support::pumpFor(50ms);
    FileTransferTest::TearDown();
  }
  // Opens the window for the peer and waits until both panes list their folders.
  desktop::FileManagerPage* open(PeerSettings settings = {}) {
    // This overrides a home passed by the caller; the other settings, such as the version, stay as
    // given.
    settings.home = remoteDir().string();
    control::simulatePeer(settings);
    auto& core = models::platformFFI(window()).ffiBind();
    // The folders must be stored before the tab page exists, because the wait at the end of this
    // method expects the panes to come up in them.
    session_test::run(core.mainSetPeerOption(kPeer, "local_dir", localDir().string()));
    session_test::run(core.mainSetPeerOption(kPeer, "remote_dir", remoteDir().string()));
    // In the window's view, under its overlay, where its menus open.
    QWidget* view = window().view();
    // An ASSERT returns without a value and cannot stand in a method that returns a pointer, so
    // each check is an EXPECT followed by an explicit return. Callers test the result for null.
    EXPECT_NE(view, nullptr);
    if (!view) return nullptr;
    QWidget* covered = common::windowOverlay(window())->covered();
    // The layout makes the page a child of the covered widget, but TearDown deletes it explicitly,
    // which also takes it out of that parent.
    tabs = new desktop::FileManagerTabPage(window(), {{"windowId", 1}, {"id", kPeer}, {"password", "secret"}});
    if (!covered->layout()) new QVBoxLayout(covered);
    covered->layout()->setContentsMargins(0, 0, 0, 0);
    covered->layout()->addWidget(tabs);
    view->resize(1200, 700);
    view->show();
    desktop::FileManagerPage* page = tabs->page(kPeer);
    EXPECT_NE(page, nullptr);
    if (!page) return nullptr;
    session_ = page->ffi();  // the fixture's job helpers read it
    // Returning only after both listings keeps tests from acting on panes that are still empty.
    EXPECT_TRUE(test_support::pumpUntil(
        [&] {
          return pane(page, true).directory.get().path == localDir() && pane(page, false).directory.get().path == remoteDir();
        },
        5s))
        << "the panes did not list their folders";
    return page;
  }
  // The reference points into the page's session, so it must not be used after the tab has been
  // closed.
  models::FileController& pane(desktop::FileManagerPage* page, bool local) {
    return local ? *page->ffi()->fileModel->localController : *page->ffi()->fileModel->remoteController;
  }
  // This hands the call straight to the tab page as if window 7 had sent it; the number turns up
  // again in the log line "from window 7 to 1". The answer is dropped because the tests look at
  // the effects instead.
  void call(const std::string& method, const std::string& argument) {
    session_test::run([](desktop::FileManagerTabPage* p, std::string m, std::string a) -> QCoro::Task<> {
      engine::EncodableValue answer = co_await p->handleCall(m, engine::EncodableValue(a), 7);
      (void)answer;
    }(tabs, method, argument));
  }
  // The point is in the coordinates of the list's viewport, not of the list with its header, so
  // clicks have to go to the viewport. Half a row height down keeps it clear of the row's edges.
  static QPoint rowPoint(desktop::FileListView* list, int row) {
    return QPoint(10, list->rowViewportPosition(row) + desktop::FileListView::kRowHeight / 2);
  }
  // The page's dialogs stand in its own overlay.
  static QWidget* field_(desktop::FileManagerPage* page) { return page->findChild<QWidget*>("folderNameField"); }
  // Hidden labels are left out, so a text counts only while it is on show. The checks that
  // "Waiting" or "Connecting..." has gone depend on that.
  static QStringList pageTexts(desktop::FileManagerPage* page) {
    QStringList texts;
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (label->isVisible()) texts << label->text();
    }
    return texts;
  }
  // The names come in the order in which the selection holds them, so comparing with a vector
  // checks that order as well.
  static std::vector<std::string> selectedNames(models::FileController& pane) {
    std::vector<std::string> names;
    for (const models::EntryPtr& e : pane.selectedItems.items.items()) names.push_back(e->name);
    return names;
  }

  // The open popup menu's body, or null.
  QWidget* menuBody() {
    // An open menu is found through its barrier, the overlay entry that surrounds it. Barriers
    // that are hidden are passed over, so a menu that has gone out of sight counts as closed even
    // before its widgets are deleted.
    for (QWidget* entry : entries()) {
      if (entry->objectName() != "menuBarrier" || !entry->isVisible()) continue;
      if (auto body = entry->findChild<QWidget*>("menuBody")) return body;
    }
    return nullptr;
  }
  // The open menu's entries, top to bottom, by their texts ("-" for a divider).
  std::vector<std::pair<QString, QWidget*>> menuEntries() {
    std::vector<std::pair<int, std::pair<QString, QWidget*>>> found;
    QWidget* body = menuBody();
    if (!body) return {};
    // findChildren follows the widget tree, not the screen, so each entry is stored with its
    // height within the body and sorted by it afterwards. Other widgets in the body, such as plain
    // containers, match neither cast and are passed over.
    for (QWidget* item : body->findChildren<QWidget*>()) {
      const int y = item->mapTo(body, QPoint()).y();
      if (dynamic_cast<material_mod_popup_menu::PopupMenuDivider*>(item)) {
        found.push_back({y, {"-", item}});
      } else if (dynamic_cast<material_mod_popup_menu::PopupMenuItem*>(item)) {
        QStringList texts;
        // An entry may hold several labels; their texts are joined by a blank, and empty labels
        // add nothing.
        for (QLabel* label : item->findChildren<QLabel*>()) {
          if (!label->text().isEmpty()) texts << label->text();
        }
        found.push_back({y, {texts.join(" "), item}});
      }
    }
    // Only the heights are compared, so entries at the same height keep the order in which they
    // were found.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<QString, QWidget*>> shown;
    for (auto& [y, entry] : found) shown.push_back(entry);
    return shown;
  }
  QStringList menuTexts() {
    QStringList texts;
    for (const auto& [text, item] : menuEntries()) texts << text;
    return texts;
  }
  // Clicks the middle of the open menu's entry of that text.
  void choose(const QString& text) {
    for (const auto& [shown, item] : menuEntries()) {
      // The text has to match exactly. The method returns shortly after the click, when the menu
      // may still be open, so a test that needs it gone calls menuClosed next. If nothing matches,
      // the failure lists the entries that were there.
      if (shown != text) continue;
      clickInWindow(item, item->rect().center());
      test_support::pumpFor(20ms);
      return;
    }
    ADD_FAILURE() << "no menu entry " << text.toStdString() << " among " << menuTexts().join(",").toStdString();
  }
  // The menu has gone and whoever waited for it has gone on.
  bool menuClosed() {
    // The body can be out of sight before the code waiting for the choice has run, which is why
    // events are handled a little longer after the wait.
    const bool gone = test_support::pumpUntil([&] { return menuBody() == nullptr; }, 10s);
    test_support::pumpFor(20ms);
    return gone;
  }
  // A click at a point of the widget that the window delivers to whatever is shown there.
  static void clickInWindow(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // A click sent to a widget reaches it even when something lies on top. Sent to the native
    // window, it goes through Qt's own search for the widget at that point, so an overlay that
    // swallows clicks makes the test fail. The point is therefore taken from the widget to the
    // screen and from there to the window.
    QWindow* handle = widget->window()->windowHandle();
    QTest::mouseClick(handle, button, {}, handle->mapFromGlobal(widget->mapToGlobal(at)));
  }
  // Opens the More menu of the pane with a click at a point of its button.
  void openMoreMenu(desktop::FileManagerView* view, QPoint at = QPoint(6, 7)) {
    QWidget* more = view->findChild<QWidget*>("moreButton");
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller still
    // runs on with its next line.
    ASSERT_NE(more, nullptr);
    QTest::mouseClick(more, Qt::LeftButton, {}, at);
    ASSERT_TRUE(test_support::pumpUntil([&] { return menuBody() != nullptr; }, 10s)) << "the More menu did not open";
    test_support::pumpFor(20ms);
  }
  // The visible label holding the text, anywhere.
  static QLabel* shownLabel(const QString& text) {
    // All widgets of the application are searched, since a dialog need not be a child of the page.
    // A part of the text is enough for a match.
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* label = qobject_cast<QLabel*>(widget);
      if (label && label->isVisible() && label->text().contains(text)) return label;
    }
    return nullptr;
  }
  static void pressButton(const QString& text) {
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* button = qobject_cast<QPushButton*>(widget);
      if (!button || !button->isVisible()) continue;
      // A button may carry its caption itself or in a label inside it, so both are compared, and
      // the whole caption must match. The first visible match is clicked and the search ends.
      bool match = button->text() == text;
      for (QLabel* label : button->findChildren<QLabel*>()) match = match || label->text() == text;
      if (!match) continue;
      QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
      return;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
  }
  // The window's own close event, as the system's close button sends it.
  void closeWindow() { tabs->frame()->onWindowClose(); }

  // Null until open() has run. TearDown deletes it, so a test must not delete it itself.
  desktop::FileManagerTabPage* tabs = nullptr;
  std::vector<std::string> windowCalls;
  int closes = 0;
  std::vector<std::string> titles;
};

// Requests reach the tab page as JSON text. A known peer only has its tab selected, a new one gets
// a tab, and a request that makes no sense changes nothing. Secrets in the arguments are replaced
// before the line is logged.
TEST_F(FileTransferWindowTest, CallsAddTabsOnlyForNewPeersAndLogTheirArgumentsMasked) {
  open();
  UiLog log;
  call("new_file_transfer", R"({"id":"123","password":"hunter2","connToken":"tok"})");
  EXPECT_EQ(tabs->tabController()->length(), 1) << "a second request for an open peer adds no tab";
  EXPECT_TRUE(log.contains("[FileTransfer] call new_file_transfer with args"));
  EXPECT_TRUE(log.contains("***"));
  EXPECT_FALSE(log.contains("hunter2")) << "the password stays out of the log";
  EXPECT_FALSE(log.contains("\"tok\""));
  EXPECT_TRUE(log.contains("from window 7 to 1"));

  // The four requests fail in different ways: text that is no JSON, an array in place of an
  // object, an id that is a number, and no id at all. The count of tabs is checked after each, so
  // the failure names the culprit.
  for (const char* malformed : {"not json", "[1,2]", R"({"id":5})", R"({"password":"x"})"}) {
    call("new_file_transfer", malformed);
    EXPECT_EQ(tabs->tabController()->length(), 1) << malformed;
  }
  call("new_file_transfer", R"({"id":"456"})");
  EXPECT_EQ(tabs->tabController()->length(), 2);
  EXPECT_NE(tabs->page("456"), nullptr);
  // The session of a tab is registered under "ft_" and the peer's id, which is how it can be found
  // without the page.
  ASSERT_TRUE(test_support::pumpUntil([&] { return window().registry().find<models::FFI>("ft_456") != nullptr; }));
  EXPECT_EQ(tabs->tabController()->state.get().selected, 1) << "the new tab is selected";

  // Clearing the record means that the "focus" and "show" found below can only come from the
  // repeated request.
  windowCalls.clear();
  // Holding the session itself and not just its id lets the check below tell the same session from
  // a new one for the same peer.
  std::shared_ptr<models::FFI> first = tabs->page(kPeer)->ffi();
  call("new_file_transfer", R"({"id":"123"})");
  EXPECT_EQ(tabs->tabController()->length(), 2) << "no second tab for an open peer";
  EXPECT_EQ(tabs->tabController()->state.get().selected, 0) << "its tab is selected";
  EXPECT_EQ(tabs->page(kPeer)->ffi(), first) << "with its own session";
  EXPECT_NE(std::find(windowCalls.begin(), windowCalls.end(), "focus"), windowCalls.end()) << "the window comes to the front";
  EXPECT_NE(std::find(windowCalls.begin(), windowCalls.end(), "show"), windowCalls.end());
}

// open() waits only for the listings, and the connecting box may still be there at that moment, so
// its going is waited for.
TEST_F(FileTransferWindowTest, TheConnectingBoxGoesOnceThePeerHasAnswered) {
  desktop::FileManagerPage* page = open();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(test_support::pumpUntil([&] { return !pageTexts(page).contains("Connecting..."); }))
      << pageTexts(page).join(" | ").toStdString();
}

// The order matters: storing a pane's folder goes with the session it belongs to, so both folders
// must be written before session_close. The keep-awake key and the window follow after that.
TEST_F(FileTransferWindowTest, ClosingTheLastTabStoresThePanesBeforeTheSessionEndsAndClosesTheWindow) {
  // The option has to be on before the page is opened, as the key is looked for right after
  // opening.
  session_test::run(models::platformFFI(window()).ffiBind().mainSetLocalOption("keep-awake-during-outgoing-sessions", "Y"));
  desktop::FileManagerPage* page = open();
  ASSERT_NE(page, nullptr);
  // The key is copied now because the page no longer exists when its release is checked.
  const std::string key = page->wakelockKey();
  EXPECT_EQ(models::WakelockManager::enabledKeys(window()).count(key), 1u);
  ASSERT_NE(window().registry().find<models::FFI>("ft_123"), nullptr);
  control::setRecording(true);
  tabs->tabController()->closeBy(kPeer);
  ASSERT_TRUE(test_support::pumpUntil([&] {
    // Pumping events need not carry out deleteLater calls, so the wait delivers them itself;
    // otherwise the closed page could stay alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !control::callsOf("session_close").empty();
  }, 5s)) << "the session is closed";
  // Each pane's folder, then the session's end.
  std::vector<std::string> order;
  for (const auto& recorded : control::calls()) {
    // A stored folder is recognised by its option key anywhere in the recorded values, not by the
    // exact operation name. The key in the inner loop hides the wakelock key above, which is used
    // again after the loop.
    const std::string values = recorded.values().dump();
    if (recorded.operation == "session_close") order.push_back("session_close");
    if (recorded.operation.find("peer_option") == std::string::npos) continue;
    for (const char* key : {"local_dir", "remote_dir"}) {
      if (values.find(key) != std::string::npos) order.push_back(key);
    }
  }
  ASSERT_FALSE(order.empty());
  // With session_close last and both folder keys present, the two writes must have come before it.
  EXPECT_EQ(order.back(), "session_close") << "the pane folders are stored first";
  EXPECT_NE(std::find(order.begin(), order.end(), "local_dir"), order.end());
  EXPECT_NE(std::find(order.begin(), order.end(), "remote_dir"), order.end());
  EXPECT_EQ(session_test::argsOf("session_close").size(), 1u);
  // Released once the session's close is answered.
  EXPECT_TRUE(test_support::pumpUntil([&] { return models::WakelockManager::enabledKeys(window()).count(key) == 0; }))
      << "the keep-awake key is released";
  EXPECT_TRUE(test_support::pumpUntil([&] { return closes == 1; })) << "the window closes with its last tab";
  // Closing has to take the session out of the registry too, or a later request for this peer
  // could find the ended one.
  EXPECT_EQ(window().registry().find<models::FFI>("ft_123"), nullptr);
}

// The rows are put into the table directly, so paused and running stay as given until a click
// changes them. An invalid rectangle from the job list means that the card does not show that
// part.
TEST_F(FileTransferWindowTest, TheJobListShowsCardsWithTheirButtonsAndDeleteRemovesTheCardAtOnce) {
  desktop::FileManagerPage* page = open();
  ASSERT_NE(page, nullptr);
  desktop::JobListView* jobs = page->jobList();
  EXPECT_EQ(jobs->currentWidget(), jobs->emptyCard());
  EXPECT_EQ(jobs->findChild<QLabel*>("noTransfersText")->text(), "No transfers in progress");

  auto& table = page->ffi()->fileModel->jobController->jobTable;
  models::JobProgress paused{.state = models::JobState::paused, .id = 901, .jobName = "/home/a/very/long/path/report.pdf"};
  models::JobProgress running{.state = models::JobState::inProgress, .id = 902, .finishedSize = 37, .totalSize = 100,
                              .jobName = "/home/b.bin"};
  table.add(paused);
  table.add(running);
  test_support::pumpFor(20ms);
  EXPECT_EQ(jobs->currentWidget(), jobs->list());
  EXPECT_TRUE(jobs->resumeRect(0).isValid()) << "a paused job offers Resume";
  EXPECT_TRUE(jobs->deleteRect(0).isValid());
  EXPECT_FALSE(jobs->resumeRect(1).isValid()) << "a running job does not";
  EXPECT_TRUE(jobs->deleteRect(1).isValid());
  // 37 of 100 bytes give "37%".
  EXPECT_EQ(running.percentText(), "37%");
  EXPECT_FALSE(jobs->barRect(0).isValid()) << "no bar for a paused job";
  const QRect bar = jobs->barRect(1);
  ASSERT_TRUE(bar.isValid()) << "a running transfer shows its bar";
  // The fill is read from pixels: with 37 % done, a point at a tenth of the bar must have the
  // accent colour and one at nine tenths must not. On a bar 200 pixels wide these are offsets 20
  // and 180, with the fill ending at 74. One pixel below the top edge is still inside the bar.
  const QImage shot = jobs->list()->viewport()->grab().toImage();
  const QColor accent = common::MyTheme::themeOf(common::MyTheme::currentThemeMode(window())).accent;
  EXPECT_EQ(shot.pixelColor(bar.left() + bar.width() / 10, bar.top() + 1), accent) << "filled to 37 %";
  EXPECT_NE(shot.pixelColor(bar.left() + bar.width() * 9 / 10, bar.top() + 1), accent);

  QTest::mouseClick(jobs->list()->viewport(), Qt::LeftButton, {}, jobs->deleteRect(1).center());
  // No events are pumped between the click and this check, so the row must go within the click
  // itself and not on the core's answer.
  EXPECT_EQ(table.size(), 1u) << "the card goes before the core answers";
  EXPECT_EQ(table.at(0).id, 901);
  ASSERT_TRUE(test_support::pumpUntil([] { return !session_test::argsOf("session_cancel_job").empty(); }));
  // The cancel call carries the job's id as its second argument, after the session.
  EXPECT_EQ(session_test::argsOf("session_cancel_job").back()[1], 902);

  // The deleted card was the lower one, so the paused job is still row 0.
  QTest::mouseClick(jobs->list()->viewport(), Qt::LeftButton, {}, jobs->resumeRect(0).center());
  EXPECT_EQ(table.at(0).state, models::JobState::inProgress) << "Resume restarts the paused job";
}

// A file name can contain a line break, and drawn as it stands it would push text into the lines
// below. The first half compares pictures of two cards, the second half fills the list beyond its
// height.
TEST_F(FileTransferWindowTest, JobCardsKeepTheirNamesOnOneLineAndTheListScrollsToTheNewestCard) {
  desktop::FileManagerPage* page = open();
  ASSERT_NE(page, nullptr);
  desktop::JobListView* jobs = page->jobList();
  auto& table = page->ffi()->fileModel->jobController->jobTable;
  // The two names differ only in the line break and the blank. Equal pictures of the name areas
  // and of the status areas therefore prove that the break is drawn as a blank and that nothing
  // spills over.
  table.add({.state = models::JobState::paused, .id = 1, .jobName = "/a/first line\nsecond line"});
  table.add({.state = models::JobState::paused, .id = 2, .jobName = "/a/first line second line"});
  test_support::pumpFor(20ms);
  const QImage shot = jobs->list()->viewport()->grab().toImage();
  auto area = [&](const QRect& rect) { return shot.copy(rect); };
  EXPECT_EQ(area(jobs->nameRect(0)), area(jobs->nameRect(1))) << "a line break shows as a blank";
  EXPECT_EQ(area(jobs->statusRect(0)), area(jobs->statusRect(1))) << "nothing of the name runs into the status line";

  // With the two rows above this makes 42, so the newest card has index 41. The ids run from 10 to
  // 49 and do not meet 1 or 2.
  for (int i = 0; i < 40; ++i) table.add({.state = models::JobState::paused, .id = 10 + i, .jobName = "/a/f" + std::to_string(i)});
  test_support::pumpFor(20ms);
  QScrollBar* bar = jobs->list()->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum()) << "the list follows the newest card";
  EXPECT_TRUE(jobs->list()->viewport()->rect().contains(jobs->deleteRect(41)));
}

// Both panes go through the same steps, because the local listing is read here and the remote one
// comes from the peer, yet the text and its place must be the same.
TEST_F(FileTransferWindowTest, APathThatCannotBeListedShowsItsReasonUnderThePathBoxOfEitherPane) {
  desktop::FileManagerPage* page = open();
  ASSERT_NE(page, nullptr);
  for (desktop::FileManagerView* view : {page->localView(), page->remoteView()}) {
    SCOPED_TRACE(view->objectName().toStdString());
    models::FileController& pane = view->controller();
    const std::string before = pane.directory.get().path;
    EXPECT_FALSE(view->listingError()->isVisible());
    QWidget* crumbs = view->breadcrumbScroll()->viewport();
    // A click near the right end of the breadcrumb turns it into a field for typing a path. The
    // field has to have the focus before keys are sent, hence the wait.
    QTest::mouseClick(crumbs, Qt::LeftButton, {}, QPoint(crumbs->width() - 2, 5));
    ASSERT_TRUE(test_support::pumpUntil([&] { return view->locationField()->hasFocus(); }));
    // The field starts with the current path, so everything is selected first and the typed text
    // replaces it.
    QTest::keyClick(view->locationField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(view->locationField(), "/nonexistent");
    QTest::keyClick(view->locationField(), Qt::Key_Return);
    ASSERT_TRUE(test_support::pumpUntil([&] { return view->listingError()->isVisible(); }, 1500ms))
        << "the reason shows at once, not after a time-out";
    EXPECT_EQ(view->listingError()->text(), "Cannot open /nonexistent: No such file or directory");
    const QWidget* box = view->locationBox();
    // Both heights are mapped into the view, which makes them comparable although the widgets have
    // different parents. The text must begin at or below the bottom edge of the box.
    EXPECT_GE(view->listingError()->mapTo(view, QPoint()).y(), box->mapTo(view, QPoint(0, box->height())).y())
        << "under the path box";
    EXPECT_EQ(pane.directory.get().path, before) << "the pane stays";
    // Moving the focus out of the path field ends the edit in this pane before the next one takes
    // its turn.
    view->list()->setFocus();
  }
}

// The platform may be unknown while the window is being built. The header must then show no
// picture, and it must ask again later instead of keeping the empty answer.
TEST_F(FileTransferWindowTest, ThePathBoxIsARoundedCardAndThePlatformPictureComesOnceTheCoreKnowsIt) {
  // The answer is set before open(), so the first header already gets the empty platform.
  control::script("session_get_platform", kestrio::standin::Answer{""});
  desktop::FileManagerPage* page = open();
  ASSERT_NE(page, nullptr);
  desktop::FileManagerView* view = page->remoteView();
  auto* picture = view->findChild<QLabel*>("platformPicture");
  ASSERT_NE(picture, nullptr);
  test_support::pumpFor(50ms);
  EXPECT_TRUE(picture->pixmap().isNull()) << "no platform yet: the square waits";

  control::script("session_get_platform", kestrio::standin::Answer{"Linux"});
  // The refresh is what has the header built anew; changing the scripted answer alone would not
  // bring the picture.
  refreshPane(view->controller());
  EXPECT_TRUE(test_support::pumpUntil([&] { return !picture->pixmap().isNull(); }))
      << "the header asks again when it is built anew";

  // The box is drawn onto a transparent image without its window background, so a pixel it does
  // not paint stays transparent. The middle of the left side must have the card colour, while the
  // corner (0, 0) lies outside the rounding and must not.
  QImage box(view->locationBox()->size(), QImage::Format_ARGB32);
  box.fill(Qt::transparent);
  view->locationBox()->render(&box, QPoint(), QRegion(), QWidget::DrawChildren);  // the box's own painting only
  const QColor card = common::MyTheme::themeOf(common::MyTheme::currentThemeMode(window())).card;
  EXPECT_EQ(box.pixelColor(3, box.height() / 2), card) << "in the card colour";
  EXPECT_NE(box.pixelColor(0, 0), card) << "with rounded corners";
}

TEST_F(FileTransferWindowTest, AfterATypedPathTheBreadcrumbShowsTheFoldersName) {
  // The three long names make the breadcrumb wider than its area. Without that the scroll bar
  // would have no range, and reaching its end would prove nothing.
  const fs::path deep = localDir() / "a-rather-long-folder-name" / "another-rather-long-folder-name" / "the-last-one";
  fs::create_directories(deep);
  desktop::FileManagerPage* page = open();
  ASSERT_NE(page, nullptr);
  desktop::FileManagerView* view = page->localView();
  QWidget* crumbs = view->breadcrumbScroll()->viewport();
  QTest::mouseClick(crumbs, Qt::LeftButton, {}, QPoint(crumbs->width() - 2, 5));
  ASSERT_TRUE(test_support::pumpUntil([&] { return view->locationField()->hasFocus(); }));
  QTest::keyClick(view->locationField(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(view->locationField(), QString::fromStdString(deep.string()));
  QTest::keyClick(view->locationField(), Qt::Key_Return);
  ASSERT_TRUE(test_support::pumpUntil([&] { return view->controller().directory.get().path == deep.string(); }));
  test_support::pumpFor(500ms);
  view->list()->setFocus();
  // Leaving the field is what brings the breadcrumb back, so this must hold before its buttons are
  // looked at.
  ASSERT_EQ(view->locationStatus(), desktop::LocationStatus::bread);
  QPushButton* last = nullptr;
  // The loop keeps the last button. Direct children are listed in the order in which they were
  // added, so that is the one at the right end, the current folder.
  for (QPushButton* button : view->breadcrumb()->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) last = button;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->text(), "the-last-one");
  QScrollBar* bar = view->breadcrumbScroll()->horizontalScrollBar();
  // The breadcrumb slides to its end 200 ms after the switch, for 200 ms.
  EXPECT_TRUE(test_support::pumpUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum()) << "the breadcrumb ends at the current folder";
  // The button's rectangle is mapped into the visible area; contains fails if even one column of
  // it is scrolled or cut off.
  const QRect shown = QRect(last->mapTo(crumbs, QPoint()), last->size());
  EXPECT_TRUE(crumbs->rect().contains(shown)) << "the current folder's name shows whole";
}

// The dropped items lie outside both panes' folders, so finding them in the remote folder shows
// that the drop itself carried the paths.
TEST_F(FileTransferWindowTest, FilesDroppedOnTheRemotePaneUploadIntoItsFolderAndTheLocalPaneIgnoresThem) {
  write_file(root.path() / "drop" / "one.txt", "first file");
  write_file(root.path() / "drop" / "two.txt", "second");
  write_file(root.path() / "drop" / "folder" / "inner.txt", "inside");
  desktop::FileManagerPage* page = open();
  ASSERT_NE(page, nullptr);
  // Both events are sent as Qt sends them, the enter before the drop. They only point at the mime
  // data on the stack, which works because sendEvent returns after the target has handled the
  // event.
  auto dropOn = [&](QWidget* target) {
    QMimeData data;
    QList<QUrl> urls;
    for (const char* name : {"one.txt", "two.txt", "folder"}) {
      urls << QUrl::fromLocalFile(QString::fromStdString((root.path() / "drop" / name).string()));
    }
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
  };
  dropOn(page->localView());
  test_support::pumpFor(50ms);
  EXPECT_EQ(page->ffi()->fileModel->jobController->jobTable.size(), 0u) << "a drop on the local pane does nothing";

  dropOn(page->remoteView());
  ASSERT_TRUE(allJobsEnded());
  // Each dropped item becomes one job, and the folder counts as one however much it holds.
  EXPECT_EQ(page->ffi()->fileModel->jobController->jobTable.size(), 3u);
  EXPECT_EQ(read_file(remoteDir() / "one.txt"), "first file");
  EXPECT_EQ(read_file(remoteDir() / "two.txt"), "second");
  EXPECT_EQ(read_file(remoteDir() / "folder" / "inner.txt"), "inside");

  // The file was never created, so its length cannot be read: the call answers false and the table
  // keeps its three rows.
  EXPECT_FALSE(page->handleDragDone({QString::fromStdString((root.path() / "drop" / "gone.txt").string())}))
      << "a length that cannot be read abandons the drop";
  EXPECT_EQ(page->ffi()->fileModel->jobController->jobTable.size(), 3u);
}

// The test first follows the title to the selected tab, then closes the window twice: once with
// the option unset, where Cancel must undo the whole close, and once with "N", where no question
// may come.
TEST_F(FileTransferWindowTest, TheTitleNamesTheSelectedPeerAndClosingThreeTabsAsksUnlessTheOptionIsN) {
  if (!window().registry().find<models::FFI>()) models::initGlobalFFI(window());  // the confirmation's dialogs
  auto& core = models::platformFFI(window()).ffiBind();
  // The alias is stored before the tab is opened; the title below must use it in place of the id.
  session_test::run(core.mainSetPeerOption("456", "alias", "office"));
  session_test::run(core.mainSetLocalOption("enable-confirm-closing-tabs", ""));
  open();
  call("new_file_transfer", R"({"id":"456"})");
  call("new_file_transfer", R"({"id":"789"})");
  ASSERT_EQ(tabs->tabController()->length(), 3);
  desktop::TabChip* chip = tabs->frame()->strip()->chip("456");
  ASSERT_NE(chip, nullptr);
  // The press lands near the left end of the chip, away from its middle and right, so that it
  // selects the tab.
  QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(12, chip->height() / 2));
  ASSERT_TRUE(test_support::pumpUntil([&] { return !titles.empty() && titles.back() == "office - File Transfer - Norvane"; }))
      << (titles.empty() ? "no title" : titles.back());

  // Unset: on, so the close asks first.
  closeWindow();
  ASSERT_TRUE(test_support::pumpUntil([&] { return shownLabel("Disconnect all devices?") != nullptr; }, 10s))
      << "no confirmation";
  pressButton("Cancel");
  ASSERT_TRUE(test_support::pumpUntil([&] { return shownLabel("Disconnect all devices?") == nullptr; }, 10s));
  test_support::pumpFor(50ms);
  EXPECT_EQ(tabs->tabController()->length(), 3) << "a cancelled close keeps every tab";
  // Here the window goes away through "hide", so the absence of that call shows that it stayed.
  EXPECT_EQ(std::count(windowCalls.begin(), windowCalls.end(), "hide"), 0) << "and the window";

  session_test::run(core.mainSetLocalOption("enable-confirm-closing-tabs", "N"));
  utils::launchState(window()).currentWindowId = 1;  // the window hides itself through its own id
  closeWindow();
  ASSERT_TRUE(test_support::pumpUntil([&] { return tabs->tabController()->length() == 0; }, 10s)) << "with N it closes at once";
  EXPECT_EQ(shownLabel("Disconnect all devices?"), nullptr);
  EXPECT_TRUE(test_support::pumpUntil([&] { return std::count(windowCalls.begin(), windowCalls.end(), "hide") == 1; }))
      << "the window goes: " << ::testing::PrintToString(windowCalls);
  // This puts the option back to the unset value the test began with.
  session_test::run(core.mainSetLocalOption("enable-confirm-closing-tabs", ""));
}

// Asking for an audit note is a second thing that can stop a close. Cancel must leave the tab, the
// window and the session as they were, whichever button began the close.
TEST_F(FileTransferWindowTest, ACancelledAuditNoteKeepsTheWindowAndTheTabOpen) {
  open();
  // The script names the operation and not an option, so reading a local option gives "Y" while
  // this is in force. Together with the answers below it makes the close ask for a note.
  control::script("main_get_local_option", Answer{"Y"});
  control::script("session_get_audit_server_sync", Answer{"https://audit.example"});
  control::script("session_get_audit_guid", Answer{"guid-1"});
  control::script("session_get_last_audit_note", Answer{""});
  control::script("will_session_close_close_session", Answer{true});
  control::setRecording(true);
  struct Way {
    const char* what;
    std::function<void()> close;
  };
  // The two ways end in the same question. They run one after the other on the same tab, which
  // works only because the cancelled first close leaves that tab in place.
  const std::vector<Way> ways = {
      {"the window's close button", [&] { closeWindow(); }},
      {"the tab's close button",
       [&] {
         desktop::TabChip* chip = tabs->frame()->strip()->chip(kPeer);
         ASSERT_NE(chip, nullptr);
         QPointF at(chip->width() / 2.0, chip->height() / 2.0);
         // The chip shows its close button when the pointer is over it, so an enter event comes
         // first. An ASSERT inside the lambda leaves only the lambda; the wait for the question
         // then fails in its turn.
         QEnterEvent enter(at, at, chip->mapToGlobal(at));
         QApplication::sendEvent(chip, &enter);
         ASSERT_TRUE(chip->closeButtonShown());
         QTest::mouseClick(chip->closeButton(), Qt::LeftButton);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    way.close();
    ASSERT_TRUE(test_support::pumpUntil([&] { return shownLabel("Are you sure to close the connection?") != nullptr; }, 10s))
        << "the audit note is asked for";
    pressButton("Cancel");
    ASSERT_TRUE(test_support::pumpUntil([&] { return shownLabel("Are you sure to close the connection?") == nullptr; }, 10s));
    // The checks below are for things that must not happen, so a close that comes late is given
    // time to show.
    test_support::pumpFor(100ms);
    EXPECT_EQ(tabs->tabController()->length(), 1) << "the tab stays";
    EXPECT_EQ(std::count(windowCalls.begin(), windowCalls.end(), "hide"), 0) << "the window stays";
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(control::callsOf("session_close").empty()) << "the session goes on";
  }
}

// The signal of the application is emitted by hand, since the test cannot rely on the desktop to
// change the state. Going inactive must do nothing; becoming active must tell the listeners once
// and rebuild the cards once, with the jobs unchanged.
TEST_F(FileTransferWindowTest, ComingBackToTheApplicationBuildsTheJobCardsAgain) {
  desktop::FileManagerPage* page = open();
  ASSERT_NE(page, nullptr);
  auto& table = page->ffi()->fileModel->jobController->jobTable;
  table.add({.state = models::JobState::paused, .id = 5, .jobName = "/a.txt"});
  int told = 0;
  // The listener is attached after the row was added, so the count starts at 0 and leaves that
  // change out.
  engine::Subscription counting = table.listen([&] { ++told; });
  int rebuilt = 0;
  // Making the page the context ends this connection when the page is destroyed.
  QObject::connect(page->jobList()->list()->model(), &QAbstractItemModel::modelReset, page, [&] { ++rebuilt; });
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  test_support::pumpFor(10ms);
  EXPECT_EQ(told, 0) << "going away changes nothing";
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  test_support::pumpFor(10ms);
  EXPECT_EQ(told, 1) << "the job list tells its listeners";
  EXPECT_EQ(rebuilt, 1) << "the cards are built again";
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.at(0).id, 5) << "with the same jobs";
  EXPECT_EQ(page->jobList()->currentWidget(), page->jobList()->list());
  EXPECT_TRUE(page->jobList()->resumeRect(0).isValid());

  tabs->tabController()->closeBy(kPeer);
  test_support::pumpFor(20ms);
  // The closed page is really deleted here, so the signal in the next line would reach a dead
  // object if the page were still connected.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);  // the gone page no longer listens
  test_support::pumpFor(10ms);
}

// What counts as a valid name depends on the pane's style, not on the system the test runs on.
// "a:b" is refused for Windows and accepted for Unix, although both cases would write to the same
// folder.
TEST_F(FileTransferWindowTest, CreateFolderChecksTheNameInThePaneStyle) {
  desktop::FileManagerPage* page = open();
  ASSERT_NE(page, nullptr);
  models::FileController& local = pane(page, true);
  struct Case {
    bool windows;
    const char* name;
    bool made;
  };
  for (const Case& c : {Case{true, "a:b", false}, Case{false, "a:b", true}}) {
    SCOPED_TRACE(c.windows ? "windows" : "unix");
    // Only the flag in the pane's options is switched; the folder and the way it is listed stay
    // the same.
    local.options.edit().isWindows = c.windows;
    QTest::mouseClick(page->localView()->findChild<QWidget*>("createFolderButton"), Qt::LeftButton);
    ASSERT_TRUE(test_support::pumpUntil([&] { return field_(page) != nullptr; }));
    // The dialog may delete its field while closing. A QPointer turns null then, where a plain
    // pointer would dangle.
    QPointer<QLineEdit> field = field_(page)->findChild<QLineEdit*>();
    // The dialog counts as closed when its field is deleted or merely hidden. Pending deletions
    // are delivered in the wait, so neither kind of ending is missed.
    auto closed = [&] {
      return test_support::pumpUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !field || !field->isVisible();
      });
    };
    ASSERT_TRUE(test_support::pumpUntil([&] { return field->hasFocus(); })) << "the name field takes the focus";
    for (const char* button : {"Cancel", "Ok"}) {
      bool found = false;
      // Buttons are compared by their visible caption, and both must be found, so a renamed button
      // fails the test rather than skipping the icon check.
      for (QPushButton* shown : page->findChildren<QPushButton*>()) {
        if (shown->isVisible() && shown->text() == button) {
          found = true;
          EXPECT_FALSE(shown->icon().isNull()) << button << " carries its icon";
        }
      }
      EXPECT_TRUE(found) << button;
    }
    QTest::keyClicks(field, c.name);
    QTest::keyClick(field, Qt::Key_Return);
    test_support::pumpFor(50ms);
    if (c.made) {
      EXPECT_TRUE(closed()) << "the dialog closes";
      ASSERT_TRUE(test_support::pumpUntil([&] { return fs::is_directory(localDir() / c.name); }));
    } else {
      // A refused name keeps the dialog open with the reason in it and leaves the disk untouched.
      // Escape then closes it, so the next case starts with a new dialog.
      ASSERT_NE(field_(page), nullptr) << "the dialog stays";
      EXPECT_TRUE(test_support::pumpUntil([&] { return pageTexts(page).contains("Invalid folder name"); }));
      EXPECT_FALSE(fs::exists(localDir() / c.name));
      QTest::keyClick(field, Qt::Key_Escape);
      ASSERT_TRUE(closed()) << "Escape cancels";
    }
  }
  // The flag goes back to the style the pane had when it was opened.
  local.options.edit().isWindows = false;
}

// The remote pane is turned into a Windows one by its flag alone, which is enough to change the
// root's name, the menu and the separator. The local pane stays Unix and shows the difference.
TEST_F(FileTransferWindowTest, AWindowsPeerAtTheRootShowsThisPCAndItsDrivesAfterWaiting) {
  desktop::FileManagerPage* page = open();
  ASSERT_NE(page, nullptr);
  models::FileController& remote = pane(page, false);
  desktop::FileManagerView* view = page->remoteView();
  // The first item is the root itself, so it is left out; the others joined by "/" must give the
  // path without its leading slash.
  EXPECT_EQ(view->breadcrumbTexts().mid(1).join("/").toStdString(), remoteDir().relative_path().string())
      << "a Unix path: the root, then one item per component";
  remote.options.edit().isWindows = true;
  models::FileDirectory root;
  root.path = "/";
  // The listing is set directly, without asking the peer, and the breadcrumb must follow that
  // change at once.
  remote.directory.set(root);
  EXPECT_EQ(view->breadcrumbTexts(), QStringList{"This PC"});

  QTest::mouseClick(view->findChild<QWidget*>("rootMenuButton"), Qt::LeftButton);
  // This is checked right after the click with no events in between, because the text goes as soon
  // as the drives have come.
  EXPECT_TRUE(pageTexts(page).contains("Waiting")) << "the remote pane waits for the drives";
  ASSERT_TRUE(test_support::pumpUntil([&] { return menuBody() != nullptr; }, 10s)) << "the root menu did not open";
  test_support::pumpFor(20ms);
  EXPECT_FALSE(pageTexts(page).contains("Waiting")) << "the wait ends before the menu opens";
  const QStringList texts = menuTexts();
  // The smallest menu has four entries: "This PC", a divider, one drive and a closing divider. The
  // drive's name is read from the menu, so nothing depends on which drives the peer reports.
  ASSERT_GE(texts.size(), 4) << texts.join(",").toStdString();
  EXPECT_EQ(texts.front(), "This PC");
  EXPECT_EQ(texts[1], "-");
  EXPECT_EQ(texts.back(), "-");
  QWidget* box = view->findChild<QWidget*>("locationBox");
  QWidget* covered = common::windowOverlay(window())->covered();
  // The menu is placed in the covered widget's coordinates, so the box's lower left corner is
  // mapped there, one pixel further down.
  EXPECT_EQ(menuBody()->geometry().topLeft(), box->mapTo(covered, QPoint(0, box->height() + 1)))
      << "the menu opens just under the breadcrumb";
  EXPECT_EQ(menuBody()->width(), box->width()) << "as wide as the breadcrumb";
  const QString drive = texts[2];
  control::setRecording(true);
  choose(drive);
  EXPECT_TRUE(menuClosed()) << "an entry closes the menu";
  ASSERT_TRUE(test_support::pumpUntil([&] {
    for (const nlohmann::json& args : session_test::argsOf("session_read_remote_dir")) {
      // The path is the second argument. For a menu entry "C:" it has to be "C:" with one
      // backslash, the root of that drive.
      if (args[1] == drive.toStdString() + "\\") return true;
    }
    return false;
  })) << "choosing a drive opens it with a backslash";
  remote.options.edit().isWindows = false;

  // A Unix side: "/" alone, and no wait.
  QTest::mouseClick(page->localView()->findChild<QWidget*>("rootMenuButton"), Qt::LeftButton);
  ASSERT_TRUE(test_support::pumpUntil([&] { return menuBody() != nullptr; }, 10s));
  EXPECT_EQ(menuTexts(), (QStringList{"/", "-"}));
  choose("/");
  ASSERT_TRUE(test_support::pumpUntil([&] { return pane(page, true).directory.get().path == "/"; })) << "/ opens the root";
}

// The menu is opened anew for each step, and each time it must reflect the state the previous
// choice left. The Send and Delete buttons show whether the selection is one that can be acted on.
TEST_F(FileTransferWindowTest, TheMoreMenuOpensWherePressedAndSelectsShowsHiddenFilesOrUnselects) {
  write_file(localDir() / ".hidden", "h");
  write_file(localDir() / "seen.txt", "s");
  desktop::FileManagerPage* page = open();
  ASSERT_NE(page, nullptr);
  models::FileController& local = pane(page, true);
  desktop::FileManagerView* view = page->localView();
  QWidget* deleteButton = view->findChild<QWidget*>("deleteButton");
  QWidget* send = view->findChild<QWidget*>("sendButton");
  auto names = [&] {
    std::set<std::string> shown;
    for (const models::EntryPtr& e : local.directory.get().entries) shown.insert(e->name);
    return shown;
  };
  // ".hidden" exists on disk but must be missing from the first listing; otherwise the switch
  // further down would prove nothing.
  ASSERT_EQ(names(), (std::set<std::string>{"seen.txt"}));

  QWidget* more = view->findChild<QWidget*>("moreButton");
  openMoreMenu(view, QPoint(9, 11));
  EXPECT_EQ(menuTexts(), (QStringList{"Show Hidden Files", "Select All", "Unselect All"}));
  QWidget* covered = common::windowOverlay(window())->covered();
  // The same point is mapped from the button into the covered widget, where the menu is placed.
  EXPECT_EQ(menuBody()->geometry().topLeft(), more->mapTo(covered, QPoint(9, 11))) << "it opens where the pointer went down";
  auto* hiddenBox = menuBody()->findChild<QCheckBox*>();
  ASSERT_NE(hiddenBox, nullptr);
  EXPECT_FALSE(hiddenBox->isChecked()) << "the switch shows the pane's choice";
  choose("Show Hidden Files");
  EXPECT_TRUE(menuClosed());
  // Showing hidden files needs a new listing, so the name is waited for.
  ASSERT_TRUE(test_support::pumpUntil([&] { return names().count(".hidden") == 1; })) << "hidden files are listed";
  openMoreMenu(view);
  EXPECT_TRUE(menuBody()->findChild<QCheckBox*>()->isChecked());

  choose("Select All");
  EXPECT_TRUE(menuClosed());
  // The count is compared with the listing, which now has the hidden file in it, so hidden entries
  // on show are selected too.
  EXPECT_EQ(local.selectedItems.items.size(), local.directory.get().entries.size());
  EXPECT_TRUE(deleteButton->isEnabled());
  EXPECT_TRUE(send->isEnabled());
  openMoreMenu(view);
  choose("Unselect All");
  EXPECT_TRUE(local.selectedItems.items.items().empty());
  EXPECT_FALSE(deleteButton->isEnabled());
  EXPECT_FALSE(send->isEnabled());

  // Only drives selected: no valid selection.
  models::FileController& remote = pane(page, false);
  remote.options.edit().isWindows = true;
  models::FileDirectory drives;
  drives.path = "/";
  // Entries of type 3 are drives here. Both can be selected, but they are nothing to send or
  // delete, so the count is 2 while the two buttons stay disabled.
  drives.entries = {std::make_shared<models::Entry>(models::Entry{.entryType = 3, .name = "C:", .path = "C:"}),
                    std::make_shared<models::Entry>(models::Entry{.entryType = 3, .name = "D:", .path = "D:"})};
  remote.directory.set(drives);
  openMoreMenu(page->remoteView());
  choose("Select All");
  EXPECT_EQ(remote.selectedItems.items.size(), 2u) << "drives included";
  EXPECT_FALSE(page->remoteView()->findChild<QWidget*>("deleteButton")->isEnabled());
  EXPECT_FALSE(page->remoteView()->findChild<QWidget*>("receiveButton")->isEnabled());
  // The selection and the style are put back, so the pane is not left with drives selected that no
  // peer listed.
  remote.selectedItems.clear();
  remote.options.edit().isWindows = false;
}

// Ten files "f0".."f9" (f3 named "rep.txt", f6 "Report.doc", f8 "rx") in the local pane.
class FileListTest : public FileTransferWindowTest {
 protected:
  // Each file holds 100 bytes per letter of its name, so "rep.txt" with its 7 letters has 700,
  // which other tests count on. Adding or renaming files shifts the rows that tests address by
  // number and the matches for "r". The refresh is awaited before the list is used.
  desktop::FileManagerPage* openWithFiles(PeerSettings settings = {}) {
    for (const char* name : {"a0", "b1", "c2", "rep.txt", "d4", "e5", "Report.doc", "g7", "rx", "z9"}) {
      write_file(localDir() / name, std::string(std::strlen(name) * 100, 'x'));
    }
    fs::create_directories(localDir() / "sub");
    desktop::FileManagerPage* page = open(settings);
    if (!page) return nullptr;
    list = page->localView()->list();
    session_test::run([](models::FileController& p) -> QCoro::Task<> { co_await p.refresh(); }(pane(page, true)));
    return page;
  }
  // The click goes directly to the viewport, where an item view receives its mouse events, past
  // anything lying over it.
  void clickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rowPoint(list, row));
  }
  // The local pane's list, null until openWithFiles has run. It belongs to the page and goes with
  // it.
  desktop::FileListView* list = nullptr;
};

// Whether two clicks make a double click depends on the time between them and on the row, so the
// test drives the clock itself. The cases cover control and shift; the part after them covers the
// interval.
TEST_F(FileListTest, ClicksSelectByTheRulesOfControlShiftAndTheDoubleClickInterval) {
  desktop::FileManagerPage* page = openWithFiles();
  ASSERT_NE(page, nullptr);
  models::FileController& local = pane(page, true);
  // Time stands still until advance is called, so a slow machine cannot turn a double click into
  // two single ones.
  engine::ManualClock clock;
  // Rows are turned into names through the list, because the sort order decides which file stands
  // where.
  auto name = [&](int row) { return list->entryAt(row)->name; };
  const int interval = models::platformFFI(window()).ffiBind().getDoubleClickTime();
  struct Case {
    const char* what;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> clicks;
    std::vector<int> selected;
  };
  // Shift fills the span from the selected rows to the clicked one. With 2 and 5 selected, 8 gives
  // 2 to 8 and 1 gives 1 to 5: the selection grows towards the click and closes its own gap.
  const std::vector<Case> cases = {
      {"shift after 2 and 5 on 8", {{2, Qt::ControlModifier}, {5, Qt::ControlModifier}, {8, Qt::ShiftModifier}}, {2, 3, 4, 5, 6, 7, 8}},
      {"shift after 2 and 5 on 1", {{2, Qt::ControlModifier}, {5, Qt::ControlModifier}, {1, Qt::ShiftModifier}}, {1, 2, 3, 4, 5}},
      {"control on a selected row", {{2, Qt::ControlModifier}, {5, Qt::ControlModifier}, {2, Qt::ControlModifier}}, {5}},
      {"a plain click selects one", {{2, Qt::ControlModifier}, {4, {}}}, {4}},
  };
  for (const Case& c : cases) {
    local.selectedItems.clear();
    for (const auto& [row, modifiers] : c.clicks) {
      // Waiting 10 ms more than the interval before each click keeps it from pairing with the one
      // before, also across the cases.
      clock.advance(std::chrono::milliseconds(interval + 10));
      clickRow(row, modifiers);
    }
    std::vector<std::string> expected;
    for (int row : c.selected) expected.push_back(name(row));
    EXPECT_EQ(selectedNames(local), expected) << c.what;
  }

  clock.advance(std::chrono::milliseconds(interval + 10));
  clickRow(2);
  // Half the interval is short enough for a double click, but the rows differ, so the second click
  // only moves the selection.
  clock.advance(std::chrono::milliseconds(interval / 2));
  clickRow(3);
  EXPECT_EQ(selectedNames(local), std::vector<std::string>{name(3)}) << "two entries within the interval: the second";

  // The folder is looked up by name; -1 stays if it is not listed, and the ASSERT stops the test
  // before that is used as a row.
  int subRow = -1;
  for (int row = 0; row < list->shownRowCount(); ++row) {
    if (list->entryAt(row)->name == "sub") subRow = row;
  }
  ASSERT_GE(subRow, 0);
  clock.advance(std::chrono::milliseconds(interval + 10));
  clickRow(subRow);
  clock.advance(std::chrono::milliseconds(interval + 10));
  clickRow(subRow);
  EXPECT_EQ(local.directory.get().path, localDir().string()) << "outside the interval it is no double click";
  clock.advance(std::chrono::milliseconds(interval / 2));
  // This click pairs with the one before it, on the same row and half an interval earlier, and so
  // opens the folder.
  clickRow(subRow);
  ASSERT_TRUE(test_support::pumpUntil([&] { return local.directory.get().path == (localDir() / "sub").string(); }))
      << "a double click opens the folder";
  EXPECT_TRUE(local.selectedItems.items.items().empty());
}

// The page's own overlay lets the window's clicks through to the panes while it shows no dialog.
TEST_F(FileListTest, TheWindowDeliversClicksToTheRowsAndTheToolButtons) {
  desktop::FileManagerPage* page = openWithFiles();
  ASSERT_NE(page, nullptr);
  models::FileController& local = pane(page, true);
  clickInWindow(list->viewport(), rowPoint(list, 2));
  EXPECT_EQ(selectedNames(local), std::vector<std::string>{list->entryAt(2)->name});
  QWidget* send = page->localView()->findChild<QWidget*>("sendButton");
  clickInWindow(send, send->rect().center());
  EXPECT_EQ(page->ffi()->fileModel->jobController->jobTable.size(), 1u) << "Send took the click";
  // Sending empties the selection, a second sign that the button's own action ran.
  EXPECT_TRUE(local.selectedItems.items.items().empty());
}

// Letters typed in quick succession form one word to look for, while one letter repeated steps
// through the names that begin with it and starts over after the last.
TEST_F(FileListTest, TypingJumpsToNamesAndWrapsRound) {
  desktop::FileManagerPage* page = openWithFiles();
  ASSERT_NE(page, nullptr);
  models::FileController& local = pane(page, true);
  // The keys go to the list's parent, which is the widget that handles the typing.
  QWidget* typing = list->parentWidget();
  engine::ManualClock clock;
  UiLog log;
  QTest::keyClicks(typing, "rep");
  EXPECT_EQ(selectedNames(local), std::vector<std::string>{"rep.txt"});
  EXPECT_TRUE(log.contains("searching for rep"));
  EXPECT_TRUE(log.contains("focused on rep.txt"));

  // The pause ends the word "rep", so the next "r" begins a new search instead of making it
  // "repr".
  clock.advance(std::chrono::milliseconds(1600));
  QTest::keyClick(typing, 'r');
  const std::string first = selectedNames(local).at(0);
  QTest::keyClick(typing, 'r');
  const std::string second = selectedNames(local).at(0);
  EXPECT_NE(first, second) << "the same letter again moves to the next match";
  EXPECT_TRUE(log.contains("searching next for r"));
  // Three names begin with r in either case: rep.txt, Report.doc and rx. Two presses are done, so
  // at most four more must run past the last of them; the loop stops as soon as the log shows the
  // restart.
  for (int i = 0; i < 4 && !log.contains("restart search from head"); ++i) QTest::keyClick(typing, 'r');
  EXPECT_TRUE(log.contains("restart search from head"));
  EXPECT_EQ(QString::fromStdString(selectedNames(local).at(0)).toLower().at(0), 'r');
}

TEST_F(FileListTest, HeadersSortAndColumnsFollowTheWindowWidth) {
  desktop::FileManagerPage* page = openWithFiles();
  ASSERT_NE(page, nullptr);
  models::FileController& local = pane(page, true);
  QHeaderView* header = list->horizontalHeader();
  auto clickHeader = [&](int section) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
  };
  // The list starts out sorted by name in ascending order, so the first click on that heading
  // already reverses it.
  clickHeader(0);
  EXPECT_EQ(local.sortBy.get(), models::SortBy::name);
  EXPECT_FALSE(local.sortAscending) << "Name again sorts descending";
  clickHeader(2);
  EXPECT_EQ(local.sortBy.get(), models::SortBy::size);
  EXPECT_TRUE(local.sortAscending) << "a new column starts ascending";

  const auto before = list->columnWidths();
  const double minimum = list->minimumColumnWidth();
  // Half the window's width halves all three columns and the minimum with them, so the user's
  // proportions survive a resize. The tolerance covers rounding, as the widths are fractions.
  list->fitToWindowWidth(list->window()->width() / 2.0);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(list->columnWidths()[i], before[i] / 2, 0.01) << i;
  EXPECT_NEAR(list->minimumColumnWidth(), minimum / 2, 0.01);
  const auto halved = list->columnWidths();
  // The drag would take the whole width from the first column and leave it at 0. The widths must
  // then be exactly as before, in the neighbouring column too.
  list->dragDivider(0, -halved[0]);
  EXPECT_EQ(list->columnWidths(), halved) << "no column goes below the minimum";
}

TEST_F(FileListTest, AtTheDefaultWindowSizeADateAndEveryHeadingFitTheirColumns) {
  desktop::FileManagerPage* page = openWithFiles();
  ASSERT_NE(page, nullptr);
  window().view()->resize(1280, 720);
  test_support::pumpFor(50ms);
  // This is the space an item view leaves beside a text: the style's focus margin and one pixel.
  // It counts on both sides, hence twice in the sums below.
  const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
  const QString date = list->model()->index(0, 1).data().toString();
  EXPECT_GE(list->columnWidth(1), list->fontMetrics().horizontalAdvance(date) + 2 * margin) << "the date is not cut";
  QHeaderView* header = list->horizontalHeader();
  for (int column : {0, 1, 2}) {
    // Headings are measured in the header's own font, which may differ from that of the rows.
    const QString title = list->model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_GE(header->sectionSize(column), header->fontMetrics().horizontalAdvance(title) + 2 * margin) << title.toStdString();
  }
}

// The peer's version governs renaming in both panes, the local one included. The rest checks the
// texts the list's model gives for files, folders and drives.
TEST_F(FileListTest, RowsShowTheirTextsAndRenameNeedsAPeerOfOneThreeOrLater) {
  desktop::FileManagerPage* page = openWithFiles({.version = "1.2.9"});
  ASSERT_NE(page, nullptr);
  models::FileController& local = pane(page, true);
  for (int row = 0; row < list->shownRowCount(); ++row) {
    models::EntryPtr entry = list->entryAt(row);
    const QModelIndex index = list->model()->index(row, 0);
    const QString modified = list->model()->index(row, 1).data().toString();
    const QString size = list->model()->index(row, 2).data().toString();
    EXPECT_EQ(index.data().toString().toStdString(), entry->name);
    EXPECT_TRUE(modified.endsWith("   ")) << entry->name;
    // The date and time take 10 + 1 + 8 = 19 characters, and the blanks make 22.
    EXPECT_EQ(modified.size(), 22) << "yyyy-MM-dd HH:mm:ss and three blanks";
    if (entry->isDirectory()) EXPECT_EQ(size, "") << "a folder has no size";
    // Seven letters at 100 bytes each make 700 bytes, which is still below the step to the next
    // unit.
    if (entry->name == "rep.txt") EXPECT_EQ(size.toStdString(), "700.00 B");
  }
  for (bool isLocal : {true, false}) {
    desktop::FileListView* pane = isLocal ? list : page->remoteView()->list();
    QTest::mouseClick(pane->viewport(), Qt::RightButton, {}, rowPoint(pane, 0));
    // A menu would need a moment to open, so events are handled before its absence is checked.
    test_support::pumpFor(20ms);
    EXPECT_EQ(menuBody(), nullptr) << "no Rename for a 1.2.9 peer, " << (isLocal ? "local" : "remote");
  }

  // A drive row: a blank for its time, no size.
  models::FileController& remote = pane(page, false);
  models::FileDirectory drives;
  drives.path = "/";
  drives.entries = {std::make_shared<models::Entry>(models::Entry{.entryType = 3, .name = "C:", .path = "C:"})};
  remote.directory.set(drives);
  QAbstractItemModel* remoteRows = page->remoteView()->list()->model();
  ASSERT_EQ(remoteRows->rowCount(), 1);
  EXPECT_EQ(remoteRows->index(0, 0).data().toString(), "C:");
  // The time cell holds one blank rather than nothing, unlike the size cell, which is empty.
  EXPECT_EQ(remoteRows->index(0, 1).data().toString(), " ");
  EXPECT_EQ(remoteRows->index(0, 2).data().toString(), "");

  control::setRecording(true);
  // With nothing selected, pressing either button must have no effect at all: no job, no call to
  // the core, no question and no file gone.
  local.selectedItems.clear();
  for (const char* button : {"sendButton", "deleteButton"}) {
    QTest::mouseClick(page->localView()->findChild<QWidget*>(button), Qt::LeftButton);
  }
  test_support::pumpFor(50ms);
  EXPECT_EQ(page->ffi()->fileModel->jobController->jobTable.size(), 0u) << "Send with nothing selected does nothing";
  EXPECT_TRUE(session_test::argsOf("session_remove_file").empty()) << "nor does Delete";
  EXPECT_EQ(page->findChild<QWidget*>("removeQuestion"), nullptr) << "no question either";
  EXPECT_EQ(fs::file_size(localDir() / "rep.txt"), 700u);
}

// The same menu is opened twice, once to be dismissed and once to choose its entry. Either way the
// row's mark must end with the menu.
TEST_F(FileListTest, TheRenameMenuOpensWherePressedAndMarksItsRowWhileOpen) {
  desktop::FileManagerPage* page = openWithFiles();
  ASSERT_NE(page, nullptr);
  const int row = 3;
  models::EntryPtr entry = list->entryAt(row);
  // The mark is read from a picture of the list: the pixel on the row's top edge, halfway across
  // and so clear of the text, has the accent colour only while the border is drawn.
  auto borderShown = [&] {
    const QImage shot = list->viewport()->grab().toImage();
    return shot.pixelColor(shot.width() / 2, list->rowViewportPosition(row)) == QColor::fromRgba(desktop::FileListView::kAccent);
  };
  EXPECT_FALSE(borderShown());
  const QPoint at = rowPoint(list, row) + QPoint(20, 3);
  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
  ASSERT_TRUE(test_support::pumpUntil([&] { return menuBody() != nullptr; }, 10s)) << "the context menu did not open";
  EXPECT_EQ(menuTexts(), QStringList{"Rename"});
  QWidget* covered = common::windowOverlay(window())->covered();
  EXPECT_EQ(menuBody()->geometry().topLeft(), list->viewport()->mapTo(covered, at));
  // The list remembers the entry rather than the row number, so the mark is compared by the entry
  // itself.
  EXPECT_EQ(list->menuEntry(), entry);
  EXPECT_TRUE(borderShown()) << "the row is marked while its menu is open";
  EXPECT_TRUE(selectedNames(pane(page, true)).empty()) << "a secondary click selects nothing";

  QWidget* barrier = menuBody()->parentWidget();
  // The far lower right corner of the barrier is outside the menu, which opened near the pressed
  // row.
  clickInWindow(barrier, QPoint(barrier->width() - 3, barrier->height() - 3));
  ASSERT_TRUE(menuClosed()) << "a press outside closes it";
  EXPECT_EQ(list->menuEntry(), nullptr);
  EXPECT_FALSE(borderShown()) << "the mark goes with the menu";

  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
  ASSERT_TRUE(test_support::pumpUntil([&] { return menuBody() != nullptr; }, 10s));
  choose("Rename");
  EXPECT_TRUE(menuClosed());
  EXPECT_EQ(list->menuEntry(), nullptr);
  ASSERT_TRUE(test_support::pumpUntil([&] { return page->findChild<QWidget*>("renameDialog") != nullptr; }, 10s))
      << "Rename asks for the new name";
}

// Texts may be cut to fit their cell or card, so the tooltip has to give them whole. The clock is
// driven by hand to pin the delay to between 499 and 501 ms.
TEST_F(FileListTest, CellsAndJobCardsShowTheirWholeTextsAfterHalfASecond) {
  desktop::FileManagerPage* page = openWithFiles();
  ASSERT_NE(page, nullptr);
  engine::ManualClock clock;
  // The pointer moves in through the window, as the system moves it.
  auto moveTo = [](QWidget* area, QPoint at) {
    QWindow* handle = area->window()->windowHandle();
    QTest::mouseMove(handle, handle->mapFromGlobal(area->mapToGlobal(at)));
  };
  // Rests the pointer there: the tooltip shown after 499 ms, then after 501 ms.
  auto tipAfter = [&](QWidget* area, QPoint at) -> std::pair<QString, QString> {
    moveTo(area, at);
    // The few real milliseconds let the move event arrive and start the delay before the clock is
    // moved on.
    test_support::pumpFor(5ms);
    clock.advance(499ms);
    const QString early = QToolTip::isVisible() ? QToolTip::text() : QString();
    clock.advance(2ms);
    test_support::pumpFor(5ms);
    return {early, QToolTip::isVisible() ? QToolTip::text() : QString()};
  };
  const int row = 3;
  for (int column : {0, 1, 2}) {
    const QModelIndex cell = list->model()->index(row, column);
    auto [early, tip] = tipAfter(list->viewport(), list->visualRect(cell).center());
    // The early text is only required to differ, not to be empty, because the tooltip of the
    // previous cell may still be showing at that moment.
    EXPECT_NE(early, cell.data().toString()) << "column " << column << ": not before 500 ms";
    EXPECT_EQ(tip, cell.data().toString()) << "column " << column;
  }
  QWidget* home = page->localView()->findChild<QWidget*>("homeButton");
  // The pointer has to leave the list altogether; moving on to another cell would only bring up
  // the next tooltip.
  moveTo(home, home->rect().center());
  test_support::pumpFor(5ms);
  EXPECT_TRUE(test_support::pumpUntil([] { return !QToolTip::isVisible(); }, 10s)) << "leaving the list hides it";

  desktop::JobListView* jobs = page->jobList();
  // The name is long on purpose: the card may cut it, and the tooltip must still give every
  // character.
  const std::string name = (localDir() / "a" / "rather" / "long" / "folder" / "path" / "with" / "a" / "report.pdf").string();
  page->ffi()->fileModel->jobController->jobTable.add(
      {.state = models::JobState::paused, .id = 77, .fileCount = 3, .jobName = name});
  test_support::pumpFor(20ms);
  models::JobProgress job = page->ffi()->fileModel->jobController->jobTable.at(0);
  const std::vector<std::pair<QRect, std::string>> parts = {
      {jobs->nameRect(0), name}, {jobs->statusRect(0), job.getStatus(window())}};
  for (const auto& [area, text] : parts) {
    auto [early, tip] = tipAfter(jobs->list()->viewport(), area.center());
    EXPECT_NE(early.toStdString(), text) << "not before 500 ms";
    EXPECT_EQ(tip.toStdString(), text) << "the whole text, however it is cut";
  }
  EXPECT_EQ(tipAfter(jobs->list()->viewport(), jobs->resumeRect(0).center()).second, "Resume");
  EXPECT_EQ(tipAfter(jobs->list()->viewport(), jobs->deleteRect(0).center()).second, "Delete");
  page->ffi()->fileModel->jobController->jobTable.add(
      {.state = models::JobState::error, .id = 78, .fileCount = 1, .jobName = name, .err = "Permission denied"});
  test_support::pumpFor(20ms);
  // The job has one file and none finished, hence 0/1; the reason follows after the colon.
  EXPECT_EQ(tipAfter(jobs->list()->viewport(), jobs->statusRect(1).center()).second.toStdString(),
            "Error, 0/1 files: Permission denied")
      << "a failed job's status line tells why";
  // Tooltips belong to the whole application, so the last one is taken down before the test ends.
  QToolTip::hideText();
}

// One field serves two purposes: opened by the search button it filters the list, opened from the
// breadcrumb it takes a path. The status tells which of them is active.
TEST_F(FileListTest, TheLocationBoxSearchesAndTakesAPath) {
  desktop::FileManagerPage* page = openWithFiles();
  ASSERT_NE(page, nullptr);
  desktop::FileManagerView* view = page->localView();
  models::FileController& local = pane(page, true);
  const int all = list->shownRowCount();
  QTest::mouseClick(view->findChild<QWidget*>("searchButton"), Qt::LeftButton);
  EXPECT_EQ(view->locationStatus(), desktop::LocationStatus::fileSearchBar);
  ASSERT_TRUE(test_support::pumpUntil([&] { return view->locationField()->hasFocus(); }));
  QTest::keyClicks(view->locationField(), "rep");
  // "Report.doc" has a capital R and is filtered out, so one row is left of the two that a search
  // ignoring case would find.
  ASSERT_EQ(list->shownRowCount(), 1) << "only names holding rep (case-sensitive)";
  EXPECT_EQ(list->entryAt(0)->name, "rep.txt");
  // While a search is open the same button clears it, and the full count of rows must come back.
  QTest::mouseClick(view->findChild<QWidget*>("searchButton"), Qt::LeftButton);
  EXPECT_EQ(view->locationStatus(), desktop::LocationStatus::bread) << "Clear returns to the breadcrumb";
  EXPECT_EQ(list->shownRowCount(), all);

  QWidget* crumbs = view->breadcrumb();
  // The click goes to the widget around the breadcrumb, near its right edge, where it starts the
  // editing of the path.
  QTest::mouseClick(crumbs->parentWidget(), Qt::LeftButton, {}, QPoint(crumbs->parentWidget()->width() - 2, 5));
  EXPECT_EQ(view->locationStatus(), desktop::LocationStatus::pathLocation);
  EXPECT_EQ(view->locationField()->text().toStdString(), localDir().string());
  ASSERT_TRUE(test_support::pumpUntil([&] { return view->locationField()->hasFocus(); }));
  // Nothing is selected first, so the text is added to the path already in the field and gives the
  // folder "sub" below it.
  QTest::keyClicks(view->locationField(), "/sub");
  QTest::keyClick(view->locationField(), Qt::Key_Return);
  ASSERT_TRUE(test_support::pumpUntil([&] { return local.directory.get().path == (localDir() / "sub").string(); }))
      << "Enter opens the typed path";
  list->setFocus();
  EXPECT_EQ(view->locationStatus(), desktop::LocationStatus::bread) << "leaving the field ends the edit";
}

}  // namespace
}  // namespace file_transfer_test
