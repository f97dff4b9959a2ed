// The pane menu against the local account server: its entries for each kind of book, its switches and what
// they store, the web console link, and the Add ID and Add Tag dialogs with the requests they make.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "ab_ui_fixture.h"
#include "common/widgets/address_book/address_book_pane.h"
#include "common/widgets/address_book/address_book_tag.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/address_book/tags_panel_flag.h"
#include "common/widgets/peer_tab_page.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "toolkit_fixture.h"

namespace {

using namespace ab_ui_test;

// Tests add their books and pull them first, then show the pane in the fixture's home view and
// open its menu through the real button. The handler put on the url launcher's channel records
// addresses in launched_ instead of opening them.
class PaneMenuTest : public AbUiTest {
 protected:
  void SetUp() override {
    AbUiTest::SetUp();
    engine::MethodChannel(window().messenger().host(), engine::channels::kUrlLauncher)
        .setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
          // Both lookups are dereferenced unchecked, so a call without a text "url" argument
          // breaks the test here. Answering true tells the caller that the address was opened.
          launched_.push_back(*call.arguments.find("url")->asString());
          result.success(true);
        });
  }
  void TearDown() override {
    // Cleared while the window and its core are still up, since core() is reached through the
    // window. A switch left on would change what the next test's menu shows at first.
    for (const char* key : {"filter-ab-by-intersection", "sync-ab-with-recent-sessions", "sync-ab-tags"}) {
      run(core().mainSetLocalOption(key, ""));
    }
    AbUiTest::TearDown();
  }
  // The pane becomes a child of the page, which owns it; pane_ is a plain pointer for the helpers.
  // It must be set before openPaneMenu, which asks it for the menu's position.
  AddressBook* showPane() {
    pane_ = new AddressBook(window(), page());
    page()->layout()->addWidget(pane_);
    pane_->show();
    toolkit_test::settle();
    return pane_;
  }
  // Presses and releases the pane's menu button as a user does.
  void openPaneMenu() {
    auto button = visibleNamed<QAbstractButton>(root(), "abMenuButton");
    ASSERT_NE(button, nullptr);
    // Press and release are sent apart because the position is checked in between: it must already
    // be the pressed point, in global coordinates, before the button comes up. A point off the
    // middle tells it from a position derived from the button's centre.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 6));
    EXPECT_EQ(pane_->menuPosition().topLeft(), button->mapToGlobal(QPoint(5, 6)));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 6));
    // A failed ASSERT ends only this helper. Callers therefore wrap the call in
    // ASSERT_NO_FATAL_FAILURE, so that the test stops too.
    ASSERT_TRUE(waitFor([&] { return !menuTexts().isEmpty(); })) << "no menu";
  }
  QStringList translated(const std::vector<std::string>& keys) {
    QStringList out;
    // The dash is passed through untranslated, as menuTexts writes it for a divider.
    for (const std::string& key : keys) out << (key == "-" ? QString("-") : QString::fromStdString(tr(key)));
    return out;
  }
  // Null when no open menu has the entry. The pointer is good only while that menu is open, so it
  // is fetched again after each opening.
  material_mod_popup_menu::PopupMenuItem* menuItem(const std::string& key) {
    for (auto item : peers_test::openMenuItems(window())) {
      if (peers_test::itemText(item).toStdString() == tr(key)) return item;
    }
    return nullptr;
  }
  QPushButton* button(const std::string& key) {
    return toolkit_test::findByText<QPushButton>(root(), QString::fromStdString(tr(key)));
  }
  common::DialogTextField* field(const char* name) { return visibleNamed<common::DialogTextField>(root(), name); }
  // Three books for the menu to tell apart. The personal one holds a single peer, 111111111, which
  // serves as the duplicate id and also fills the book when the limit is set to one. "team" is
  // shared under rule 2 and gets the full menu below; "readonly", under rule 1, gets two entries.
  void addPersonalAndShared() {
    auto personal = book("p1", "My address book", true);
    personal.tags = {tag("work", 0xFF00AA00), tag("home", 0xFFAA0000)};
    personal.peers = {peer("111111111")};
    books_->addBook(personal);
    auto shared = book("s1", "team", false, 2);
    shared.tags = {tag("ops", 0xFF0000AA)};
    books_->addBook(shared);
    books_->addBook(book("s2", "readonly", false, 1));
  }
  void openAddId() {
    ASSERT_NO_FATAL_FAILURE(openPaneMenu());
    pickMenuItem(QString::fromStdString(tr("Add ID")));
    // The dialog is known by its field being visible, so a test can type as soon as this returns.
    ASSERT_TRUE(waitFor([&] { return field("idField") != nullptr; })) << "no Add ID dialog";
  }
  void openAddTag() {
    ASSERT_NO_FATAL_FAILURE(openPaneMenu());
    pickMenuItem(QString::fromStdString(tr("Add Tag")));
    ASSERT_TRUE(waitFor([&] { return field("tagNames") != nullptr; })) << "no Add Tag dialog";
  }
  // Takes the latest add to any book, waiting for the first one. A test that makes several adds
  // would have to tell them apart by itself.
  Json addedPeer() { return Json::parse(awaitRequest("/api/ab/peer/add/").body); }
  std::vector<std::string> serverTags(const std::string& guid) {
    std::vector<std::string> names;
    // Read from the server and not from the pane's model, so it proves that the tags arrived, and
    // in which order.
    for (const Json& held : books_->book(guid).tags) names.push_back(held["name"]);
    return names;
  }

  AddressBook* pane_ = nullptr;
  std::vector<std::string> launched_;
};

