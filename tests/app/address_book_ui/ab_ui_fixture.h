#pragma once
// The main window of the peer panel, signed in as ada at a local account server that serves her address
// books, under a manual clock; helpers to drive chips, menus and dialogs with real mouse and key events.
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "account_fixture.h"
#include "address_book_server.h"
#include "models/global_ffi.h"
#include "engine/manual_clock.h"
#include "generated_bridge/kestrio_impl.h"
#include "models/ab_model.h"
#include "models/user_model.h"
#include "peers_fixture.h"

namespace ab_ui_test {

using account_fixture::run;
using account_fixture::waitFor;
using account_test::HttpRequest;
using Json = nlohmann::ordered_json;

class AbUiTest : public peers_test::PeersTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  QWidget* home() override;

  models::AbModel& ab() { return *ffi().abModel; }
  models::UserModel& user() { return *ffi().userModel; }
  QWidget* root() { return window().rootWidget(); }
  // The window's home view, where a test puts what it shows.
  QWidget* page() { return page_; }
  std::string tr(const std::string& key);
  bridge::KestrioImpl& core();

  // A book of ada's: personal, or shared with her by bob under the rule.
  account_test::SeedBook book(const std::string& guid, const std::string& name, bool personal, int rule = 3);
  Json peer(const std::string& id, const std::vector<std::string>& tags = {});
  Json tag(const std::string& name, uint32_t color);
  // Pulls the list and the current book, and waits for both.
  void pullBooks();
  std::vector<HttpRequest> requestsTo(const std::string& prefix);
  // Waits until a request to the prefix has been logged; answers the last one.
  HttpRequest awaitRequest(const std::string& prefix);

  // The texts of the open popup menu's items, in order ("-" for a divider).
  QStringList menuTexts();
  // Picks the open menu's item with this text.
  void pickMenuItem(const QString& text);
  // The texts of the red toasts on the window.
  QStringList errorToasts();

  std::unique_ptr<account_test::AccountServer> server_;
  std::unique_ptr<account_test::AddressBookServer> books_;
  std::unique_ptr<engine::ManualClock> clock_;
  QWidget* page_ = nullptr;
};

// Runs the loop while the manual clock moves on by up to span, 100 ms at a time; answers whether done() came
// true by then. For what must not happen: elapse(span) lets that much time pass.
bool withinClock(std::chrono::milliseconds span, const std::function<bool()>& done);
void elapse(std::chrono::milliseconds span);

// Mouse gestures sent as real events.
void leftClick(QWidget* widget, QPoint at);
// Clicks the widget's middle once a click there reaches it (it is laid out and nothing covers it).
void clickWhenReachable(QWidget* widget);
void rightClick(QWidget* widget, QPoint at);
// Types into the focused widget of the window, then presses the key (none: no key).
void typeInto(QWidget* widget, const QString& text);
void pressKey(QWidget* widget, Qt::Key key);
// The visible widget of class W (a Qt class or a class of ours) with the object name under root.
template <typename W>
W* visibleNamed(QWidget* root, const QString& name) {
  for (QWidget* w : root->findChildren<QWidget*>(name)) {
    if (auto typed = dynamic_cast<W*>(w); typed && w->isVisible()) return typed;
  }
  return nullptr;
}
// The pixel colour at a point of a widget as drawn.
QColor pixelAt(QWidget* widget, QPoint at);

}  // namespace ab_ui_test
