// The file-transfer window on the simulated peer: its tabs and calls, the page's panes, job cards and
// drops, and the pane list's clicks, sorting, column widths and typing.
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "desktop/pages/file_list_view.h"
#include "desktop/pages/file_manager_page.h"
#include "desktop/pages/file_manager_tab_page.h"
#include "desktop/pages/file_manager_view.h"
#include "desktop/pages/job_list_view.h"
#include "desktop/widgets/tabbar_widget.h"
#include "engine/engine.h"
#include "engine/manual_clock.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "file_transfer_fixture.h"
#include "models/platform_model.h"
#include "models/wakelock_manager.h"
#include "utils/inter_window.h"

namespace file_transfer_test {
namespace {

constexpr const char* kPeer = "123";

class FileTransferWindowTest : public FileTransferTest {
 protected:
  void SetUp() override {
    FileTransferTest::SetUp();
    engine::MethodChannel(window().messenger().host(), engine::channels::kMultiWindow)
        .setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
          if (call.method == "close") ++closes;
          if (call.method == "setTitle") titles.push_back(utils::fromArgument(call.arguments).value("title", ""));
          result.success(engine::EncodableValue());
        });
    if (QWidget* view = window().view()) view->show();
  }
  void TearDown() override {
    delete tabs;
    test_support::pumpFor(50ms);
    FileTransferTest::TearDown();
  }
  // Opens the window for the peer and waits until both panes list their folders.
  desktop::FileManagerPage* open(PeerSettings settings = {}) {
    settings.home = remoteDir().string();
    control::simulatePeer(settings);
    auto& core = models::platformFFI(window()).ffiBind();
    session_test::run(core.mainSetPeerOption(kPeer, "local_dir", localDir().string()));
    session_test::run(core.mainSetPeerOption(kPeer, "remote_dir", remoteDir().string()));
    tabs = new desktop::FileManagerTabPage(window(), {{"windowId", 1}, {"id", kPeer}, {"password", "secret"}});
    tabs->resize(1200, 700);
    tabs->show();
    desktop::FileManagerPage* page = tabs->page(kPeer);
    EXPECT_NE(page, nullptr);
    if (!page) return nullptr;
    session_ = page->ffi();  // the fixture's job helpers read it
    EXPECT_TRUE(test_support::pumpUntil(
        [&] {
          return pane(page, true).directory.get().path == localDir() && pane(page, false).directory.get().path == remoteDir();
        },
        5s))
        << "the panes did not list their folders";
    return page;
  }
  models::FileController& pane(desktop::FileManagerPage* page, bool local) {
    return local ? *page->ffi()->fileModel->localController : *page->ffi()->fileModel->remoteController;
  }
  void call(const std::string& method, const std::string& argument) {
    session_test::run([](desktop::FileManagerTabPage* p, std::string m, std::string a) -> QCoro::Task<> {
      engine::EncodableValue answer = co_await p->handleCall(m, engine::EncodableValue(a), 7);
      (void)answer;
    }(tabs, method, argument));
  }
  static QPoint rowPoint(desktop::FileListView* list, int row) {
    return QPoint(10, list->rowViewportPosition(row) + desktop::FileListView::kRowHeight / 2);
  }
  // The page's dialogs stand in its own overlay.
  static QWidget* field_(desktop::FileManagerPage* page) { return page->findChild<QWidget*>("folderNameField"); }
  static QStringList pageTexts(desktop::FileManagerPage* page) {
    QStringList texts;
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (label->isVisible()) texts << label->text();
    }
    return texts;
  }
  static std::vector<std::string> selectedNames(models::FileController& pane) {
    std::vector<std::string> names;
    for (const models::EntryPtr& e : pane.selectedItems.items.items()) names.push_back(e->name);
    return names;
  }

  desktop::FileManagerTabPage* tabs = nullptr;
  int closes = 0;
  std::vector<std::string> titles;
};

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

  for (const char* malformed : {"not json", "[1,2]", R"({"id":5})", R"({"password":"x"})"}) {
    call("new_file_transfer", malformed);
    EXPECT_EQ(tabs->tabController()->length(), 1) << malformed;
  }
  call("new_file_transfer", R"({"id":"456"})");
  EXPECT_EQ(tabs->tabController()->length(), 2);
  EXPECT_NE(tabs->page("456"), nullptr);
  ASSERT_TRUE(test_support::pumpUntil([&] { return window().registry().find<models::FFI>("ft_456") != nullptr; }));
}