TEST_F(PaneMenuTest, EntriesFollowTheCurrentBookAndMode) {
  addPersonalAndShared();
  pullBooks();
  showPane();
  const std::vector<std::string> personal = {"Add ID", "Add Tag", "Unselect all tags", "Sync with recent sessions",
                                             "Filter by intersection", "-", "ab_web_console_tip"};
  struct Case {
    const char* book;
    std::vector<std::string> entries;
  };
  // One pane serves all three books, so the entries must be worked out when the menu opens and not
  // when the pane is built.
  for (const Case& c : {Case{"My address book", personal}, Case{"team", personal},
                        Case{"readonly", {"Unselect all tags", "Filter by intersection"}}}) {
    SCOPED_TRACE(c.book);
    run(ab().setCurrentName(c.book));
    ASSERT_NO_FATAL_FAILURE(openPaneMenu());
    EXPECT_EQ(menuTexts(), translated(c.entries));
    // Closed without a choice before the next book is set; otherwise the next round could find
    // this menu's items instead of its own. Any item leads to its menu, and front() is valid
    // because openPaneMenu has seen entries.
    material_mod_popup_menu::closeMenuOf(peers_test::openMenuItems(window()).front());
    toolkit_test::settle();
  }
}

TEST_F(PaneMenuTest, LegacyModeOffersTheSortSwitchAndNoWebConsole) {
  // Set before the pull, so that the mode is in force when the client first asks for its books.
  books_->setLegacyMode(true);
  pullBooks();
  showPane();
  ASSERT_NO_FATAL_FAILURE(openPaneMenu());
  EXPECT_EQ(menuTexts(), translated({"Add ID", "Add Tag", "Unselect all tags", "Sort tags", "Sync with recent sessions",
                                     "Filter by intersection"}));
}

TEST_F(PaneMenuTest, SwitchesStoreTheirOptionAndSetTheModelAtOnce) {
  books_->setLegacyMode(true);
  pullBooks();
  showPane();
  struct Case {
    const char* entry;
    const char* option;
    // Null for an entry whose model flag is not checked here.
    engine::Observable<bool>* flag;
  };
  for (const Case& c : {Case{"Filter by intersection", "filter-ab-by-intersection", &ab().filterByIntersectionFlag},
                        Case{"Sort tags", "sync-ab-tags", &ab().sortTagsFlag},
                        Case{"Sync with recent sessions", "sync-ab-with-recent-sessions", nullptr}}) {
    SCOPED_TRACE(c.entry);
    // The options start unset, so the first round finds the switch off and turns it on, storing
    // "Y". The second finds it on and turns it off, storing an empty text, which leaves the option
    // as it began.
    for (bool on : {true, false}) {
      openPaneMenu();
      auto item = menuItem(c.entry);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(peers_test::itemCheck(item)->isChecked(), !on) << "shows the stored value";
      peers_test::clickItem(item);
      EXPECT_TRUE(waitFor([&] { return core().mainGetLocalOption(c.option) == (on ? "Y" : ""); }));
      // Read once the option has been stored, with no wait of its own: the model must not lag
      // behind the option.
      if (c.flag) EXPECT_EQ(c.flag->get(), on);
      EXPECT_TRUE(menuTexts().isEmpty()) << "a toggle closes the menu";
    }
  }
}

