/*
 * Runs the main window and its sub-windows in the test process and records what they do. The
 * Windows constructor builds the main engine and installs a callback that fits every new
 * sub-window with recorders; these write host calls, session calls and finished frame restores
 * into the Windows object. Tests then pump the event loop through the wait functions until those
 * records or the windows themselves show the expected state. The fixture classes clear stored
 * options and set a fixed screen before any window starts, and undo this after the windows are
 * gone.
 */
#include "windows_fixture.h"

#include <algorithm>
#include <memory>
#include <QWidget>

#include "common/common.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "engine/method_channel.h"
#include "engine/plugins/multi_window_plugin.h"
#include "engine/plugins/screen_info.h"
#include "engine/plugins/window_control.h"
#include "generated_plugin_registrant.h"
#include "host_channel.h"
#include "libkestrio/option_store.h"
#include "main/session_placeholder.h"
#include "main/startup_services.h"
#include "utils/inter_window.h"
#include "utils/multi_window_manager.h"

namespace windows_test {
namespace {

// Shared by all captures, since a Qt message handler is a plain function and can carry no state of
// its own. The lines stay until the next capture clears them.
QStringList& logLines() {
  static QStringList lines;
  return lines;
}
QtMessageHandler previousHandler = nullptr;

void keepLine(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  logLines() << message;
  // Passing the line on keeps it in the normal test output as well.
  if (previousHandler) previousHandler(type, context, message);
}

void recordHost(engine::PluginRegistrar& registrar, Windows* windows) {
  engine::MethodChannel(registrar.messenger(), launcher::kHostChannelName)
      .setMethodCallHandler([windows](const engine::MethodCall& call, engine::MethodResult result) {
        // The time comes from the engine's clock, so a test with a ManualClock reads exact times
        // here.
        windows->hostCalls.emplace_back(call.method, engine::clockNow().count());
        // bumpMouse is answered with true because its caller passes that value on; the other
        // methods succeed without a value.
        if (call.method == "bumpMouse") {
          result.success(true);
        } else {
          result.success();
        }
      });
}

// The call is recorded before it is answered, so it shows up even when sessionsAnswer is false and
// the caller gets an empty value. The window id is the second launch argument. A text such as 333
// is kept without quotes, other arguments as JSON with their keys in order.
QCoro::Task<engine::EncodableValue> recordSessionCall(Windows* windows, engine::Engine* window, std::string method,
                                                      engine::EncodableValue argument) {
  nlohmann::ordered_json json = utils::fromArgument(argument);
  int64_t id = window->arguments().value(1).toLongLong();
  windows->sessionCalls.push_back({id, method, json.is_string() ? json.get<std::string>() : json.dump()});
  if (!windows->sessionsAnswer) co_return engine::EncodableValue();
  co_return co_await main::answerSessionCall(*window, method, argument);
}

// A coroutine of its own that takes its parameters by value, so they live in its frame until the
// restore ends. The id is noted only after that, and waitForSub() relies on this order.
QCoro::Task<> restoreThenMark(std::function<QCoro::Task<>(engine::Engine&, consts::WindowType, std::optional<int64_t>,
                                                         std::optional<std::string>, std::optional<int>)>
                                   restore,
                               engine::Engine* w, consts::WindowType kind, std::optional<int64_t> id,
                               std::optional<std::string> peer, std::optional<int> display, Windows* windows) {
  co_await restore(*w, kind, id, peer, display);
  if (id) windows->restoredAtStart.push_back(*id);
}

void recordSessions(engine::Engine& window, Windows* windows) {
  engine::Engine* w = &window;
  auto& services = main::startupServices(window);
  // The capture copies the old function before the assignment replaces it; reading the service at
  // call time instead would make the wrapper call itself.
  services.restoreWindowPosition = [restore = services.restoreWindowPosition, windows](
                                       engine::Engine& e, consts::WindowType kind, std::optional<int64_t> id,
                                       std::optional<std::string> peer, std::optional<int> display) {
    return restoreThenMark(restore, &e, kind, id, peer, display, windows);
  };
  main::startupServices(window).sessionScreen = [windows, w](engine::Engine&, const nlohmann::json& params,
                                                             const std::string& appType) {
    // Read when the page is built, so a test can set the flag after creating Windows, as long as
    // it does so before opening the session. Other kinds of window keep the recording page.
    if (windows->realRemoteScreen && appType == "remote") {
      return main::StartupServices::defaults().sessionScreen(*w, params, appType);
    }
    QWidget* page = main::sessionPlaceholder(*w, params, appType);
    utils::setInterWindowHandler(*w, w, [windows, w](std::string method, engine::EncodableValue argument, int64_t) {
      return recordSessionCall(windows, w, std::move(method), std::move(argument));
    });
    return page;
  };
}

}  // namespace

// The Qt application must exist before any widget. The callback must be in place before the loop
// first runs, because a start with --connect makes its sub-window during the start-up.
Windows::Windows(const QStringList& mainArgs) {
  test_support::ensureQtApp();
  controller_ = std::make_unique<engine::ViewController>(mainArgs);
  window_ = std::make_unique<appkit::Window>(QRect(100, 100, 800, 600));
  window_->setContentView(controller_->view());
  launcher::RegisterGeneratedPlugins(*controller_);
  recordHost(controller_->registrarForPlugin(launcher::kHostRegistrarName), this);
  engine::MultiWindowPlugin::setOnWindowCreatedCallback([this](engine::ViewController& controller) {
    recordHost(controller.registrarForPlugin(launcher::kHostRegistrarName), this);
    launcher::RegisterSubWindowPlugins(controller);
    // Has to replace the services before the sub-window builds its page, or that page would not
    // record.
    recordSessions(controller.engine(), this);
  });
}

// The callback holds this object's address and so is removed first. The engines go while the
// record lists still exist, and the short pump lets the loop work off what the teardown queued.
Windows::~Windows() {
  engine::MultiWindowPlugin::setOnWindowCreatedCallback(nullptr);
  window_.reset();
  controller_.reset();
  test_support::pumpFor(std::chrono::milliseconds(5));
}

// Null for an id that has no window, which lets waits poll it. The pointer must not be kept beyond
// the closing of that window.
engine::Engine* Windows::sub(int64_t id) {
  auto controller = engine::MultiWindowPlugin::controllerOf(id);
  return controller ? &controller->engine() : nullptr;
}

QWidget* Windows::subWindow(int64_t id) {
  auto controller = engine::MultiWindowPlugin::controllerOf(id);
  return controller && controller->view() ? controller->view()->window() : nullptr;
}

// Parses the third launch argument, so it shows the session the window was started with and not
// tabs added later. An unknown id gives a null value.
nlohmann::json Windows::subParams(int64_t id) {
  engine::Engine* e = sub(id);
  return e ? nlohmann::json::parse(e->arguments().value(2).toStdString()) : nlohmann::json();
}

bool Windows::waitFor(const std::function<bool()>& done) {
  return test_support::pumpUntil(done);
}

bool Windows::waitForStart() {
  auto& manager = utils::kestrioWinManager(main());
  // The title is the start-up's last window step but one.
  return waitFor([&] { return !manager.activeWindowListeners.empty() && !window_->windowTitle().isEmpty(); });
}

bool Windows::waitForSub(int64_t id) {
  // Visibility alone comes too early. Until the App prevents closing, a close() would not merely
  // hide the window, and until the frame is restored, the start-up could still move a window that
  // the test has placed.
  bool started = waitFor([&] {
    QWidget* window = subWindow(id);
    return window && window->isVisible() && engine::window_control::preventsClose(*window) &&
           std::find(restoredAtStart.begin(), restoredAtStart.end(), id) != restoredAtStart.end();
  });
  // The start-up's last step, showing the window, follows its frame's restore.
  test_support::pumpFor(std::chrono::milliseconds(30));
  return started;
}

// Each entry is the method, one space and the argument, as in "active_session 333". The order
// holds within this window only.
std::vector<std::string> Windows::methodsTo(int64_t id) const {
  std::vector<std::string> out;
  for (const auto& c : sessionCalls) {
    if (c.windowId == id) out.push_back(c.method + " " + c.argument);
  }
  return out;
}

// Only one capture may live at a time: a nested one would clear the first one's lines and take
// keepLine as its own previous handler, which would then call itself without end.
QtLogCapture::QtLogCapture() {
  logLines().clear();
  previousHandler = qInstallMessageHandler(keepLine);
}

QtLogCapture::~QtLogCapture() { qInstallMessageHandler(previousHandler); }

QString QtLogCapture::text() const { return logLines().join("\n"); }

void WindowsTest::SetUp() {
  control::reset();
  // The options on file outlive a test; those these tests read start unset.
  for (const char* kind : {"Main", "RemoteDesktop", "FileTransfer", "ViewCamera", "PortForward", "Terminal"}) {
    kestrio::standin::writeOption(kestrio::standin::OptionStore::LocalUi, std::string("wm_") + kind, "");
  }
  kestrio::standin::writeOption(kestrio::standin::OptionStore::Local, "enable-open-new-connections-in-tabs", "");
  // A test that stores a remote-desktop frame for another peer must add that peer here, or later
  // tests will find the frame.
  for (const char* peer : {"111", "222", "333", "444", "123456789", "777000777"}) {
    kestrio::standin::writeOption(kestrio::standin::OptionStore::PeerUi, "wm_RemoteDesktop", "", peer);
  }
  // One large screen, so saved frames in the tests lie on it, and windows without a window manager's decoration.
  engine::setScreenListForTest(std::vector<engine::ScreenSpec>{{0, 0, 3840, 2160, 0, 25, 3840, 2135, 1.0}});
  engine::window_control::setDecorationForTest(QMargins());
}

void WindowsTest::TearDown() {
  // No value ends the override, unlike the empty margins in SetUp, which are themselves an
  // override with a decoration of zero width.
  engine::setScreenListForTest(std::nullopt);
  engine::window_control::setDecorationForTest(std::nullopt);
  control::reset();
}

// The default argument in the header is evaluated at the call, so a failure is reported at the
// test's own line.
bool finish(QCoro::Task<> task, std::source_location caller) {
  return test_support::runTask(std::move(task), &Windows::waitFor, caller);
}

void MainWindowTest::SetUp() {
  // Stored options must be cleared first, because the main window reads them as it starts.
  WindowsTest::SetUp();
  windows = std::make_unique<Windows>(QStringList{});
  ASSERT_TRUE(windows->waitForStart());
}

void MainWindowTest::TearDown() {
  // The windows close while the test screen and the core's controls are still set; the base class
  // resets those afterwards.
  windows.reset();
  WindowsTest::TearDown();
}

utils::KestrioMultiWindowManager& MainWindowTest::manager() { return utils::kestrioWinManager(windows->main()); }

void MainWindowTest::setTabs(bool on) {
  engine::spawn(models::platformFFI(windows->main())
                    .ffiBind()
                    .mainSetLocalOption("enable-open-new-connections-in-tabs", on ? "" : "N"));
  ASSERT_TRUE(Windows::waitFor([&] {
    return common::mainGetLocalBoolOptionSync(windows->main(), "enable-open-new-connections-in-tabs") == on;
  }));
}

void MainWindowTest::openRemote(const std::string& peer) {
  // The manager and the peer are passed as parameters because a coroutine copies those into its
  // frame, while captures would stay in the lambda object.
  auto open = [](utils::KestrioMultiWindowManager* m, std::string p) -> QCoro::Task<> {
    co_await m->newRemoteDesktop(p, utils::SessionRequest{});
  };
  ASSERT_TRUE(finish(open(&manager(), peer)));
}

std::string storedFrame(double width, double height, double left, double top, bool maximized) {
  // Doubles keep their point in the JSON, so 900 is written as 900.0.
  nlohmann::ordered_json frame = {{"width", width},           {"height", height},           {"offsetWidth", left},
                                  {"offsetHeight", top},      {"isMaximized", maximized}, {"isFullscreen", false}};
  return frame.dump();
}

// In Qt pos() includes the window's frame and size() leaves it out, so neither geometry() nor
// frameGeometry() would give this pair once a window has a decoration.
QRect frameOf(const QWidget* window) { return QRect(window->pos(), window->size()); }

std::vector<std::string> localUiWrites(const std::string& key) {
  std::vector<std::string> out;
  for (const auto& call : control::callsOf("set_local_ui_option")) {
    auto values = call.values();
    // Each recorded call holds the key first and the value second; repeated and empty values are
    // kept, so a test can count the writes.
    if (values.at(0) == key) out.push_back(values.at(1).get<std::string>());
  }
  return out;
}

}  // namespace windows_test
