/*
 * Signs a peer panel in at a local account server and turns a test's steps into stored options,
 * seeded records and Qt events. SetUp starts the servers and the manual clock before the window,
 * then gives the core the server's address and a token, so that pullBooks can fetch what a test
 * has put into books_. Outgoing requests are read back from the server's log, while menus and
 * toasts are searched for in the widget tree on each call. Checks on things that must not happen
 * move the manual clock through elapse, which runs the event loop between its steps.
 */
#include "ab_ui_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "common/common.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "models/ab_profile.h"
#include "models/platform_model.h"

namespace ab_ui_test {

void AbUiTest::SetUp() {
  server_ = std::make_unique<account_test::AccountServer>();
  books_ = std::make_unique<account_test::AddressBookServer>(*server_);
  // In place before the base builds the window, so that timers started during that build already
  // run on it.
  clock_ = std::make_unique<engine::ManualClock>();
  PeersTest::SetUp();
  run(core().mainSetOption("api-server", server_->url()));
  // The user must exist before a token is issued for her, and the token must be stored before a
  // test pulls books.
  server_->addUser(account_fixture::seededUser("ada"));
  run(core().mainSetLocalOption("access_token", server_->issueToken("ada")));
  run(core().mainSetLocalOption("enable-ui-http-on-core", "N"));
  user().userName.set("ada");
  QWidget* top = root()->window();
  top->resize(1000, 700);
  top->show();
  // The window is really shown and exposed, as the helpers pass over invisible widgets and
  // clickWhenReachable asks what lies under a point.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
}

void AbUiTest::TearDown() {
  // The routes call into the book server: no request may be served once it is gone.
  server_->http().stop();
  PeersTest::TearDown();
  // Released after the base has torn the window down, so that nothing in the window outlives its
  // clock. The account server goes last because the book server was built on it.
  clock_.reset();
  books_.reset();
  server_.reset();
}

QWidget* AbUiTest::home() {
  page_ = new QWidget;
  page_->setObjectName("testPage");
  // Tests add their widgets through page()->layout(), so the layout has to exist from the start.
  auto layout = new QVBoxLayout(page_);
  layout->setContentsMargins(0, 0, 0, 0);
  return page_;
}

std::string AbUiTest::tr(const std::string& key) { return common::translate(window(), key); }

bridge::KestrioImpl& AbUiTest::core() { return models::platformFFI(window()).ffiBind(); }

account_test::SeedBook AbUiTest::book(const std::string& guid, const std::string& name, bool personal, int rule) {
  return account_test::bookForAda(guid, name, personal, rule);
}

Json AbUiTest::peer(const std::string& id, const std::vector<std::string>& tags) {
  // Starts as an array so that a peer without tags carries []; a default Json would stay null when
  // nothing is pushed.
  Json list = Json::array();
  for (const std::string& name : tags) list.push_back(name);
  return {{"id", id}, {"hash", ""}, {"username", ""}, {"hostname", "host-" + id}, {"platform", "Linux"},
          {"alias", ""}, {"tags", list}};
}

Json AbUiTest::tag(const std::string& name, uint32_t color) { return {{"name", name}, {"color", color}}; }

void AbUiTest::pullBooks() {
  run(ab().pullAb(models::ForcePullAb::listAndCurrent));
  // The name is tested first, so current() is asked about its pull only once a current book has
  // been chosen.
  EXPECT_TRUE(waitFor([&] { return !ab().currentAbName.get().empty() && !ab().current().pullRunning; }));
}

std::vector<HttpRequest> AbUiTest::requestsTo(const std::string& prefix) {
  std::vector<HttpRequest> found;
  for (const HttpRequest& request : server_->http().log()) {
    // True where the target starts with the prefix: "/api/ab/peer/add/" finds an add to any book,
    // "/api/ab/peer/add/s1" narrows it to that one.
    if (request.target.rfind(prefix, 0) == 0) found.push_back(request);
  }
  return found;
}

// A matching request logged earlier satisfies the wait at once, so a test that means a later one
// has to clear the log or count. When none comes, the expectation fails and an empty request is
// returned.
HttpRequest AbUiTest::awaitRequest(const std::string& prefix) {
  EXPECT_TRUE(waitFor([&] { return !requestsTo(prefix).empty(); })) << "no request to " << prefix;
  const auto found = requestsTo(prefix);
  return found.empty() ? HttpRequest{} : found.back();
}

QStringList AbUiTest::menuTexts() {
  QStringList texts;
  auto body = peers_test::openMenu(window());
  // An empty list also means that no menu is open, which tests use to see that one has closed.
  if (!body) return texts;
  for (QWidget* child : body->findChildren<QWidget*>()) {
    if (dynamic_cast<material_mod_popup_menu::PopupMenuDivider*>(child)) {
      texts << "-";
    } else if (auto item = dynamic_cast<material_mod_popup_menu::PopupMenuItem*>(child)) {
      texts << peers_test::itemText(item);
    }
  }
  return texts;
}

void AbUiTest::pickMenuItem(const QString& text) {
  elapse(std::chrono::milliseconds(0));  // the menu is laid out
  // Returns right after the click: it may close the menu, and the remaining items of the list may
  // then be gone.
  for (auto item : peers_test::openMenuItems(window())) {
    // The middle of a wide menu's item lies past a short entry's text: the click must still reach the entry.
    if (peers_test::itemText(item) == text) return peers_test::clickItem(item);
  }
  ADD_FAILURE() << "no menu item " << text.toStdString() << " in " << menuTexts().join(", ").toStdString();
}

// Runs events, asks done(), and only then moves the clock, so done() is asked at both ends. A span
// of 300 ms gives four checks and three advances; 250 ms is rounded up to the same. Real time is
// capped at ten seconds, so a stuck condition cannot hang the run.
bool withinClock(std::chrono::milliseconds span, const std::function<bool()>& done) {
  const auto realDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (std::chrono::milliseconds passed{0};; passed += std::chrono::milliseconds(100)) {
    // Many short turns, because one event may queue another or wait for the server's answer, which
    // takes real time and not the clock's.
    for (int turn = 0; turn < 20; ++turn) QApplication::processEvents(QEventLoop::AllEvents, 2);
    if (done()) return true;
    if (passed >= span || std::chrono::steady_clock::now() > realDeadline) return false;
    engine::ManualClock::active()->advance(std::chrono::milliseconds(100));
  }
}

// The condition stays false, so the whole span passes. A span of zero runs one round of events and
// leaves the clock where it is.
void elapse(std::chrono::milliseconds span) { withinClock(span, [] { return false; }); }

QStringList AbUiTest::errorToasts() {
  QStringList texts;
  for (QWidget* entry : root()->window()->findChildren<QWidget*>("toast")) {
    if (entry->property("error").toBool()) texts << entry->findChild<QLabel*>()->text();
  }
  return texts;
}

namespace {

// A press and a release sent to the widget itself: two clicks in a row stay two clicks (never a double click).
void click(QWidget* widget, QPoint at, Qt::MouseButton button) {
  // The press may delete the widget, for instance by closing its menu; the guarded pointer turns
  // null then and the release is not sent.
  QPointer<QWidget> target = widget;
  const QPoint global = widget->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, {});
  QApplication::sendEvent(widget, &press);
  if (!target) return;
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, {});
  QApplication::sendEvent(widget, &release);
}

}  // namespace

void leftClick(QWidget* widget, QPoint at) { click(widget, at, Qt::LeftButton); }

void clickWhenReachable(QWidget* widget) {
  auto reachable = [widget] {
    if (!widget->isVisible() || widget->rect().isEmpty()) return false;
    QWidget* top = widget->window();
    QWidget* hit = top->childAt(widget->mapTo(top, widget->rect().center()));
    // A child lying inside the widget counts as a hit. Any other widget at that point covers it,
    // and the wait goes on.
    return hit && (hit == widget || widget->isAncestorOf(hit));
  };
  EXPECT_TRUE(waitFor(reachable)) << "a click does not reach " << widget->objectName().toStdString();
  leftClick(widget, widget->rect().center());
}

void rightClick(QWidget* widget, QPoint at) { click(widget, at, Qt::RightButton); }

void typeInto(QWidget* widget, const QString& text) { QTest::keyClicks(widget, text); }

void pressKey(QWidget* widget, Qt::Key key) { QTest::keyClick(widget, key); }

// The grabbed image is in device pixels: at a ratio of 2 the point (10, 5) is read at (20, 10).
QColor pixelAt(QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at * widget->devicePixelRatioF()); }

}  // namespace ab_ui_test