TEST_F(PaneMenuTest, UnselectAllTagsEmptiesTheSelection) {
  addPersonalAndShared();
  pullBooks();
  // "Untagged" is not a tag of the book, yet it can be part of the selection and must be dropped
  // with the rest.
  ab().selectedTags() = {"work", "Untagged"};
  showPane();
  ASSERT_NO_FATAL_FAILURE(openPaneMenu());
  pickMenuItem(QString::fromStdString(tr("Unselect all tags")));
  // No wait here: the selection must be empty as soon as the click returns.
  EXPECT_TRUE(ab().selectedTags().empty());
}

TEST_F(PaneMenuTest, TheWebConsoleOpensOnlyAWebAddress) {
  addPersonalAndShared();
  pullBooks();
  showPane();
  const std::string server = server_->url();
  // The first address is the running server and must be opened; the other two have schemes that
  // are not web addresses and must open nothing.
  for (const std::string& address : {server, std::string("file:///etc/passwd"), std::string("javascript:alert(1)")}) {
    SCOPED_TRACE(address);
    // Emptied for each address, or the first one's launch would be counted against the next.
    launched_.clear();
    run(core().mainSetOption("api-server", address));
    ASSERT_NO_FATAL_FAILURE(openPaneMenu());
    pickMenuItem(QString::fromStdString(tr("ab_web_console_tip")));
    if (address == server) {
      EXPECT_TRUE(waitFor([&] { return !launched_.empty(); }));
      EXPECT_EQ(launched_, std::vector<std::string>{server});
    } else {
      // Nothing signals that a launch was refused, so half a second of clock time passes before
      // the list is taken to be empty.
      elapse(std::chrono::milliseconds(500));
      EXPECT_EQ(launched_, std::vector<std::string>{});
    }
  }
  // Put back by hand, because this class's TearDown clears just its three local options and this
  // is not one of them.
  run(core().mainSetOption("api-server", server));
}

TEST_F(PaneMenuTest, AddIdSendsTheIdWithoutBlanksAndTheChosenTags) {
  addPersonalAndShared();
  pullBooks();
  showPane();
  ASSERT_NO_FATAL_FAILURE(openAddId());
  EXPECT_EQ(visibleNamed<QWidget>(root(), "passwordField"), nullptr) << "no password in the personal book";
  EXPECT_EQ(visibleNamed<QWidget>(root(), "shareWarning"), nullptr);
  // The blanks inside the id must go, giving 222333444. The alias loses those at its ends, giving
  // "Box", while the note keeps the one in its middle.
  typeInto(field("idField")->edit(), "222 333 444");
  typeInto(field("aliasField")->edit(), "  Box ");
  typeInto(visibleNamed<QPlainTextEdit>(root(), "noteField"), "rack 4");
  // home is clicked before work, the reverse of their order in the book, and the request must
  // carry them as home, work.
  for (const char* chip : {"chip-home", "chip-work"}) {
    auto made = visibleNamed<AddressBookTag>(root(), chip);
    ASSERT_NE(made, nullptr) << chip;
    leftClick(made, made->rect().center());
  }
  EXPECT_TRUE(visibleNamed<AddressBookTag>(root(), "chip-home")->selected());
  toolkit_test::click(button("OK"));
  const Json sent = addedPeer();
  EXPECT_EQ(sent["id"], "222333444");
  EXPECT_EQ(sent["alias"], "Box");
  EXPECT_EQ(sent["tags"], Json::array({"home", "work"}));
  EXPECT_EQ(sent["note"], "rack 4");
  // The key itself must be absent; an empty password would not do.
  EXPECT_FALSE(sent.contains("password"));
  EXPECT_TRUE(waitFor([&] { return field("idField") == nullptr; }));
  // The new peer must also reach the client's own book, without the test pulling again.
  EXPECT_TRUE(waitFor([&] { return ab().idContainByCurrent("222333444"); }));
}

TEST_F(PaneMenuTest, AddIdClosesOnBlanksAndRefusesADuplicate) {
  addPersonalAndShared();
  pullBooks();
  showPane();
  ASSERT_NO_FATAL_FAILURE(openAddId());
  typeInto(field("idField")->edit(), "   ");
  // An id made of blanks counts as nothing entered: the dialog closes, and the check further down,
  // which covers both halves of the test, finds no request.
  pressKey(field("idField")->edit(), Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return field("idField") == nullptr; }));

  ASSERT_NO_FATAL_FAILURE(openAddId());
  typeInto(field("idField")->edit(), "111111111");
  pressKey(field("idField")->edit(), Qt::Key_Return);
  toolkit_test::settle();
  ASSERT_NE(field("idField"), nullptr) << "the dialog stays open";
  EXPECT_EQ(field("idField")->errorText(), tr("ID already exists"));
  // A request already on its way would be missed by an immediate check, so time passes before the
  // log is read.
  elapse(std::chrono::milliseconds(500));
  EXPECT_TRUE(requestsTo("/api/ab/peer/add/").empty());
  pressKey(field("idField")->edit(), Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return field("idField") == nullptr; }));
}

