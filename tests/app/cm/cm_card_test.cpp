// The client card by kind of connection and through its states, over the real "_cm" socket: what each kind
// shows, an ended connection and its Close, elevation, the tab bar's close button and the pending minimise.
#include <QTest>
#include <QToolButton>

#include "models/global_ffi.h"
#include "desktop/pages/cm_header.h"
#include "desktop/pages/server_page.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "libkestrio/option_store.h"
#include "models/model.h"
#include "models/server_model.h"
#include "cm_fixture.h"
#include "qt_test_support.h"

namespace cm_test {
namespace {

namespace standin = kestrio::standin;

// Fixture for the card tests. Calls on the window manager channel are recorded by name instead of
// reaching a real window, so closing, minimising and dragging can be counted.
class CmCardTest : public CmPageTest {
 protected:
  void SetUp() override {
    CmPageTest::SetUp();
    // Installed after the base setup, which provides the window. Every call is answered with
    // success, so code that waits for the reply carries on as it would with a real window.
    engine::MethodChannel(window().messenger().host(), engine::channels::kWindowManager)
        .setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
          windowCalls_.push_back(call.method);
          result.success();
        });
  }
  int windowCalls(const std::string& method) {
    return static_cast<int>(std::count(windowCalls_.begin(), windowCalls_.end(), method));
  }
  template <typename T>
  T* shown(const QString& name = {}) {
    for (T* w : page_->findChildren<T*>(name)) {
      if (w->isVisibleTo(page_.get())) return w;
    }
    return nullptr;
  }
  template <typename T>
  T* shownOfType() {
    for (QWidget* w : page_->findChildren<QWidget*>()) {
      if (auto* t = dynamic_cast<T*>(w); t && w->isVisibleTo(page_.get())) return t;
    }
    return nullptr;
  }
  std::vector<std::string> windowCalls_;
};

struct KindCase {
  const char* name;
  // Changes a ready-made login in place, so a case states only what sets its kind apart from a
  // plain remote connection.
  std::function<void(data::Login&)> make;
  bool board;
  std::string chatPicture;  // empty: no chat button
  std::string kindLine;     // empty: none
};
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class CardKinds : public CmCardTest, public testing::WithParamInterface<KindCase> {};