TEST_F(FileTransferWindowTest, TheConnectingBoxGoesOnceThePeerHasAnswered) {
  desktop::FileManagerPage* page = open();
  ASSERT_NE(page, nullptr);
  test_support::pumpFor(300ms);
  EXPECT_FALSE(pageTexts(page).contains("Connecting...")) << pageTexts(page).join(" | ").toStdString();
}

TEST_F(FileTransferWindowTest, ClosingTheLastTabStoresThePanesBeforeTheSessionEndsAndClosesTheWindow) {
  session_test::run(models::platformFFI(window()).ffiBind().mainSetLocalOption("keep-awake-during-outgoing-sessions", "Y"));
  desktop::FileManagerPage* page = open();
  ASSERT_NE(page, nullptr);
  const std::string key = page->wakelockKey();
  EXPECT_EQ(models::WakelockManager::enabledKeys(window()).count(key), 1u);
  ASSERT_NE(window().registry().find<models::FFI>("ft_123"), nullptr);
  control::setRecording(true);
  tabs->tabController()->closeBy(kPeer);
  ASSERT_TRUE(test_support::pumpUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !control::callsOf("session_close").empty();
  }, 5s)) << "the session is closed";
  std::vector<std::string> order;
  for (const auto& recorded : control::calls()) {
    if (recorded.operation == "session_close" ||
        (recorded.operation.find("peer_option") != std::string::npos && recorded.values().dump().find("local_dir") != std::string::npos)) {
      order.push_back(recorded.operation);
    }
  }
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order.back(), "session_close") << "the pane folders are stored first";
  EXPECT_EQ(session_test::argsOf("session_close").size(), 1u);
  // Released once the session's close is answered.
  EXPECT_TRUE(test_support::pumpUntil([&] { return models::WakelockManager::enabledKeys(window()).count(key) == 0; }))
      << "the keep-awake key is released";
  EXPECT_TRUE(test_support::pumpUntil([&] { return closes == 1; })) << "the window closes with its last tab";
  EXPECT_EQ(window().registry().find<models::FFI>("ft_123"), nullptr);
}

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
  EXPECT_EQ(running.percentText(), "37%");

  QTest::mouseClick(jobs->list()->viewport(), Qt::LeftButton, {}, jobs->deleteRect(1).center());
  EXPECT_EQ(table.size(), 1u) << "the card goes before the core answers";
  EXPECT_EQ(table.at(0).id, 901);
  ASSERT_TRUE(test_support::pumpUntil([] { return !session_test::argsOf("session_cancel_job").empty(); }));
  EXPECT_EQ(session_test::argsOf("session_cancel_job").back()[1], 902);

  QTest::mouseClick(jobs->list()->viewport(), Qt::LeftButton, {}, jobs->resumeRect(0).center());
  EXPECT_EQ(table.at(0).state, models::JobState::inProgress) << "Resume restarts the paused job";
}

TEST_F(FileTransferWindowTest, FilesDroppedOnTheRemotePaneUploadIntoItsFolderAndTheLocalPaneIgnoresThem) {
  write(root.path() / "drop" / "one.txt", "first file");
  write(root.path() / "drop" / "two.txt", "second");
  write(root.path() / "drop" / "folder" / "inner.txt", "inside");
  desktop::FileManagerPage* page = open();
  ASSERT_NE(page, nullptr);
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
  EXPECT_EQ(page->ffi()->fileModel->jobController->jobTable.size(), 3u);
  EXPECT_EQ(read(remoteDir() / "one.txt"), "first file");
  EXPECT_EQ(read(remoteDir() / "two.txt"), "second");
  EXPECT_EQ(read(remoteDir() / "folder" / "inner.txt"), "inside");

  EXPECT_FALSE(page->handleDragDone({QString::fromStdString((root.path() / "drop" / "gone.txt").string())}))
      << "a length that cannot be read abandons the drop";
  EXPECT_EQ(page->ffi()->fileModel->jobController->jobTable.size(), 3u);
}