TEST_F(PaneMenuTest, AddIdInASharedBookHasAHiddenPasswordAndTheWarning) {
  addPersonalAndShared();
  pullBooks();
  // The book is switched before the pane is shown, so the pane starts on the shared one.
  run(ab().setCurrentName("team"));
  showPane();
  ASSERT_NO_FATAL_FAILURE(openAddId());
  auto password = visibleNamed<common::PasswordWidget>(root(), "passwordField");
  ASSERT_NE(password, nullptr);
  ASSERT_NE(visibleNamed<QLabel>(root(), "shareWarning"), nullptr);
  EXPECT_EQ(visibleNamed<QLabel>(root(), "shareWarning")->text().toStdString(), tr("share_warning_tip"));
  QLineEdit* edit = password->field()->edit();
  typeInto(edit, "s3cret");
  // displayText gives what is drawn, where text() would give the password either way. Six
  // characters typed make six bullets.
  EXPECT_EQ(edit->displayText(), QString(6, QChar(0x2022))) << "shown as dots";
  toolkit_test::click(password->eye());
  EXPECT_EQ(edit->displayText(), "s3cret") << "the eye shows it";
  typeInto(field("idField")->edit(), "555666777");
  toolkit_test::click(button("OK"));
  const Json sent = addedPeer();
  EXPECT_EQ(sent["id"], "555666777");
  EXPECT_EQ(sent["password"], "s3cret");
  // The path ends in the shared book's guid, so this shows that the peer went to "team" and not to
  // the personal book, and went once.
  EXPECT_EQ(requestsTo("/api/ab/peer/add/s1").size(), 1u);
}

TEST_F(PaneMenuTest, AFullBookRefusesAddIdWithARedToast) {
  // With a limit of one, the single peer of the personal book fills it.
  books_->setMaxPeersPerBook(1);
  addPersonalAndShared();
  pullBooks();
  // Makes sure the book really is full; otherwise a dialog that fails to open for some other
  // reason would pass as a refusal.
  ASSERT_TRUE(ab().current().isFull());
  showPane();
  ASSERT_NO_FATAL_FAILURE(openPaneMenu());
  pickMenuItem(QString::fromStdString(tr("Add ID")));
  toolkit_test::settle();
  EXPECT_EQ(field("idField"), nullptr);
  EXPECT_TRUE(errorToasts().contains(QString::fromStdString(tr("exceed_max_devices"))));
}

TEST_F(PaneMenuTest, AddTagSplitsAtSeparatorsAndRefusesUntagged) {
  addPersonalAndShared();
  pullBooks();
  showPane();
  ASSERT_NO_FATAL_FAILURE(openAddTag());
  EXPECT_NE(toolkit_test::findByText<QLabel>(root(), QString::fromStdString(tr("whitelist_sep"))), nullptr);
  EXPECT_TRUE(waitFor([&] { return field("tagNames")->edit()->hasFocus(); })) << "the field has the focus";
  // A blank separates names too, so this is x and Untagged. One forbidden name turns down the
  // whole entry: x must not be added either, which the request count below confirms.
  typeInto(field("tagNames")->edit(), "x Untagged");
  pressKey(field("tagNames")->edit(), Qt::Key_Return);
  toolkit_test::settle();
  EXPECT_TRUE(errorToasts().contains("Tag name cannot be \"Untagged\""));
  ASSERT_NE(field("tagNames"), nullptr) << "the dialog stays open";

  // A pasted text may hold line breaks; separators at either end give no empty names.
  field("tagNames")->edit()->setText(", a, b;c\n d ;");
  pressKey(field("tagNames")->edit(), Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return field("tagNames") == nullptr; }));
  // ", a, b;c\n d ;" splits at commas, semicolons, blanks and the line break into a, b, c and d,
  // which follow the two tags already there.
  EXPECT_TRUE(waitFor([&] { return serverTags("p1") == std::vector<std::string>{"work", "home", "a", "b", "c", "d"}; }))
      << testing::PrintToString(serverTags("p1"));
  // One request is made per name, so four names give four requests.
  EXPECT_EQ(requestsTo("/api/ab/tag/add/p1").size(), 4u) << "x was not added";

  ASSERT_NO_FATAL_FAILURE(openAddTag());
  typeInto(field("tagNames")->edit(), "   ");
  pressKey(field("tagNames")->edit(), Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return field("tagNames") == nullptr; }));
  elapse(std::chrono::milliseconds(500));
  // The log was not cleared, so the count includes the earlier four and must not have grown.
  EXPECT_EQ(requestsTo("/api/ab/tag/add/p1").size(), 4u);
}