TEST_P(CardKinds, ShowTheirBoardChatButtonAndKindLine) {
  data::Login login = loginOf(50, "Ann", true);
  GetParam().make(login);
  auto host = connect(login);
  ASSERT_TRUE(host);
  // The card must be complete before anything is looked for: on a page still being built, the
  // checks for absent widgets would pass for the wrong reason.
  ASSERT_TRUE(settle([&] { return shows("Connected"); }));
  EXPECT_EQ(shown<QWidget>("privilegeBoard") != nullptr, GetParam().board);
  QToolButton* chat = shown<QToolButton>("chatButton");
  // A missing button is read as an empty string, so one comparison covers both whether there is a
  // button and which picture it has.
  EXPECT_EQ(chat ? chat->property("picture").toString().toStdString() : "", GetParam().chatPicture);
  if (!GetParam().kindLine.empty()) EXPECT_TRUE(shows(GetParam().kindLine)) << GetParam().kindLine;
  // A card may carry no kind line but its own. For the camera case "Terminal" and "File Transfer"
  // must be absent and "View Camera" is skipped; for the remote and port forward cases all three
  // must be absent.
  for (const char* line : {"Terminal", "File Transfer", "View Camera"}) {
    if (line != GetParam().kindLine) EXPECT_FALSE(shows(line)) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CardKinds,
    testing::Values(KindCase{"Remote", [](data::Login&) {}, true, "asset:chat2.svg", ""},
                    KindCase{"Camera", [](data::Login& l) { l.is_view_camera = true; }, true, "asset:chat2.svg", "View Camera"},
                    KindCase{"File", [](data::Login& l) { l.is_file_transfer = true; }, false, "asset:file_transfer.svg",
                             "File Transfer"},
                    KindCase{"Terminal", [](data::Login& l) { l.is_terminal = true; }, false, "", "Terminal"},
                    KindCase{"PortForward", [](data::Login& l) { l.port_forward = "localhost:22"; }, false, "",
                             "Port Forward: localhost:22"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CmCardTest, AnEndedConnectionKeepsItsTimeAndItsCloseEndsTheLastWindow) {
  auto ann = connect(loginOf(51, "Ann", true));
  auto bob = connect(loginOf(52, "Bob", true));
  ASSERT_TRUE(ann && bob);
  for (auto* host : {ann.get(), bob.get()}) host->send(data::Disconnected{});
  ASSERT_TRUE(settle([&] { return shows("Disconnected") && button("Close"); }));
  EXPECT_FALSE(shown<QWidget>("privilegeBoard")) << "an ended connection keeps its board";
  EXPECT_FALSE(button("Disconnect"));
  auto* header = shownOfType<desktop::CmHeader>();
  ASSERT_TRUE(header);
  // The test moves the clock itself, so three seconds pass at once. A timer still running after
  // the end would show up as a larger value.
  const int elapsed = header->elapsedSeconds.get();
  clock_->advance(std::chrono::seconds(3));
  EXPECT_EQ(header->elapsedSeconds.get(), elapsed) << "the time runs on after the end";
  EXPECT_EQ(serverModel().tabController->length(), 2);

  button("Close")->click();
  ASSERT_TRUE(settle([] { return control::callsOf("cm_remove_disconnected_connection").size() == 1; }));
  // Bob, who connected last, has the selected tab, so the first Close removes client 52.
  EXPECT_EQ(control::callsOf("cm_remove_disconnected_connection")[0].values(), nlohmann::json::array({52}));
  ASSERT_TRUE(settle([] { return !control::callsOf("cm_get_clients_length").empty(); }));
  // A condition that is never true makes settle run for its full time. That gives an unwanted
  // close call the chance to arrive before the count is compared with 0; the same idiom is used
  // below wherever something must not happen.
  settle([] { return false; });
  EXPECT_EQ(windowCalls("close"), 0) << "Ann is still listed";

  // With Bob gone, tab 0 is Ann's. Her Close leaves no client, and only then is the window itself
  // closed.
  serverModel().tabController->jumpTo(0);
  ASSERT_TRUE(settle([&] { return button("Close") != nullptr; }));
  button("Close")->click();
  EXPECT_TRUE(settle([&] { return windowCalls("close") == 1; })) << "the last Close leaves the window open";
}

TEST_F(CmCardTest, ElevationIsOfferedToARemoteLoginAndGoesOnceUsed) {
  control::script("cm_can_elevate", standin::Answer{true});
  serverModel().setShowElevation(true);
  data::Login camera = loginOf(53, "Cam");
  camera.is_view_camera = true;
  auto cam = connect(camera);
  ASSERT_TRUE(cam);
  // Waiting for Accept first makes sure that the camera client's card is there, so the missing
  // elevation button means it was not offered.
  ASSERT_TRUE(settle([&] { return button("Accept") != nullptr; }));
  EXPECT_FALSE(button("Accept and Elevate")) << "a camera client is offered elevation";

  auto remote = connect(loginOf(54, "Ann"));
  ASSERT_TRUE(remote);
  ASSERT_TRUE(settle([&] { return button("Accept and Elevate") != nullptr; }));
  QPushButton* elevate = button("Accept and Elevate");
  // Both positions are mapped to the page, which makes them comparable even if the buttons have
  // different parents. A smaller y means that the elevating button is above the plain one.
  EXPECT_LT(elevate->mapTo(page_.get(), QPoint()).y(), button("Accept")->mapTo(page_.get(), QPoint()).y());
  elevate->click();
  // One click has to do several things: authorise the connection, send the start request over that
  // same connection, withdraw the offer and minimise the window.
  EXPECT_TRUE(received<data::Authorize>(*remote));
  auto portable = received<data::DataPortableService>(*remote);
  ASSERT_TRUE(portable) << "no elevation request on the connection";
  EXPECT_TRUE(std::holds_alternative<libkestrio::ipc::portable::RequestStart>(portable->value));
  EXPECT_FALSE(serverModel().showElevation);
  EXPECT_TRUE(settle([&] { return windowCalls("minimize") >= 1; }));
  EXPECT_TRUE(settle([&] { return button("Disconnect") && !button("Elevate"); })) << "elevation still offered";
}

TEST_F(CmCardTest, TheTabBarsCloseButtonAsksOnlyWithSeveralTabs) {
  standin::writeOption(standin::OptionStore::Local, "enable-confirm-closing-tabs", "Y");
  auto ann = connect(loginOf(55, "Ann", true));
  ASSERT_TRUE(ann);
  auto* manager = shownOfType<desktop::ConnectionManager>();
  ASSERT_TRUE(manager);
  // With one tab no question is asked, so the task can be run to its end and its answer compared.
  EXPECT_EQ(test_support::runTask(manager->handleWindowCloseButton(), settling()), true)
      << "one tab: closed without asking";
  EXPECT_EQ(windowCalls("close"), 1);

  auto bob = connect(loginOf(56, "Bob", true));
  ASSERT_TRUE(bob);
  // Started without waiting, because with two tabs the task stays suspended on the question. The
  // manager is passed as a parameter and not captured: a coroutine keeps its parameters in its
  // frame, while the captures of this temporary lambda would be gone at the first resumption.
  engine::spawn([](desktop::ConnectionManager* m) -> QCoro::Task<> {
    bool answer = co_await m->handleWindowCloseButton();
    (void)answer;
  }(manager));
  settle([] { return false; });
  EXPECT_EQ(windowCalls("close"), 1) << "two tabs closed without the confirmation";
  // Puts the option back so that the confirmation does not carry over into tests that use the same
  // store.
  standin::writeOption(standin::OptionStore::Local, "enable-confirm-closing-tabs", "");
}

TEST_F(CmCardTest, APointerMoveOverTheTabsKeepsTheWindowFromMinimising) {
  auto ann = connect(loginOf(57, "Ann", true));
  ASSERT_TRUE(ann);
  // A poll that saw the host's count before the window heard of the client reloads the list (and the
  // timer) once more: let that pass first.
  for (int i = 0; i < 100; ++i) {
    clock_->advance(std::chrono::milliseconds(10));
    test_support::pumpFor(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(serverModel().cmHiddenTimer);
  QWidget* card = nullptr;
  ASSERT_TRUE(settle([&] { return (card = shownOfType<desktop::CmHeader>()) != nullptr; }));
  // A move to where the pointer already is (an earlier test may have left it there) sends nothing.
  QTest::mouseMove(card, QPoint(10, 10));
  // Two different points, so at least one of the moves changes the position wherever the pointer
  // was.
  QTest::mouseMove(card, QPoint(20, 20));
  EXPECT_FALSE(serverModel().cmHiddenTimer);
  clock_->advance(std::chrono::seconds(4));
  settle([] { return false; });
  EXPECT_EQ(windowCalls("minimize"), 0);

  // The counterpart: a new client starts the countdown again, and the same four seconds without a
  // pointer move do minimise the window. This shows that the zero above came from the move and not
  // from too short a wait.
  auto bob = connect(loginOf(58, "Bob", true));
  ASSERT_TRUE(bob);
  clock_->advance(std::chrono::seconds(4));
  EXPECT_TRUE(settle([&] { return windowCalls("minimize") == 1; })) << "an untouched window is not minimised";
}

TEST_F(CmCardTest, TheEmptyWindowsTitleBarMovesAndClosesTheWindow) {
  ASSERT_TRUE(settle([&] { return shows("Waiting"); }));
  QWidget* bar = shown<QWidget>("cmTitleBar");
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->height(), 28);
  QWidget* drag = shown<QWidget>("cmDragArea");
  ASSERT_TRUE(drag);
  QTest::mousePress(drag, Qt::LeftButton, {}, QPoint(10, 10));
  test_support::pumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(windowCalls("startDragging"), 0) << "a press alone moves the window";
  // Built by hand so that it looks like a real drag: no button changes in this event, but the left
  // one is held. It lies 20 pixels across and 2 down from the press.
  QMouseEvent pan(QEvent::MouseMove, QPointF(30, 12), drag->mapToGlobal(QPointF(30, 12)), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
  QCoreApplication::sendEvent(drag, &pan);
  EXPECT_TRUE(settle([&] { return windowCalls("startDragging") == 1; })) << "a pan does not move the window";
  // Ends the press before the close button is clicked, so that the click does not begin with a
  // button still down.
  QTest::mouseRelease(drag, Qt::LeftButton, {}, QPoint(30, 12));

  QWidget* close = shown<QWidget>("cmCloseButton");
  ASSERT_TRUE(close);
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_TRUE(settle([&] { return windowCalls("close") == 1; }));
}

}  // namespace
}  // namespace cm_test
