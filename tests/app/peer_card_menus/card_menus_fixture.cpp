/*
 * Drives peer cards as a user would and records what comes out of them. Cards are placed on the
 * test page, their menus opened and picked from with clicks, and the results read back from
 * toasts, the core's call log and the session requests caught in SetUp. Books must be seeded and
 * pulled through useBooks before bookPeer can find a peer in them. Cards stay listed in cards_
 * until discard or TearDown deletes them.
 */
#include "card_menus_fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>

#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "libkestrio/test_control.h"
#include "toolkit_fixture.h"
#include "utils/inter_window.h"

namespace card_menus_test {

namespace control = kestrio::standin::control;

void CardMenusTest::SetUp() {
  AbUiTest::SetUp();
  // Sessions that the window asks the main window to open.
  engine::MethodChannel(window().messenger().host(), engine::channels::kInterWindow)
      .setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
        const Json request = utils::fromArgument(call.arguments);
        if (call.method == "invoke" && request.value("method", "") == "connect") {
          sessions_.push_back(request["arguments"]);
          // Noted together with the session, so both lists share an index and each entry tells
          // whether the flag was set before that request.
          adminSetBefore_.push_back(!control::callsOf("main_set_env").empty());
        }
        // Every call gets an answer, also those that are not recorded, so that no caller is left
        // waiting.
        result.success(engine::EncodableValue());
      });
}

void CardMenusTest::TearDown() {
  // The cards go before the base teardown, while the window they were built with is still there.
  for (PeerCard* card : cards_) delete card;
  cards_.clear();
  AbUiTest::TearDown();
}

PeerCard* CardMenusTest::placeCard(const Peer& peer, PeerTabIndex tab) {
  auto card = new PeerCard(window(), peer, tab, page());
  card->setFixedSize(220, 140);
  page()->layout()->addWidget(card);
  card->show();
  cards_.push_back(card);
  EXPECT_TRUE(waitFor([&] { return card->isVisible(); }));
  return card;
}

void CardMenusTest::discard(PeerCard* card) {
  // Taken off the list first, or TearDown would delete the card a second time.
  std::erase(cards_, card);
  delete card;
}

void CardMenusTest::openCardMenu(PeerCard* card) {
  leftClick(card, card->moreRect().center());
  ASSERT_TRUE(waitFor([&] { return !menuTexts().isEmpty(); })) << "no menu opened";
}

void CardMenusTest::pick(PeerCard* card, const QString& entry) {
  openCardMenu(card);
  pickMenuItem(entry);
  toolkit_test::settle();
}

void CardMenusTest::clearToasts() {
  // findChildren returns a list of its own, so deleting toasts while going through it does not
  // disturb the loop.
  for (QWidget* toast : root()->window()->findChildren<QWidget*>("toast")) delete toast;
}

std::vector<Toast> CardMenusTest::toasts() {
  std::vector<Toast> found;
  for (QWidget* toast : root()->window()->findChildren<QWidget*>("toast")) {
    if (auto label = toast->findChild<QLabel*>()) {
      found.push_back({label->text().toStdString(), toast->property("error").toBool()});
    }
  }
  return found;
}

void CardMenusTest::useBooks(const std::vector<account_test::SeedBook>& books, const std::string& current) {
  for (const auto& seeded : books) books_->addBook(seeded);
  pullBooks();
  run(ab().setCurrentName(current));
  ASSERT_EQ(ab().currentAbName.get(), current);
  // The new current book may still be loading, and its peers are not complete until that pull
  // ends.
  ASSERT_TRUE(waitFor([&] { return !ab().current().pullRunning; }));
}

Peer CardMenusTest::bookPeer(const std::string& id) {
  const Peer* found = ab().find(id);
  EXPECT_TRUE(found) << id << " is not in the current book";
  // An unknown id fails the test but still yields an empty peer, so the caller does not read
  // through a null pointer.
  return found ? *found : Peer{};
}

QLabel* CardMenusTest::shownLabel(const QString& text) {
  for (QLabel* label : root()->window()->findChildren<QLabel*>()) {
    if (label->isVisible() && label->text() == text) return label;
  }
  return nullptr;
}

QAbstractButton* CardMenusTest::shownButton(const std::string& key) {
  const QString text = QString::fromStdString(tr(key));
  for (QAbstractButton* button : root()->window()->findChildren<QAbstractButton*>()) {
    if (button->isVisible() && button->text() == text) return button;
  }
  return nullptr;
}

void CardMenusTest::clickButton(const std::string& key) {
  QAbstractButton* button = nullptr;
  ASSERT_TRUE(waitFor([&] { return (button = shownButton(key)) != nullptr; }))
      << "no button " << key;
  leftClick(button, button->rect().center());
  toolkit_test::settle();
}

std::vector<std::string> CardMenusTest::callsTo(std::initializer_list<const char*> operations) {
  std::vector<std::string> out;
  // The log is the outer loop, so results come in the order the calls were made, whatever the
  // order of the names given. An entry looks like main_wol ["64"].
  for (const auto& call : control::calls()) {
    for (const char* name : operations) {
      if (call.operation == name) out.push_back(call.operation + " " + call.values().dump());
    }
  }
  return out;
}

}  // namespace card_menus_test
