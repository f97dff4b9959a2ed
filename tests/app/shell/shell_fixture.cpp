#include "shell_fixture.h"

#include "engine/plugins/multi_window_plugin.h"
#include "generated_plugin_registrant.h"
#include "qt_test_support.h"
#include "host_channel.h"
#include "main/placeholder_frames.h"
#include "models/platform_model.h"

namespace shell_test {

void Recorder::record(const std::string& name) {
  // After three core calls startService is stored as "startService@3", which lets a test check its
  // order against the core's calls.
  services.push_back(name + "@" + std::to_string(control::calls().size()));
}

bool Recorder::saw(const std::string& name) const {
  for (const auto& s : services) {
    // The @ is part of the prefix, so a name does not match a longer one that begins with it.
    if (s.rfind(name + "@", 0) == 0) return true;
  }
  return false;
}

namespace {

// The name is taken by value so that the coroutine has its own copy.
QCoro::Task<> recordAsync(Recorder* r, std::string name) {
  r->record(name);
  co_return;
}

QCoro::Task<common::LinkRequest> recordLinks(Recorder* r) {
  r->record("initUniLinks");
  co_return common::LinkRequest::none;
}

QCoro::Task<> recordPosition(Recorder* r, consts::WindowType, std::optional<int64_t>, std::optional<std::string>,
                             std::optional<int>) {
  r->record("restoreWindowPosition");
  co_return;
}

void installRecorders(main::StartupServices& s, Recorder* r) {
  s.startService = [r](auto&) { r->record("startService"); };
  s.abModelLoadCache = [r](auto&) { return recordAsync(r, "abModelLoadCache"); };
  s.groupModelLoadCache = [r](auto&) { return recordAsync(r, "groupModelLoadCache"); };
  s.refreshCurrentUser = [r](auto&) { r->record("refreshCurrentUser"); };
  // Keeps the value alone and adds no entry to services.
  s.setCmHiddenAtStart = [r](auto&, bool hidden) { r->cmHiddenAtStart = hidden; };
  // Makes one factory per page. The inner function copies r and name, because it runs long after
  // page has returned.
  auto page = [r](const char* name) {
    return [r, name](auto&) -> QWidget* {
      r->record(name);
      return new QWidget;
    };
  };
  s.desktopTabPage = page("desktopTabPage");
  // The connection manager's close button reaches its frame, which hides it.
  s.desktopServerPage = [r](auto& w) -> QWidget* {
    r->record("desktopServerPage");
    return main::mainProcessFrame(w, common::DesktopTabType::cm, "Connection Manager", new QWidget);
  };
  s.installPage = page("installPage");
  s.sessionScreen = [r](auto&, const nlohmann::json& params, const std::string& appType) -> QWidget* {
    r->record("sessionScreen");
    r->sessionParams = params;
    r->sessionAppType = appType;
    return new QWidget;
  };
  s.initUniLinks = [r](auto&) { return recordLinks(r); };
  s.handleUriLink = [r](auto&, const QStringList&) {
    r->record("handleUriLink");
    // A test sets handleLink to choose whether the link counts as a session request.
    return r->handleLink ? common::LinkRequest::session : common::LinkRequest::none;
  };
  s.startHomePage = [](auto&) {};
  s.listenUniLinks = [r](auto&, bool) { r->record("listenUniLinks"); };
  s.restoreWindowPosition = [r](auto&, auto kind, auto id, auto peer, auto display) {
    return recordPosition(r, kind, id, peer, display);
  };
  s.registerActiveWindow = [r](auto&, int64_t) { r->record("registerActiveWindow"); };
}

}  // namespace

// The window goes first because it shows the controller's view as its content.
ShellWindow::~ShellWindow() {
  window.reset();
  controller.reset();
}

std::unique_ptr<ShellWindow> startWindow(const QStringList& args, Recorder& recorder) {
  test_support::ensureQtApp();
  auto w = std::make_unique<ShellWindow>();
  w->controller = std::make_unique<engine::ViewController>(args);
  w->window = std::make_unique<appkit::Window>(QRect(100, 100, 800, 600));
  w->window->setContentView(w->controller->view());
  // The channel takes the window's pointer, so the window has to exist by now.
  launcher::installHostChannel(w->controller->registrarForPlugin(launcher::kHostRegistrarName), w->window.get());
  launcher::RegisterGeneratedPlugins(*w->controller);
  // The recorders must be in before control returns to the event loop, since App starts on its
  // next turn and would otherwise find the real services.
  installRecorders(main::startupServices(w->engine()), &recorder);
  return w;
}

std::unique_ptr<engine::ViewController> boundEngine(const std::string& appType) {
  test_support::ensureQtApp();
  auto controller = std::make_unique<engine::ViewController>(QStringList{}, nullptr);
  // Runs the binding to its end, so the caller gets an engine that can already reach the core.
  test_support::runTask(models::platformFFI(controller->engine()).init(appType));
  return controller;
}

std::vector<std::string> coreCallNames() {
  std::vector<std::string> names;
  for (const auto& call : control::calls()) names.push_back(call.operation);
  return names;
}

// One entry per call, oldest first as recorded: argsOf("x")[1][0] is the first argument of the
// second call to x.
std::vector<nlohmann::json> argsOf(const std::string& operation) {
  std::vector<nlohmann::json> out;
  for (const auto& call : control::callsOf(operation)) out.push_back(call.values());
  return out;
}

}  // namespace shell_test
