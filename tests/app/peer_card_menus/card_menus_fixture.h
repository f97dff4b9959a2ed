#pragma once
// Peer cards on the signed-in test page: placing a card, opening its menu with real clicks, the toasts on
// screen and the session windows the window asked for.
#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "common/widgets/peer_card.h"
#include "models/peer_model.h"
#include "models/peer_tab_model.h"
#include "ab_ui_fixture.h"

namespace card_menus_test {

using namespace ab_ui_test;
using models::Peer;
using models::PeerTabIndex;

struct Toast {
  std::string text;
  bool error;
  bool operator==(const Toast&) const = default;
};

class CardMenusTest : public AbUiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A 220 x 140 card of the peer in the tab, on the page.
  PeerCard* placeCard(const Peer& peer, PeerTabIndex tab);
  void discard(PeerCard* card);
  // Presses and releases the card's "more" button; waits for the menu.
  void openCardMenu(PeerCard* card);
  // Opens the card's menu and picks the entry.
  void pick(PeerCard* card, const QString& entry);
  // Takes the toasts off the screen, so that the next one can be told from them.
  void clearToasts();
  // The toasts on screen, oldest first.
  std::vector<Toast> toasts();
  // Adds the books to the server, pulls them and makes the named one current.
  void useBooks(const std::vector<account_test::SeedBook>& books, const std::string& current);
  // The current book's peer with the ID.
  Peer bookPeer(const std::string& id);
  // A shown label with exactly this text, or null.
  QLabel* shownLabel(const QString& text);
  // Clicks the shown button labelled with the translated key.
  void clickButton(const std::string& key);
  QAbstractButton* shownButton(const std::string& key);
  // Core calls of these operations since the test's start, as "name [args]".
  std::vector<std::string> callsTo(std::initializer_list<const char*> operations);

  // The arguments of every session the window asked the main window to open.
  std::vector<Json> sessions_;
  // Whether the terminal-admin flag had been set when each session was asked for.
  std::vector<bool> adminSetBefore_;
  std::vector<PeerCard*> cards_;
};

}  // namespace card_menus_test
