// The accessible-devices pane driven by mouse and keys: the left column's rows, labels and selection, the
// devices each selection and search leaves, and the signed-out and failed-pull states.
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include "common/widgets/busy_indicator.h"
#include "common/widgets/my_group/my_group.h"
#include "common/widgets/my_group/my_group_peer_view.h"
#include "common/widgets/peer_tab_page.h"
#include "models/peer_model.h"
#include "models/peer_tab_model.h"
#include "group_autocomplete_fixture.h"

namespace group_autocomplete_test {
namespace {

using Labels = std::vector<std::string>;

// Makes the peer tab page the window's content and works the pane as a user does. Tests seed the
// server, call openPane, and then compare labels() for the left column with shownDevices() for
// what a selection or search leaves.
class GroupPaneTest : public SignedInTest {
 protected:
  QWidget* home() override { return shownPage_ = new PeerTabPage(window()); }

  // Pulls and opens the accessible-devices tab.
  void openPane() {
    // Pulled before the tab opens, so the lists are there at once and the opening does not start a
    // pull of its own.
    pullGroup();
    // Tab 4 is the accessible devices. The work is started and not waited for, hence the wait for
    // the column.
    engine::spawn(shownPage_->handleTabSelection(4));
    ASSERT_TRUE(test_support::pumpUntil([&] { return list() != nullptr; })) << "the pane shows no column";
    settle();
  }
  void settle() { test_support::pumpFor(std::chrono::milliseconds(30)); }
  // The widget of the name that the page shows, or null.
  template <typename W>
  W* shown(const char* name) {
    // A page can hold several widgets of one name, some of them hidden; the first one visible
    // within the page counts, so null also means present but hidden.
    for (W* w : shownPage_->findChildren<W*>(name)) {
      if (w->isVisibleTo(shownPage_)) return w;
    }
    return nullptr;
  }
  QListView* list() { return shown<QListView>("accessibleList"); }
  QLineEdit* search() { return shown<QLineEdit>("accessibleSearch"); }
  MyGroupBody* body() { return shownPage_->findChild<MyGroupBody*>(); }
  Labels labels() {
    Labels out;
    QAbstractItemModel* model = list()->model();
    // Read from the model, so rows scrolled out of view are included, in the order of the column.
    for (int i = 0; i < model->rowCount(); ++i) out.push_back(model->index(i, 0).data().toString().toStdString());
    return out;
  }
  void clickRow(const std::string& label) {
    QAbstractItemModel* model = list()->model();
    for (int i = 0; i < model->rowCount(); ++i) {
      const QModelIndex index = model->index(i, 0);
      if (index.data().toString().toStdString() != label) continue;
      // A row outside the viewport has no place to click, so it is scrolled in before its
      // rectangle is taken.
      list()->scrollTo(index);
      QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(index).center());
      settle();
      return;
    }
    ADD_FAILURE() << "no row " << label;
  }
  void type(const QString& text) {
    search()->setFocus();
    // Selecting the old text makes the new one replace it. For an empty text there is no key to
    // send, so Backspace deletes the selection instead.
    search()->selectAll();
    if (text.isEmpty()) {
      QTest::keyClick(search(), Qt::Key_Backspace);
    } else {
      QTest::keyClicks(search(), text);
    }
    settle();
  }
  // The IDs of the devices the view shows, sorted.
  Labels shownDevices() {
    settle();
    Labels ids;
    // Taken from the tab model's cached peers and not from the cards, so devices whose card is not
    // on the screen count too. Sorting keeps the checks free of the view's order.
    for (const models::Peer& peer : ffi().peerTabModel->cachedPeers()) ids.push_back(peer.id.toStdString());
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // The pointer leads into the body's own list of rows; the tests look a row up again for each
  // check and do not keep it. Null means that no row has the label.
  const my_group::AccessibleRow* row(const std::string& label) {
    for (const auto& held : body()->rows().items()) {
      if (held.label.toStdString() == label) return &held;
    }
    return nullptr;
  }

  PeerTabPage* shownPage_ = nullptr;
};

TEST_F(GroupPaneTest, SearchDropsTheSelectionAndMatchesInAnyCase) {
  addUser("bob", "Bob Stone");
  addUser("carol", "Carol");
  books_->addDeviceGroup("dev ops");
  books_->addDeviceGroup("Sales");
  books_->addDevice(device("d1", "bob", "Sales"));
  books_->addDevice(device("d2", "carol", "dev ops"));
  books_->addDevice(device("d3", "ada", ""));
  openPane();
  // Device groups stand before users, and a capital S sorts before a small d, although dev ops was
  // added first. The signed-in user leads the users.
  EXPECT_EQ(labels(), (Labels{"Sales", "dev ops", "User ada", "Bob Stone", "Carol"}));
  ASSERT_TRUE(row("User ada"));
  EXPECT_TRUE(row("User ada")->me);
  EXPECT_FALSE(row("Carol")->me);

  clickRow("Bob Stone");
  // The selection holds the login name, not the label that was clicked.
  EXPECT_EQ(group().selectedAccessibleItemName.get(), "bob");
  EXPECT_FALSE(group().isSelectedDeviceGroup.get());
  EXPECT_TRUE(row("Bob Stone")->selected);
  EXPECT_EQ(shownDevices(), (Labels{"d1"}));

  type("sTO");
  EXPECT_EQ(group().selectedAccessibleItemName.get(), "") << "typing drops the selection";
  EXPECT_EQ(group().searchAccessibleItemNameText.get(), "sTO");
  EXPECT_EQ(labels(), (Labels{"Bob Stone"}));
  EXPECT_FALSE(row("Bob Stone")->selected);
  // The same device as before, but now because its owner is the only user the search leaves.
  EXPECT_EQ(shownDevices(), (Labels{"d1"}));

  struct Case {
    QString typed;
    Labels rows;
    Labels devices;
  };
  // A device stays when its group or its owner is listed. For "a" that is d1 through Sales, d2
  // through Carol although dev ops is gone, and d3 through ada. The empty text at the end brings
  // everything back.
  for (const Case& c : {Case{"DEV", {"dev ops"}, {"d2"}}, Case{"a", {"Sales", "User ada", "Carol"}, {"d1", "d2", "d3"}},
                        Case{"CAROL", {"Carol"}, {"d2"}}, Case{"", {"Sales", "dev ops", "User ada", "Bob Stone", "Carol"},
                                                               {"d1", "d2", "d3"}}}) {
    type(c.typed);
    EXPECT_EQ(labels(), c.rows) << c.typed.toStdString();
    EXPECT_EQ(shownDevices(), c.devices) << c.typed.toStdString();
  }
}

TEST_F(GroupPaneTest, SharedLabelsNameTheirUsersAndBlankDisplayNamesShowTheNameAlone) {
  addUser("sam1", "Sam");
  addUser("sam2", "Sam");
  // A display name of blanks counts as none, so this user's label is the login name Sam, the same
  // text as the others' display name.
  addUser("Sam", "   ");
  addUser("zoe", "");
  openPane();
  // The two that share a display name get their login names added; the one that shows its login
  // name already needs no addition.
  EXPECT_EQ(labels(), (Labels{"User ada", "Sam (@sam1)", "Sam (@sam2)", "Sam", "zoe"}));
  ASSERT_TRUE(row("Sam (@sam1)"));
  EXPECT_EQ(row("Sam (@sam1)")->initial, "S");
  // With no display name the letter comes from the login name, in upper case.
  EXPECT_EQ(row("zoe")->initial, "Z");
  EXPECT_NE(row("Sam (@sam1)")->circle, row("Sam (@sam2)")->circle) << "the circle's colour comes from the name";
  EXPECT_EQ(row("Sam (@sam1)")->circle.alpha(), 175);

  type("sam1");
  EXPECT_EQ(labels(), (Labels{"Sam"})) << "alone in the list, the label is the display name";
  // The row is still that of sam1: shared labels are looked for only among the rows listed, and
  // here there is just one.
  EXPECT_EQ(body()->rows().at(0).name, "sam1");
  type("sam");
  EXPECT_EQ(labels(), (Labels{"Sam (@sam1)", "Sam (@sam2)", "Sam"}));
}

TEST_F(GroupPaneTest, AUserWithoutNameOrDisplayNameShowsAnEmptyCircle) {
  // The users are written straight into the model, so a pull would replace them.
  group().pulledOnce = true;  // the tab's opening pulls nothing
  group().users = {tovs::UserPayload{.name = "", .displayName = ""}, tovs::UserPayload{.name = "ada", .displayName = "User ada"}};
  // Writing to the list tells nobody; the pane learns of it through this call.
  group().notifyListeners();
  engine::spawn(shownPage_->handleTabSelection(4));
  ASSERT_TRUE(test_support::pumpUntil([&] { return list() != nullptr; }));
  settle();
  EXPECT_EQ(labels(), (Labels{"", "User ada"}));
  EXPECT_EQ(body()->rows().at(0).initial, "");
  // The letter is the label's first, so U from "User ada" and not the a of the login name.
  EXPECT_EQ(body()->rows().at(1).initial, "U");
}

TEST_F(GroupPaneTest, ADeviceGroupShowsItsDevicesByExactNameAndATapAgainShowsAll) {
  // Three names that a comparison without case, or by the beginning, would mix up.
  for (const char* name : {"Lab", "lab", "Lab 2"}) books_->addDeviceGroup(name);
  books_->addDevice(device("a", "ada", "Lab"));
  books_->addDevice(device("b", "ada", "lab"));
  books_->addDevice(device("c", "ada", "Lab 2"));
  // Has neither owner nor group, so it can show only while nothing is selected.
  books_->addDevice(device("d", "", ""));
  openPane();
  EXPECT_EQ(labels(), (Labels{"Lab", "Lab 2", "lab", "User ada"}));
  EXPECT_EQ(shownDevices(), (Labels{"a", "b", "c", "d"}));

  clickRow("Lab");
  EXPECT_TRUE(group().isSelectedDeviceGroup.get());
  EXPECT_TRUE(row("Lab")->selected);
  EXPECT_FALSE(row("lab")->selected);
  EXPECT_EQ(shownDevices(), (Labels{"a"}));
  // A second click on the selected row takes the selection back, and all devices return.
  clickRow("Lab");
  EXPECT_EQ(group().selectedAccessibleItemName.get(), "");
  EXPECT_EQ(shownDevices(), (Labels{"a", "b", "c", "d"}));
  clickRow("lab");
  EXPECT_EQ(shownDevices(), (Labels{"b"}));
  // A row of the other kind with the selected name clears the selection too.
  group().users.push_back(tovs::UserPayload{.name = "lab", .displayName = "Lab user"});
  group().notifyListeners();
  settle();
  // The group lab is still selected. Clicking the user of that name counts as clicking the
  // selected row again, so it clears the selection and does not move it to the user.
  clickRow("Lab user");
  EXPECT_EQ(group().selectedAccessibleItemName.get(), "");
  EXPECT_FALSE(group().isSelectedDeviceGroup.get());
}

TEST_F(GroupPaneTest, ADeviceWithoutLoginNameNeverMatchesAUser) {
  addUser("bob", "Bob");
  books_->addDeviceGroup("Ops");
  books_->addDevice(device("mine", "ada", ""));
  books_->addDevice(device("nobody", "", ""));
  books_->addDevice(device("nobody-ops", "", "Ops"));
  openPane();
  clickRow("User ada");
  EXPECT_EQ(shownDevices(), (Labels{"mine"}));
  clickRow("Bob");
  // Bob owns nothing, and the two devices with an empty owner must not fall to him.
  EXPECT_EQ(shownDevices(), Labels{});
  type("ad");
  // The search lists only ada. An empty owner is no match for her, and the group Ops is not
  // listed, so nobody-ops stays out as well.
  EXPECT_EQ(shownDevices(), (Labels{"mine"}));
}

TEST_F(GroupPaneTest, ASearchKeepsAGroupsDevicesOnlyWhileTheGroupIsListed) {
  addUser("bob", "Ops Lead");
  books_->addDeviceGroup("Ops");
  books_->addDevice(device("listed", "ada", "Ops"));
  books_->addDevice(device("unlisted", "ada", "Ops-old"));
  books_->addDevice(device("owned", "bob", "Other"));
  openPane();
  type("OPS");
  EXPECT_EQ(labels(), (Labels{"Ops", "Ops Lead"}));
  // The first stays through its group, the last through bob, whose display name matches. The
  // device in Ops-old drops out: its group's name contains the text, but no such group is in the
  // column, and its owner ada is not listed.
  EXPECT_EQ(shownDevices(), (Labels{"listed", "owned"}));
}

TEST_F(GroupPaneTest, TheSearchTextOutlivesATabSwitch) {
  addUser("bob", "Bob");
  openPane();
  type("bo");
  engine::spawn(shownPage_->handleTabSelection(0));
  // The column has to be gone before going back, or the check would look at a pane that was never
  // left.
  ASSERT_TRUE(test_support::pumpUntil([&] { return list() == nullptr; }));
  engine::spawn(shownPage_->handleTabSelection(4));
  ASSERT_TRUE(test_support::pumpUntil([&] { return list() != nullptr; }));
  settle();
  EXPECT_EQ(search()->text().toStdString(), "bo");
  EXPECT_EQ(labels(), (Labels{"Bob"}));
}

TEST_F(GroupPaneTest, ADevicesMenuOffersTheSessionsAndAddingToABook) {
  // Written out by hand because device() always gives Linux and a blank user name.
  books_->addDevice({{"id", "555000111"}, {"user_name", "ada"}, {"device_group_name", ""},
                     {"info", {{"device_name", "office-pc"}, {"username", "carla"}, {"os", "Windows / 11"}}}});
  openPane();
  MyGroupPeerView* view = body()->peerView();
  // The grid makes its cards after the pane has opened, so the first one has to be waited for.
  ASSERT_TRUE(test_support::pumpUntil([&] { return view->grid()->cardAt(0) != nullptr; })) << "no card";
  PeerCard* card = view->grid()->cardAt(0);
  QTest::mouseClick(card, Qt::LeftButton, {}, card->moreRect().center());
  ASSERT_TRUE(test_support::pumpUntil([&] { return !peers_test::openMenuItems(window()).empty(); })) << "no menu";
  std::vector<std::string> entries;
  for (QWidget* item : peers_test::openMenuItems(window())) entries.push_back(peers_test::itemText(item).toStdString());
  // Compares the whole menu in its order, so an entry added, dropped or moved shows up here.
  EXPECT_EQ(entries, (std::vector<std::string>{tr("Connect"), tr("Transfer file"), tr("View camera"),
                                               tr("Terminal") + " (beta)", tr("Terminal (Run as administrator)") + " (beta)",
                                               tr("TCP tunneling"), tr("Always connect via relay"),
                                               tr("Add to address book")}));
  // Closed so that no open menu is left when the window goes.
  peers_test::openMenu(window())->close();
  settle();
}

TEST_F(GroupPaneTest, SignedOutShowsOnlyTheLoginButton) {
  books_->addDeviceGroup("Ops");
  books_->addDevice(device("d1", "ada", "Ops"));
  openPane();
  // An empty user name is what the pane takes as signed out; the server is not asked.
  user().userName.set("");
  settle();
  EXPECT_FALSE(list()) << "the column is gone";
  auto* login = shown<QPushButton>("loginPromptButton");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->text().toStdString(), tr("Login"));
}

TEST_F(GroupPaneTest, ABadServersFailureIsOneShortLineWrappedInsideThePane) {
  books_->addDevice(device("d1", "ada", ""));
  openPane();
  // Taken before the failures, since a long line that does not wrap would push the window wider.
  const int width = root()->width();
  struct Case {
    const char* name;
    account_test::HttpReply reply;
    std::string start;
  };
  // Without a blank there is nowhere to wrap a line, so this text is the hard case for the layout.
  const std::string noBlanks(5000, 'g');
  const Case cases[] = {
      {"garbage with 200", {.status = 200, .body = noBlanks + "\r\nServer: bad\r\n", .contentType = "text/plain"}, "HTTP 200, OK: ggg"},
      {"500 with a long page", {.status = 500, .body = "<html>\n" + std::string(3000, 'e') + "</html>", .contentType = "text/html"},
       "HTTP 500, Internal Server Error: <html> eee"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Answers the next request for the users with this reply, so each round has a failure of its
    // own.
    server_->http().scriptNext("GET", "/api/users", {c.reply});
    run(group().pull(true));
    settle();
    auto* banner = shown<QWidget>("errorBanner");
    ASSERT_TRUE(banner);
    QLabel* text = banner->findChild<QLabel*>("errorText");
    // Zero-width spaces in the text let the long run wrap. They are not part of the message and
    // are taken out before comparing.
    const std::string shownText = text->text().remove(QChar(0x200B)).toStdString();
    const std::string prefix = tr("pull_group_failed_tip") + ": " + c.start;
    EXPECT_EQ(shownText.substr(0, prefix.size()), prefix);
    EXPECT_LT(text->text().remove(QChar(0x200B)).size(), 200) << "at most about 120 characters of the body";
    // Both bodies contain line breaks; the second one's turns into the blank after <html>.
    EXPECT_FALSE(text->text().contains('\n'));
    EXPECT_EQ(root()->width(), width) << "the window keeps its width";
    const QRect inPage(text->mapTo(shownPage_, QPoint(0, 0)), text->size());
    EXPECT_LE(inPage.right(), shownPage_->width()) << "the text stays inside the pane";
    EXPECT_GT(text->height(), text->fontMetrics().height()) << "the long line wraps";
  }
}

TEST_F(GroupPaneTest, AFailedPullShowsItsBannerOverTheOldListsUntilClosed) {
  books_->addDeviceGroup("Ops");
  books_->addDevice(device("d1", "ada", "Ops"));
  openPane();
  // Only the second pull fails; openPane has already brought the lists that must stay.
  server_->http().scriptNext("GET", "/api/users", {account_test::HttpReply::json({{"note", "down"}}, 500)});
  run(group().pull());
  settle();
  auto* banner = shown<QWidget>("errorBanner");
  ASSERT_TRUE(banner) << "no banner";
  EXPECT_EQ(banner->findChild<QLabel*>("errorText")->text().toStdString(),
            tr("pull_group_failed_tip") + ": " + tr(R"(HTTP 500, Internal Server Error: {"note":"down"})"));
  EXPECT_EQ(labels(), (Labels{"Ops", "User ada"}));
  EXPECT_EQ(shownDevices(), (Labels{"d1"}));
  // Closing the banner empties pullError, and with the error gone the banner goes too.
  QTest::mouseClick(banner->findChild<QToolButton*>(), Qt::LeftButton);
  settle();
  EXPECT_EQ(group().pullError.get(), "");
  EXPECT_FALSE(shown<QWidget>("errorBanner"));
}

TEST_F(GroupPaneTest, TheFirstPullShowsProgressUntilItsAnswerComes) {
  // The delay keeps the pull under way long enough to see the progress. openPane is not used here,
  // because it would pull before the tab opens.
  server_->http().scriptNext("GET", "/api/device-group/accessible",
                             {account_test::HttpReply{.status = 200, .body = R"({"total":0,"data":[]})", .delay = std::chrono::milliseconds(300)}});
  engine::spawn(shownPage_->handleTabSelection(4));
  ASSERT_TRUE(test_support::pumpUntil([&] { return group().loading.get(); })) << "the tab does not pull";
  settle();
  ASSERT_TRUE(body());
  EXPECT_NE(body()->currentWidget()->findChild<common::BusyIndicator*>(), nullptr);
  ASSERT_TRUE(waitFor([&] { return !group().loading.get(); }));
  settle();
  // The answer holds no device group, and the column appears all the same.
  EXPECT_TRUE(list());
}

}  // namespace
}  // namespace group_autocomplete_test
