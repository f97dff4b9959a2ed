// The entries of each card kind's menu by the card's state: platform, sign-in, favourite, saved password,
// the current book's rule, kind and tags, and the tab in view.
#include <gtest/gtest.h>

#include "models/peer_tab_model.h"
#include "card_menus_fixture.h"

namespace {

using namespace card_menus_test;
using kestrio::standin::Answer;
namespace control = kestrio::standin::control;

// Expected menus are put together from head, which depends on platform and alias, and texts, which
// holds the entries particular to the card. They are compared as whole lists, so order and
// separators count as well as the entries.
class CardMenuTest : public CardMenusTest {
 protected:
  // The session entries every kind starts with.
  QStringList head(const std::string& platform, const std::string& aliasedId = "") {
    // The id follows Connect only for a peer with an alias, as in Connect 123456789; without one
    // the entry is the bare word.
    QStringList texts{QString::fromStdString(tr("Connect") + (aliasedId.empty() ? "" : " " + aliasedId)),
                      QString::fromStdString(tr("Transfer file")), QString::fromStdString(tr("View camera")),
                      QString::fromStdString(tr("Terminal") + " (beta)")};
    if (platform == "Windows") texts << QString::fromStdString(tr("Terminal (Run as administrator)") + " (beta)");
    // An empty or unknown platform still gets tunneling, as only Android is excluded, whereas the
    // administrator terminal above needs exactly Windows.
    if (platform != "Android") texts << QString::fromStdString(tr("TCP tunneling"));
    texts << QString::fromStdString(tr("Always connect via relay"));
    return texts;
  }
  QStringList texts(const std::vector<const char*>& keys) {
    QStringList out;
    // A dash stands for a separator and is passed on without translation.
    for (const char* key : keys) out << (std::string(key) == "-" ? QString("-") : QString::fromStdString(tr(key)));
    return out;
  }
};

struct CoreCase {
  const char* name;
  PeerTabIndex tab;
  const char* platform;
  const char* alias;
  bool signedIn;
  bool favourite;
  bool savedPassword;
  std::vector<const char*> after;  // the entries after the head
};

// Being signed in adds the address-book entry for each kind of core-fed card here. An accessible
// device has nothing else after the head, so when signed out its menu is the head alone.
TEST_F(CardMenuTest, CoreFedCardsOfferTheirKindsEntries) {
  const std::vector<CoreCase> cases = {
      {"recent, signed out", PeerTabIndex::recent, "Linux", "", false, false, false,
       {"-", "Rename", "Add to Favorites", "-", "Delete"}},
      {"recent Windows favourite with a password, signed in", PeerTabIndex::recent, "Windows", "Office", true, true, true,
       {"-", "Rename", "Forget Password", "Remove from Favorites", "Add to address book", "-", "Delete"}},
      {"favourite Android, signed in", PeerTabIndex::fav, "Android", "", true, false, false,
       {"-", "Rename", "Remove from Favorites", "Add to address book", "-", "Delete"}},
      {"discovered without platform, favourite", PeerTabIndex::lan, "", "", false, true, false,
       {"WOL", "Remove from Favorites", "-", "Delete"}},
      {"discovered, signed in", PeerTabIndex::lan, "Mac OS", "", true, false, false,
       {"WOL", "Add to Favorites", "Add to address book", "-", "Delete"}},
      {"accessible device, signed in", PeerTabIndex::group, "Linux", "", true, false, false, {"Add to address book"}},
      {"accessible device, signed out", PeerTabIndex::group, "Linux", "", false, false, false, {}},
  };
  for (const CoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The list holds another id beside the card's, so the menu has to look for this peer and
    // cannot just check that the list has entries.
    control::script("main_get_fav", Answer{c.favourite ? nlohmann::json{"7", "123456789"} : nlohmann::json::array()});
    control::script("main_peer_has_password", Answer{c.savedPassword});
    user().userName.set(c.signedIn ? "ada" : "");
    Peer peer;
    peer.id = "123456789";
    peer.platform = c.platform;
    peer.alias = c.alias;
    PeerCard* card = placeCard(peer, c.tab);
    // Taken after the card is placed, so only reads made by opening the menu are counted.
    const size_t favReadsBefore = control::callsOf("main_get_fav").size();
    openCardMenu(card);
    const QStringList expected = head(c.platform, *c.alias ? "123456789" : "") + texts(c.after);
    EXPECT_EQ(menuTexts(), expected);
    // Recent and discovered menus must look up whether to offer adding or removing. A favourites
    // card always offers removal and an accessible device neither, so those two must not ask the
    // core.
    const bool readsFavourites = c.tab == PeerTabIndex::recent || c.tab == PeerTabIndex::lan;
    EXPECT_EQ(control::callsOf("main_get_fav").size() - favReadsBefore, readsFavourites ? 1u : 0u);
    // The old menu has to be gone before the next case, because openCardMenu takes any visible
    // entries as a sign that its menu has opened.
    peers_test::openMenu(window())->close();
    ASSERT_TRUE(waitFor([&] { return menuTexts().isEmpty(); }));
    discard(card);
  }
}

TEST_F(CardMenuTest, ARecentMenuReadsTheFavouritesThenTheRelaySwitchThenTheSavedPassword) {
  Peer peer;
  peer.id = "42";
  openCardMenu(placeCard(peer, PeerTabIndex::recent));
  // callsTo keeps the order of the log, so this checks the sequence and that each call is made
  // once.
  EXPECT_EQ(callsTo({"main_get_fav", "main_get_peer_option", "main_peer_has_password"}),
            (std::vector<std::string>{R"(main_get_fav [])", R"(main_get_peer_option ["42","force-always-relay"])",
                                      R"(main_peer_has_password ["42"])"}));
}

struct BookCase {
  const char* name;
  std::vector<account_test::SeedBook> books;
  const char* current;
  int tabInView;
  // Only the id is read from this. The card itself shows the peer as the pulled book holds it, so
  // the books above must contain the same id.
  Json peer;
  std::vector<const char*> after;
};

// Each case seeds its own books and opens a single menu, so nothing carries over from one case to
// the next.
class AddressBookCardMenuTest : public CardMenuTest, public ::testing::WithParamInterface<BookCase> {};

TEST_P(AddressBookCardMenuTest, TheBooksRightsKindAndTagsDecide) {
  const BookCase& c = GetParam();
  useBooks(c.books, c.current);
  ffi().peerTabModel->setCurrentTab(c.tabInView);
  openCardMenu(placeCard(bookPeer(c.peer["id"]), PeerTabIndex::ab));
  // The seeded peers are all Linux without an alias, so the head is the same in every case and
  // only the entries after it vary.
  QStringList expected = head("Linux");
  expected << texts(c.after);
  EXPECT_EQ(menuTexts(), expected);
}

// The tags belong to the book and not to its peers; the peers seeded here have none of their own.
account_test::SeedBook seedBook(const std::string& guid, const std::string& name, bool personal, int rule,
                                std::vector<Json> peers, std::vector<std::string> tags = {}) {
  account_test::SeedBook seeded = account_test::bookForAda(guid, name, personal, rule);
  seeded.peers = std::move(peers);
  for (const std::string& tag : tags) seeded.tags.push_back({{"name", tag}, {"color", 0xFF00AA00u}});
  return seeded;
}

Json bookPeerJson(const std::string& id, const std::string& hash = "", const std::string& password = "") {
  Json peer = {{"id", id}, {"hash", hash}, {"username", ""}, {"hostname", "h"}, {"platform", "Linux"},
               {"alias", ""}, {"tags", Json::array()}};
  // The password key is left out when there is none, while the hash key is always present, even if
  // empty.
  if (!password.empty()) peer["password"] = password;
  return peer;
}

// In the personal book this hash brings Forget Password. In a shared book it has no such effect,
// and the peer counts as one without a password.
const Json kHashed = bookPeerJson("111", "stored-hash");
const Json kPlain = bookPeerJson("111");
const Json kWithPassword = bookPeerJson("111", "", "pw-1");

// Edit Tag appears where the book has tags, even if the peer has none, but not under rule 1. That
// rule leaves only copying and Exist in, while 2 and 3 allow changes. In a shared book the
// password entry reads Change Password when the peer has one and Set shared password when not. The
// personal book offers Add to address book only from another tab, here 0 and not 3.
INSTANTIATE_TEST_SUITE_P(
    Books, AddressBookCardMenuTest,
    ::testing::Values(
        BookCase{"PersonalWithTagsAndAStoredHash",
                 {seedBook("p1", "My address book", true, 3, {kHashed}, {"work"})}, "My address book", 3, kHashed,
                 {"-", "Rename", "Forget Password", "Edit Tag", "Edit note", "Exist in", "-", "Delete"}},
        BookCase{"PersonalWithoutTagsOrHash", {seedBook("p1", "My address book", true, 3, {kPlain})}, "My address book",
                 3, kPlain, {"-", "Rename", "Edit note", "Exist in", "-", "Delete"}},
        BookCase{"PersonalSeenFromAnotherTab", {seedBook("p1", "My address book", true, 3, {kPlain})},
                 "My address book", 0, kPlain,
                 {"-", "Rename", "Edit note", "Add to address book", "Exist in", "-", "Delete"}},
        BookCase{"WritableSharedPeerWithAPassword",
                 {seedBook("p1", "My address book", true, 3, {}), seedBook("s1", "Team", false, 2, {kWithPassword})},
                 "Team", 3, kWithPassword,
                 {"-", "Rename", "Change Password", "Edit note", "Add to address book", "Exist in", "-", "Delete"}},
        BookCase{"FullControlSharedPeerWithoutPassword",
                 {seedBook("p1", "My address book", true, 3, {}),
                  seedBook("s1", "Team", false, 3, {kHashed}, {"work"})},
                 "Team", 3, kHashed,
                 {"-", "Rename", "Set shared password", "Edit Tag", "Edit note", "Add to address book", "Exist in", "-",
                  "Delete"}},
        BookCase{"ReadOnlyShared",
                 {seedBook("p1", "My address book", true, 3, {}), seedBook("s1", "Team", false, 1, {kPlain}, {"work"})},
                 "Team", 3, kPlain, {"Add to address book", "Exist in"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
