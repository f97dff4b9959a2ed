// Pictures of a session's dialogs: the wait for the first image, the relay hint, the incoming print job
// and the screenshot prompt.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/global_ffi.h"
#include "common/theme.h"
#include "engine/view_controller.h"
#include "libkestrio/test_control.h"
#include "main/app_shell.h"
#include "main/launch_state.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace {

namespace control = kestrio::standin::control;

void pump(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

QCoro::Task<> bindCore(engine::Engine* window, bool* done) {
  co_await models::platformFFI(*window).init("remote");
  common::initGlobalFFI(*window);
  *done = true;
}

struct Shot {
  std::string name;
  std::string event;
};

const std::vector<Shot>& shots() {
  static const std::vector<Shot> all = {
      {"session-waiting-for-image",
       R"({"name":"msgbox","type":"success","title":"Successful","text":"Connected, waiting for image...","link":""})"},
      {"session-relay-hint",
       R"({"name":"msgbox","type":"relay-hint","title":"Connection Error","text":"Failed to connect to the peer","link":""})"},
      {"print-job-prompt", R"({"name":"printer_request","id":1,"path":"/var/spool/job-1"})"},
      {"screenshot-prompt", R"({"name":"screenshot"})"},
  };
  return all;
}

// A remote window with one session whose stream took the event.
bool shoot(const Shot& shot, const QDir& dir) {
  control::reset();
  control::script("main_get_printer_names", kestrio::standin::Answer{R"(["Office","Lab printer","Home"])"});
  engine::ViewController controller(QStringList{}, nullptr);
  engine::Engine& window = controller.engine();
  bool bound = false;
  (void)bindCore(&window, &bound);
  while (!bound) QApplication::processEvents(QEventLoop::AllEvents, 10);
  main::launchState(window).currentDesktopType = consts::DesktopType::remote;
  main::runApp(window, "Norvane", [] { return new QWidget; }, common::ThemeMode::light);
  controller.view()->resize(1280, 720);
  controller.view()->show();
  pump(100);
  std::shared_ptr<models::FFI> session = models::FFI::create(window);
  session->start("123456789");
  const std::string sessionId = session->sessionId.toString(QUuid::WithoutBraces).toStdString();
  QElapsedTimer waited;
  waited.start();
  while (control::pushSessionItem(sessionId, kestrio::standin::SessionEvent{shot.event}) == 0) {
    if (waited.elapsed() > 3000) return false;
    pump(10);
  }
  pump(600);
  const QString file = dir.filePath(QString::fromStdString(shot.name) + ".png");
  const bool saved = controller.view()->grab().save(file, "PNG");
  if (saved) std::printf("screens: %s\n", qPrintable(file));
  return saved;
}

}  // namespace

namespace session_screens {

int run(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int at = args.indexOf("--shot");
  if (at < 0 || at + 1 >= args.size()) {
    std::fprintf(stderr, "usage: norvane_session_screens --shot DIR\n");
    return 2;
  }
  QDir dir(args[at + 1]);
  if (!dir.mkpath(".")) return 1;
  for (const Shot& shot : shots()) {
    if (!shoot(shot, dir)) {
      std::fprintf(stderr, "norvane_session_screens: no picture of %s\n", shot.name.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace session_screens
