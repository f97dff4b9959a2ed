// The home page's rules as pure functions: the card due, the status row, the remote-control block and the ID
// field's suggestions.
#include <gtest/gtest.h>

#include "common/remote_block.h"
#include "common/widgets/autocomplete.h"
#include "desktop/pages/home_cards.h"
#include "desktop/widgets/online_status_widget.h"
#include "models/peer_model.h"

namespace {

using desktop::HomeCardInputs;
using desktop::HomeCardKind;

// The base on which no card is due, as the NothingDue case checks. A test changes just the inputs
// it is about, so a new field that makes a card due by default would disturb the cases built on
// it.
HomeCardInputs normal() {
  HomeCardInputs in;
  in.uriPrefix = "kestrio://";
  in.appName = "Norvane";
  in.newVersion = "1.2.3";
  return in;
}

// One row of the table: change edits the normal inputs, an empty card expects no card at all, and
// quit says whether the quit button must show. Rows that leave quit out expect no button.
struct CardCase {
  const char* name;
  std::function<void(HomeCardInputs&)> change;
  std::optional<HomeCardKind> card;
  bool quit = false;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages in place of the struct's raw bytes.
void PrintTo(const CardCase& c, std::ostream* out) { *out << c.name; }

class HomeCardRules : public testing::TestWithParam<CardCase> {};

TEST_P(HomeCardRules, FirstRuleThatAppliesWins) {
  HomeCardInputs in = normal();
  GetParam().change(in);
  desktop::HomeCardChoice choice = desktop::chooseHomeCard(in);
  // Stops the test when just one side has a card. Past this point both have one or neither has, so
  // reading the expected kind under the check of choice.card never touches an empty optional.
  ASSERT_EQ(choice.card.has_value(), GetParam().card.has_value());
  if (choice.card) EXPECT_EQ(choice.card->kind, *GetParam().card);
  EXPECT_EQ(choice.quitButton, GetParam().quit);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, HomeCardRules,
    testing::Values(
        CardCase{"NothingDue", [](HomeCardInputs&) {}, std::nullopt},
        CardCase{"IncomingOnlyWithNoCardShowsQuit", [](HomeCardInputs& in) { in.incomingOnly = true; }, std::nullopt,
                 true},
        CardCase{"Update", [](HomeCardInputs& in) { in.updateUrl = "https://u"; }, HomeCardKind::update},
        CardCase{"UpdateNeverForACustomClient",
                 [](HomeCardInputs& in) {
                   // The same address makes the update card due in the case above; the custom
                   // client flag alone suppresses it.
                   in.updateUrl = "https://u";
                   in.customClient = true;
                 },
                 std::nullopt},
        CardCase{"UpdateNeverWithoutTheSchemeName",
                 [](HomeCardInputs& in) {
                   // The address is set here too, but the update card also needs the prefix that
                   // normal() gives, so another prefix leaves no card.
                   in.updateUrl = "https://u";
                   in.uriPrefix = "other://";
                 },
                 std::nullopt},
        CardCase{"ClosedUpdateCardStaysClosed",
                 [](HomeCardInputs& in) {
                   in.updateUrl = "https://u";
                   in.updateCardClosed = true;
                 },
                 std::nullopt},
        CardCase{"ErrorBeforePermissions",
                 [](HomeCardInputs& in) {
                   // Three conditions hold at once and a single card comes back, so this pins the
                   // order: the service error is chosen before the missing permissions.
                   in.lastServiceError = "broken";
                   in.canScreenRecording = false;
                   in.canInputMonitoring = false;
                 },
                 HomeCardKind::serviceError},
        CardCase{"ScreenRecordingBeforeAccessibility",
                 [](HomeCardInputs& in) {
                   // With both missing, screen recording is asked for first. Accessibility gets
                   // its turn once screen recording is granted, as the next case shows with
                   // processTrusted alone set to false.
                   in.canScreenRecording = false;
                   in.processTrusted = false;
                 },
                 HomeCardKind::screenRecording},
        CardCase{"Accessibility", [](HomeCardInputs& in) { in.processTrusted = false; }, HomeCardKind::accessibility},
        CardCase{"OutgoingOnlyKeepsOnlyInputMonitoring",
                 [](HomeCardInputs& in) {
                   // Without outgoingOnly the screen recording card would win here. With it,
                   // screen recording and accessibility are passed over and the choice falls
                   // through to input monitoring.
                   in.outgoingOnly = true;
                   in.canScreenRecording = false;
                   in.processTrusted = false;
                   in.canInputMonitoring = false;
                 },
                 HomeCardKind::inputMonitoring},
        CardCase{"OutgoingOnlyNeverScreenOrDaemon",
                 [](HomeCardInputs& in) {
                   // Here input monitoring is left granted, so nothing remains to fall through to:
                   // neither the missing screen recording nor the missing daemon yields a card.
                   in.outgoingOnly = true;
                   in.canScreenRecording = false;
                   in.installed = true;
                   in.installedDaemon = false;
                 },
                 std::nullopt},
        CardCase{"DaemonWhenInstalledAndRunning",
                 [](HomeCardInputs& in) {
                   // The daemon card needs three things together: the app installed, the daemon
                   // not installed, and the service not stopped. The two cases after this one
                   // break one of them each and expect no card.
                   in.installed = true;
                   in.installedDaemon = false;
                 },
                 HomeCardKind::installDaemon},
        CardCase{"NoDaemonCardWhileStopped",
                 [](HomeCardInputs& in) {
                   in.installed = true;
                   in.installedDaemon = false;
                   in.serviceStopped = true;
                 },
                 std::nullopt},
        CardCase{"NoDaemonCardUninstalled", [](HomeCardInputs& in) { in.installedDaemon = false; }, std::nullopt}),
    [](const testing::TestParamInfo<CardCase>& info) { return std::string(info.param.name); });

TEST(HomeCardTexts, UpdateCardNamesTheVersionAndItsAction) {
  HomeCardInputs in = normal();
  in.updateUrl = "https://u";
  auto download = desktop::chooseHomeCard(in).card;
  ASSERT_TRUE(download);
  EXPECT_EQ(download->title, "Status");
  // The text holds the app name from the inputs inside the braces, while the version travels
  // separately in textSuffix.
  EXPECT_EQ(download->text, "new-version-of-{Norvane}-tip");
  EXPECT_EQ(download->textSuffix, " (1.2.3).");
  EXPECT_EQ(download->button, "Download");
  EXPECT_TRUE(download->closeButton);
  EXPECT_FALSE(download->help);
  // The same inputs with installed set turn the Download button into Update and add the Changelog
  // help. Its link is the release notes prefix followed by the new version, so it ends in 1.2.3.
  in.installed = true;
  auto update = desktop::chooseHomeCard(in).card;
  EXPECT_EQ(update->button, "Update");
  EXPECT_EQ(update->help, "Changelog");
  EXPECT_EQ(update->link, std::string(desktop::kReleaseNotesPrefix) + "1.2.3");
}

TEST(HomeCardTexts, HideHelpCardsLeavesOnlyTheDaemonCard) {
  for (HomeCardKind kind : {HomeCardKind::update, HomeCardKind::serviceError, HomeCardKind::screenRecording,
                            HomeCardKind::accessibility, HomeCardKind::inputMonitoring}) {
    // Each pass makes exactly one condition true. For the accessibility pass, for example, just
    // processTrusted is false and the address and the error are empty, so the kind that comes back
    // must be the one the loop asked for.
    HomeCardInputs in = normal();
    in.updateUrl = kind == HomeCardKind::update ? "https://u" : "";
    in.lastServiceError = kind == HomeCardKind::serviceError ? "e" : "";
    in.canScreenRecording = kind != HomeCardKind::screenRecording;
    in.processTrusted = kind != HomeCardKind::accessibility;
    in.canInputMonitoring = kind != HomeCardKind::inputMonitoring;
    auto card = desktop::chooseHomeCard(in).card;
    ASSERT_TRUE(card);
    EXPECT_EQ(card->kind, kind);
    // The second argument is the hide-help-cards switch: the same card is drawn with it off and
    // dropped with it on.
    EXPECT_TRUE(desktop::homeCardDrawn(*card, false));
    EXPECT_FALSE(desktop::homeCardDrawn(*card, true));
  }
  // Built by hand with just the kind and the tip text, since this part is about drawing and not
  // about choosing. This card is still drawn with the switch on.
  desktop::HomeCard daemon{.kind = HomeCardKind::installDaemon, .text = desktop::kInstallDaemonTip};
  EXPECT_TRUE(desktop::homeCardDrawn(daemon, true));
}

TEST(StatusRows, StoppedServiceWinsAndTheNumberMapsToAStatus) {
  using consts::SvcStatus;
  // 0 and 1 have a status of their own. The values tried on either side, -1 and 2, both count as
  // not ready.
  EXPECT_EQ(desktop::svcStatusOf(0), SvcStatus::connecting);
  EXPECT_EQ(desktop::svcStatusOf(1), SvcStatus::ready);
  EXPECT_EQ(desktop::svcStatusOf(-1), SvcStatus::notReady);
  EXPECT_EQ(desktop::svcStatusOf(2), SvcStatus::notReady);
  struct Row {
    bool stopped;
    SvcStatus status;
    const char* colour;
    const char* text;
  };
  // The first two rows differ in status yet expect the same colour and text, which shows that a
  // stopped service hides even a ready status. The other three rows run with the service up and
  // depend on the status.
  for (const Row& r : {Row{true, SvcStatus::ready, "#f5853b", "Service is not running"},
                       Row{true, SvcStatus::notReady, "#f5853b", "Service is not running"},
                       Row{false, SvcStatus::connecting, "#f5853b", "connecting_status"},
                       Row{false, desktop::svcStatusOf(2), "#e04f5f", "not_ready_status"},
                       Row{false, SvcStatus::ready, "#32bea6", "Ready"}}) {
    desktop::ConnStatusRow row = desktop::connStatusRow(r.stopped, r.status);
    // QColor::name() gives lower-case #rrggbb, so the colours in the table must be written that
    // way.
    EXPECT_EQ(row.dot.name().toStdString(), r.colour) << r.text;
    EXPECT_EQ(row.text, r.text);
  }
}

TEST(StatusRows, SetupLinkOnlyWhenReadyPublicAndRunning) {
  using consts::SvcStatus;
  // The one combination that shows the link. The four lines after it start from this one and spoil
  // a single argument each, so each condition is shown to be needed by itself.
  EXPECT_TRUE(desktop::showsSetupServerLink(false, SvcStatus::ready, true));
  EXPECT_FALSE(desktop::showsSetupServerLink(true, SvcStatus::ready, true));
  EXPECT_FALSE(desktop::showsSetupServerLink(false, SvcStatus::connecting, true));
  EXPECT_FALSE(desktop::showsSetupServerLink(false, SvcStatus::notReady, true));
  EXPECT_FALSE(desktop::showsSetupServerLink(false, SvcStatus::ready, false));
}

TEST(RemoteBlockRules, SessionAnswerThenAccessModeThenTheOption) {
  struct Case {
    const char* session;
    const char* mode;
    const char* allow;
    bool blockable;
  };
  // A session answer of "true" or "false" settles it: "true" is not blockable even in view mode,
  // "false" is blockable even in full mode. Any other answer, such as "" or "x", passes to the
  // mode, where view is blockable and full is not. Another mode leaves it to the option, where
  // exactly "Y" prevents blocking; "N", "" and the lower-case "y" do not.
  for (const Case& c : {Case{"true", "view", "N", false}, Case{"true", "", "", false},
                        Case{"false", "full", "Y", true}, Case{"", "view", "Y", true}, Case{"x", "full", "N", false},
                        Case{"", "custom", "Y", false}, Case{"", "custom", "N", true}, Case{"", "", "", true},
                        Case{"", "", "y", true}}) {
    EXPECT_EQ(common::canBeBlockedBy(c.session, c.mode, c.allow), c.blockable)
        << c.session << "/" << c.mode << "/" << c.allow;
  }
}

TEST(RemoteBlockRules, OnlyAMouseTimeUnder120MsOldBlocks) {
  const int64_t now = 1'700'000'000'000;
  // A double holds millisecond counts of this size exactly, so the conversion does not blur the
  // limit: an age of 119 blocks and an age of 120 no longer does.
  EXPECT_TRUE(common::mouseTimeBlocks(now, static_cast<double>(now - 119)));
  EXPECT_FALSE(common::mouseTimeBlocks(now, static_cast<double>(now - 120)));
  EXPECT_TRUE(common::mouseTimeBlocks(now, static_cast<double>(now)));
  // Zero simply reads as a very old time, 1.7 trillion ms ago.
  EXPECT_FALSE(common::mouseTimeBlocks(now, 0));
  // Comparisons with NaN are false, so a rule written the other way round, as "not older than",
  // would block here.
  EXPECT_FALSE(common::mouseTimeBlocks(now, std::nan("")));
}

TEST(Autocomplete, QueryAndMatchesOverTheFourFields) {
  // Spaces are dropped when the rest is digits, so an ID typed in groups still matches. One letter
  // is enough to keep them: "12a 4" stays as typed, and "My Host" is just lower-cased.
  EXPECT_EQ(common::autocompleteQuery("123 456"), "123456");
  EXPECT_EQ(common::autocompleteQuery("My Host"), "my host");
  EXPECT_EQ(common::autocompleteQuery("12a 4"), "12a 4");
  auto peer = [](const char* id, const char* username, const char* hostname, const char* alias) {
    models::Peer p;
    p.id = id;
    p.username = username;
    p.hostname = hostname;
    p.alias = alias;
    return p;
  };
  // Each peer carries its text in a different field, so a hit on one of them shows which field was
  // searched. The fields left empty must not match anything.
  std::vector<models::Peer> peers{peer("123456789", "", "", ""), peer("222", "Alice", "", ""),
                                  peer("333", "", "My Host", ""), peer("444", "", "", "Office PC")};
  // Takes the raw typed text through the same two steps in order, query first and matching second,
  // and returns the ids in the order of the matches.
  auto ids = [&](const std::string& typed) {
    std::vector<std::string> out;
    for (const auto& p : common::autocompleteMatches(peers, common::autocompleteQuery(typed))) out.push_back(p.id.toStdString());
    return out;
  };
  // "234 56" becomes "23456", which sits in the middle of 123456789, so a match need not start at
  // the beginning.
  EXPECT_EQ(ids("234 56"), std::vector<std::string>{"123456789"});
  EXPECT_EQ(ids("ALI"), std::vector<std::string>{"222"});
  EXPECT_EQ(ids("my host"), std::vector<std::string>{"333"});
  EXPECT_EQ(ids("office"), std::vector<std::string>{"444"});
  // Several hits keep the order of the peer list. "3" is found inside 123456789 and in 333, but
  // not in 222 or 444.
  EXPECT_EQ(ids("3"), (std::vector<std::string>{"123456789", "333"}));
  EXPECT_TRUE(ids("zzz").empty());
}

TEST(Autocomplete, ListHeightByCandidateCount) {
  // The steps are uneven (52, 48, 46, 47), so a fixed row height times the count would not give
  // these numbers. From five candidates on the height stays at 200, and with none it is 0.
  const std::vector<std::pair<size_t, int>> table{{0, 0}, {1, 52}, {2, 100}, {3, 146}, {4, 193}, {5, 200}, {40, 200}};
  for (auto [n, height] : table) EXPECT_EQ(common::autocompleteListHeight(n), height) << n;
}

}  // namespace