TEST_F(FileTransferWindowTest, TheTitleNamesTheSelectedPeerAndTheCloseButtonAsksOnlyWhenTheOptionSaysSo) {
  auto& core = models::platformFFI(window()).ffiBind();
  session_test::run(core.mainSetPeerOption("456", "alias", "office"));
  open();
  call("new_file_transfer", R"({"id":"456"})");
  call("new_file_transfer", R"({"id":"789"})");
  ASSERT_EQ(tabs->tabController()->length(), 3);
  tabs->tabController()->jumpToByKey("456");
  ASSERT_TRUE(test_support::pumpUntil([&] { return !titles.empty() && titles.back() == "office - File Transfer - Norvane"; }))
      << (titles.empty() ? "no title" : titles.back());

  session_test::run(core.mainSetLocalOption("enable-confirm-closing-tabs", "N"));
  auto answer = std::make_shared<std::optional<bool>>();
  engine::spawn([](desktop::FileManagerTabPage* t, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
    *out = co_await t->handleWindowCloseButton();
  }(tabs, answer));
  ASSERT_TRUE(test_support::pumpUntil([&] { return answer->has_value(); }, 2s)) << "with N it answers at once";
  EXPECT_TRUE(**answer);
  EXPECT_EQ(tabs->tabController()->length(), 0) << "every tab goes";
}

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
    local.options.edit().isWindows = c.windows;
    QTest::mouseClick(page->localView()->findChild<QWidget*>("createFolderButton"), Qt::LeftButton);
    ASSERT_TRUE(test_support::pumpUntil([&] { return field_(page) != nullptr; }));
    QPointer<QLineEdit> field = field_(page)->findChild<QLineEdit*>();
    auto closed = [&] {
      return test_support::pumpUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !field || !field->isVisible();
      });
    };
    ASSERT_TRUE(test_support::pumpUntil([&] { return field->hasFocus(); })) << "the name field takes the focus";
    QTest::keyClicks(field, c.name);
    QTest::keyClick(field, Qt::Key_Return);
    test_support::pumpFor(50ms);
    if (c.made) {
      EXPECT_TRUE(closed()) << "the dialog closes";
      ASSERT_TRUE(test_support::pumpUntil([&] { return fs::is_directory(localDir() / c.name); }));
    } else {
      ASSERT_NE(field_(page), nullptr) << "the dialog stays";
      EXPECT_TRUE(pageTexts(page).contains("Invalid folder name"));
      EXPECT_FALSE(fs::exists(localDir() / c.name));
      QTest::keyClick(field, Qt::Key_Escape);
      ASSERT_TRUE(closed()) << "Escape cancels";
    }
  }
  local.options.edit().isWindows = false;
}

TEST_F(FileTransferWindowTest, AWindowsPeerAtTheRootShowsThisPCAndItsDrivesAfterWaiting) {
  desktop::FileManagerPage* page = open();
  ASSERT_NE(page, nullptr);
  models::FileController& remote = pane(page, false);
  desktop::FileManagerView* view = page->remoteView();
  EXPECT_EQ(view->breadcrumbTexts().mid(1).join("/").toStdString(), remoteDir().relative_path().string())
      << "a Unix path: the root, then one item per component";
  remote.options.edit().isWindows = true;
  models::FileDirectory root;
  root.path = "/";
  remote.directory.set(root);
  EXPECT_EQ(view->breadcrumbTexts(), QStringList{"This PC"});

  bool open = false;
  engine::spawn([](desktop::FileManagerView* v, bool& done) -> QCoro::Task<> {
    co_await v->openRootMenu();
    done = true;
  }(view, open));
  EXPECT_TRUE(pageTexts(page).contains("Waiting")) << "the remote pane waits for the drives";
  ASSERT_TRUE(test_support::pumpUntil([&] { return open; }));
  QMenu* menu = view->findChild<QMenu*>("rootMenu");
  ASSERT_NE(menu, nullptr);
  test_support::pumpFor(20ms);
  EXPECT_FALSE(pageTexts(page).contains("Waiting")) << "the wait ends before the menu opens";
  QStringList texts;
  for (QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : action->text());
  ASSERT_GE(texts.size(), 4) << texts.join(",").toStdString();
  EXPECT_EQ(texts.front(), "This PC");
  EXPECT_EQ(texts[1], "-");
  EXPECT_EQ(texts.back(), "-");
  const QString drive = texts[2];
  control::setRecording(true);
  menu->actions()[2]->trigger();
  ASSERT_TRUE(test_support::pumpUntil([&] {
    for (const nlohmann::json& args : session_test::argsOf("session_read_remote_dir")) {
      if (args[1] == drive.toStdString() + "\\") return true;
    }
    return false;
  })) << "choosing a drive opens it with a backslash";
  menu->close();
  remote.options.edit().isWindows = false;
}