// Scripts the core's answer before the window starts, so that options count as fixed from the
// first question on. The same answer covers the menu's switches and the current book.
class FixedOptionsPaneTest : public PaneMenuTest {
 protected:
  void scriptBeforeStart() override { peers_test::control::script("main_is_option_fixed", peers_test::Answer{true}); }
};

TEST_F(FixedOptionsPaneTest, FixedOptionsShowTheirValueButCannotBeChanged) {
  books_->setLegacyMode(true);
  pullBooks();
  // Written straight to the core, past the locked switch, so that one entry has a value to show.
  // Legacy mode is needed for "Sort tags" to be in the menu at all.
  run(core().mainSetLocalOption("sync-ab-tags", "Y"));
  showPane();
  ASSERT_NO_FATAL_FAILURE(openPaneMenu());
  for (const char* entry : {"Filter by intersection", "Sort tags", "Sync with recent sessions"}) {
    SCOPED_TRACE(entry);
    auto item = menuItem(entry);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(peers_test::itemCheck(item)->isEnabled());
  }
  EXPECT_TRUE(peers_test::itemCheck(menuItem("Sort tags"))->isChecked());
  peers_test::clickItem(menuItem("Sort tags"));
  elapse(std::chrono::milliseconds(300));
  // A click that got through would have turned the switch off and removed the "Y".
  EXPECT_EQ(core().mainGetLocalOption("sync-ab-tags"), "Y");
}

TEST_F(FixedOptionsPaneTest, AFixedCurrentBookLocksTheChooser) {
  addPersonalAndShared();
  pullBooks();
  showPane();
  auto chooser = visibleNamed<QToolButton>(root(), "bookChooser");
  ASSERT_NE(chooser, nullptr);
  EXPECT_FALSE(chooser->isEnabled());
  // The click is sent to the chooser itself, so it is the disabled state that has to keep the list
  // from opening, not something lying over it.
  leftClick(chooser, chooser->rect().center());
  toolkit_test::settle();
  EXPECT_EQ(visibleNamed<QWidget>(root(), "bookList"), nullptr);
}

}  // namespace

namespace {

using namespace ab_ui_test;

// Makes the core report a custom client before the window starts, as what a switch stores depends
// on it: off becomes "N" here, where PaneMenuTest expects an empty text.
class CustomClientPaneTest : public PaneMenuTest {
 protected:
  void scriptBeforeStart() override { peers_test::control::script("is_custom_client", peers_test::Answer{true}); }
};

TEST_F(CustomClientPaneTest, ACustomClientStoresNForASwitchTurnedOff) {
  addPersonalAndShared();
  pullBooks();
  showPane();
  // The stored values double as the steps: the first click turns the switch on and stores "Y", the
  // second turns it off and stores "N".
  for (const char* stored : {"Y", "N"}) {
    SCOPED_TRACE(stored);
    ASSERT_NO_FATAL_FAILURE(openPaneMenu());
    peers_test::clickItem(menuItem("Filter by intersection"));
    EXPECT_TRUE(waitFor([&] { return core().mainGetLocalOption("filter-ab-by-intersection") == stored; }));
  }
  EXPECT_FALSE(ab().filterByIntersectionFlag.get());

  // The peer panel's tag toggle: shown panel hidden ("Y"), hidden panel shown ("N").
  auto tabs = new PeerTabPage(window(), page());
  page()->layout()->addWidget(tabs);
  tabs->show();
  run(tabs->handleTabSelection(3));
  toolkit_test::settle();
  for (const char* stored : {"Y", "N"}) {
    SCOPED_TRACE(stored);
    // Looked up again for each click, in case the page has rebuilt the button after the last one.
    auto toggle = visibleNamed<QToolButton>(root(), "toggleTags");
    ASSERT_NE(toggle, nullptr);
    clickWhenReachable(toggle);
    // The option says whether the panel is hidden, so "Y" goes with true. Option and shared flag
    // are awaited together, as both have to agree in the same try.
    const bool hidden = std::string(stored) == "Y";
    EXPECT_TRUE(waitFor([&] {
      return core().mainGetLocalOption("hideAbTagsPanel") == stored && address_book::hideAbTagsPanel(window()).get() == hidden;
    }));
  }
  // Not among the options that TearDown clears, so the test resets it itself.
  run(core().mainSetLocalOption("hideAbTagsPanel", ""));
}

}  // namespace