// Ten files "f0".."f9" (f3 named "rep.txt", f6 "Report.doc", f8 "rx") in the local pane.
class FileListTest : public FileTransferWindowTest {
 protected:
  desktop::FileManagerPage* openWithFiles(PeerSettings settings = {}) {
    for (const char* name : {"a0", "b1", "c2", "rep.txt", "d4", "e5", "Report.doc", "g7", "rx", "z9"}) {
      write(localDir() / name, std::string(std::strlen(name) * 100, 'x'));
    }
    fs::create_directories(localDir() / "sub");
    desktop::FileManagerPage* page = open(settings);
    if (!page) return nullptr;
    list = page->localView()->list();
    session_test::run([](models::FileController& p) -> QCoro::Task<> { co_await p.refresh(); }(pane(page, true)));
    return page;
  }
  void clickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rowPoint(list, row));
  }
  desktop::FileListView* list = nullptr;
};

TEST_F(FileListTest, ClicksSelectByTheRulesOfControlShiftAndTheDoubleClickInterval) {
  desktop::FileManagerPage* page = openWithFiles();
  ASSERT_NE(page, nullptr);
  models::FileController& local = pane(page, true);
  engine::ManualClock clock;
  auto name = [&](int row) { return list->entryAt(row)->name; };
  const int interval = models::platformFFI(window()).ffiBind().getDoubleClickTime();
  struct Case {
    const char* what;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> clicks;
    std::vector<int> selected;
  };
  const std::vector<Case> cases = {
      {"shift after 2 and 5 on 8", {{2, Qt::ControlModifier}, {5, Qt::ControlModifier}, {8, Qt::ShiftModifier}}, {2, 3, 4, 5, 6, 7, 8}},
      {"shift after 2 and 5 on 1", {{2, Qt::ControlModifier}, {5, Qt::ControlModifier}, {1, Qt::ShiftModifier}}, {1, 2, 3, 4, 5}},
      {"control on a selected row", {{2, Qt::ControlModifier}, {5, Qt::ControlModifier}, {2, Qt::ControlModifier}}, {5}},
      {"a plain click selects one", {{2, Qt::ControlModifier}, {4, {}}}, {4}},
  };
  for (const Case& c : cases) {
    local.selectedItems.clear();
    for (const auto& [row, modifiers] : c.clicks) {
      clock.advance(std::chrono::milliseconds(interval + 10));
      clickRow(row, modifiers);
    }
    std::vector<std::string> expected;
    for (int row : c.selected) expected.push_back(name(row));
    EXPECT_EQ(selectedNames(local), expected) << c.what;
  }

  clock.advance(std::chrono::milliseconds(interval + 10));
  clickRow(2);
  clock.advance(std::chrono::milliseconds(interval / 2));
  clickRow(3);
  EXPECT_EQ(selectedNames(local), std::vector<std::string>{name(3)}) << "two entries within the interval: the second";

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
  clickRow(subRow);
  ASSERT_TRUE(test_support::pumpUntil([&] { return local.directory.get().path == (localDir() / "sub").string(); }))
      << "a double click opens the folder";
  EXPECT_TRUE(local.selectedItems.items.items().empty());
}

TEST_F(FileListTest, TypingJumpsToNamesAndWrapsRound) {
  desktop::FileManagerPage* page = openWithFiles();
  ASSERT_NE(page, nullptr);
  models::FileController& local = pane(page, true);
  QWidget* typing = list->parentWidget();
  engine::ManualClock clock;
  UiLog log;
  QTest::keyClicks(typing, "rep");
  EXPECT_EQ(selectedNames(local), std::vector<std::string>{"rep.txt"});
  EXPECT_TRUE(log.contains("searching for rep"));
  EXPECT_TRUE(log.contains("focused on rep.txt"));

  clock.advance(std::chrono::milliseconds(1600));
  QTest::keyClick(typing, 'r');
  const std::string first = selectedNames(local).at(0);
  QTest::keyClick(typing, 'r');
  const std::string second = selectedNames(local).at(0);
  EXPECT_NE(first, second) << "the same letter again moves to the next match";
  EXPECT_TRUE(log.contains("searching next for r"));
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
  clickHeader(0);
  EXPECT_EQ(local.sortBy.get(), models::SortBy::name);
  EXPECT_FALSE(local.sortAscending) << "Name again sorts descending";
  clickHeader(2);
  EXPECT_EQ(local.sortBy.get(), models::SortBy::size);
  EXPECT_TRUE(local.sortAscending) << "a new column starts ascending";

  const auto before = list->columnWidths();
  const double minimum = list->minimumColumnWidth();
  list->fitToWindowWidth(list->window()->width() / 2.0);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(list->columnWidths()[i], before[i] / 2, 0.01) << i;
  EXPECT_NEAR(list->minimumColumnWidth(), minimum / 2, 0.01);
  const auto halved = list->columnWidths();
  list->dragDivider(0, -halved[0]);
  EXPECT_EQ(list->columnWidths(), halved) << "no column goes below the minimum";
}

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
    EXPECT_EQ(modified.size(), 22) << "yyyy-MM-dd HH:mm:ss and three blanks";
    if (entry->isDirectory()) EXPECT_EQ(size, "") << "a folder has no size";
    if (entry->name == "rep.txt") EXPECT_EQ(size.toStdString(), "700.00 B");
  }
  EXPECT_EQ(list->contextMenuFor(rowPoint(list, 0)), nullptr) << "no Rename for a 1.2.9 peer";
  const models::Entry drive{.entryType = 3, .name = "C:"};
  EXPECT_FALSE(list->canRename(drive));
  local.selectedItems.clear();
  QTest::mouseClick(page->localView()->findChild<QPushButton*>("sendButton"), Qt::LeftButton);
  test_support::pumpFor(20ms);
  EXPECT_EQ(page->ffi()->fileModel->jobController->jobTable.size(), 0u) << "Send with nothing selected does nothing";
}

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
  ASSERT_EQ(list->shownRowCount(), 1) << "only names holding rep (case-sensitive)";
  EXPECT_EQ(list->entryAt(0)->name, "rep.txt");
  QTest::mouseClick(view->findChild<QWidget*>("searchButton"), Qt::LeftButton);
  EXPECT_EQ(view->locationStatus(), desktop::LocationStatus::bread) << "Clear returns to the breadcrumb";
  EXPECT_EQ(list->shownRowCount(), all);

  QWidget* crumbs = view->breadcrumb();
  QTest::mouseClick(crumbs->parentWidget(), Qt::LeftButton, {}, QPoint(crumbs->parentWidget()->width() - 2, 5));
  EXPECT_EQ(view->locationStatus(), desktop::LocationStatus::pathLocation);
  EXPECT_EQ(view->locationField()->text().toStdString(), localDir().string());
  ASSERT_TRUE(test_support::pumpUntil([&] { return view->locationField()->hasFocus(); }));
  QTest::keyClicks(view->locationField(), "/sub");
  QTest::keyClick(view->locationField(), Qt::Key_Return);
  ASSERT_TRUE(test_support::pumpUntil([&] { return local.directory.get().path == (localDir() / "sub").string(); }))
      << "Enter opens the typed path";
  list->setFocus();
  EXPECT_EQ(view->locationStatus(), desktop::LocationStatus::bread) << "leaving the field ends the edit";
}

}  // namespace
}  // namespace file_transfer_test
