// Pictures of a session's dialogs: the wait for the first image, the relay hint, the incoming print job, the
// screenshot prompt, and the log-in, elevation, note, peer action and tuning dialogs.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRadioButton>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/common.h"
#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/theme.h"
#include "common/widgets/dialog/audit_note_dialog.h"
#include "common/widgets/dialog/client_close.h"
#include "common/widgets/dialog/elevation_dialogs.h"
#include "common/widgets/dialog/peer_account_dialogs.h"
#include "common/widgets/dialog/restart_remote_device_dialog.h"
#include "common/widgets/dialog/switch_sides_dialog.h"
#include "common/widgets/dialog/tuning_dialogs.h"
#include "common/widgets/session_widgets_view.h"
#include "engine/view_controller.h"
#include "libkestrio/test_control.h"
#include "main/app_shell.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/peer_info.h"
#include "models/platform_model.h"
#include "utils/launch_state.h"

namespace {

namespace control = kestrio::standin::control;

// Runs the event loop for at least ms milliseconds. Each processEvents call returns early when
// nothing is pending, or after about 10 ms, so the elapsed time is checked often and timers,
// coroutines and repaints go on while the caller waits.
void pump(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Both pointers are used after the co_await, so what they point to must outlive it. shoot keeps
// both on its stack and loops until done turns true, which happens only after init has finished
// and initGlobalFFI has run.
QCoro::Task<> bindCore(engine::Engine* window, bool* done) {
  co_await models::platformFFI(*window).init("remote");
  models::initGlobalFFI(*window);
  *done = true;
}

using kestrio::standin::Answer;
using Session = std::shared_ptr<models::FFI>;

// One picture. shoot runs the fields in the order before, event, open; an entry may leave out any
// of the three.
struct Shot {
  std::string name;
  std::string event;  // pushed through the session's stream; empty: none
  // Run after the event: scripts the core and opens a dialog.
  std::function<void(engine::Engine&, const Session&)> open{};
  std::function<void()> before{};  // scripts the core before the event
};

// Building the event through the JSON library escapes quotes and line breaks in the arguments,
// which pasting strings together would not.
std::string msgbox(const std::string& type, const std::string& title, const std::string& text) {
  return nlohmann::json{{"name", "msgbox"}, {"type", type}, {"title", title}, {"text", text}, {"link", ""}}.dump();
}

// Call it after spawning the dialog: the pump gives the dialog time to appear. The radio button is
// looked up by its object name below each top-level widget, and if none has it the function does
// nothing.
void chooseLogon(engine::Engine&, const Session&) {
  pump(300);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto radio = top->findChild<QRadioButton*>("logon")) radio->click();
  }
}

// Built once, on the first call, and drawn in this order. Each name becomes a file name, so a
// repeated name would overwrite the earlier picture.
const std::vector<Shot>& shots() {
  static const std::vector<Shot> all = {
      {"session-waiting-for-image",
       R"({"name":"msgbox","type":"success","title":"Successful","text":"Connected, waiting for image...","link":""})"},
      {"session-relay-hint",
       R"({"name":"msgbox","type":"relay-hint","title":"Connection Error","text":"Failed to connect to the peer","link":""})"},
      {"print-job-prompt", R"({"name":"printer_request","id":1,"path":"/var/spool/job-1"})"},
      {"screenshot-prompt", R"({"name":"screenshot"})"},
      {"dialog-password", msgbox("input-password", "Password Required", "")},
      {"dialog-login-password", msgbox("session-login-password", "Password Required", "")},
      {"dialog-2fa", msgbox("input-2fa", "", ""), {},
       [] { control::script("session_get_enable_trusted_devices", Answer{true}); }},
      {"dialog-on-uac", msgbox("on-uac", "Prompt", "Please wait for confirmation of UAC...")},
      {"dialog-request-elevation", "",
       [](engine::Engine& w, const Session& s) {
         engine::spawn(dialog::showRequestElevationDialog(s->sessionId, s->dialogManager()));
         chooseLogon(w, s);
       }},
      {"dialog-conn-end-note", "",
       [](engine::Engine& w, const Session& s) {
         engine::spawn(common::mainSetLocalBoolOption(w, "allow-ask-for-note", true));
         // The option is stored by a spawned task; the wait lets it run before clientClose starts.
         pump(200);
         control::script("session_get_audit_server_sync", Answer{"https://audit.example"});
         control::script("session_get_audit_guid", Answer{"guid-1"});
         engine::spawn(dialog::clientClose(s->sessionId, s));
       }},
      {"dialog-relay-hint2", msgbox("relay-hint2", "Connection Error", "Failed to connect via rendezvous server")},
      {"dialog-note", "", [](engine::Engine&, const Session& s) { engine::spawn(dialog::showAuditDialog(s)); }},
      {"dialog-os-password", "",
       [](engine::Engine&, const Session& s) {
         engine::spawn(dialog::showSetOSPassword(s->sessionId, true, s->dialogManager(), "", [] {}));
       }},
      {"dialog-restart", "",
       [](engine::Engine&, const Session& s) {
         // This shot pushes no event, so the peer's details are filled in by hand before the
         // dialog gets them.
         s->ffiModel->pi->username = "ann";
         s->ffiModel->pi->hostname = "office-pc";
         engine::spawn(dialog::showRestartRemoteDevice(*s->ffiModel->pi, "123456789", s->sessionId, s->dialogManager()));
       }},
      {"dialog-switch-sides", "",
       [](engine::Engine&, const Session& s) {
         engine::spawn(dialog::showConfirmSwitchSidesDialog(s->sessionId, "123456789", s->dialogManager()));
       }},
      {"dialog-windows-sessions",
       nlohmann::json{{"name", "set_multiple_windows_session"},
                      {"windows_sessions", R"j([{"sid":"1","name":"Console (ann)"},{"sid":"2","name":"RDP (bob)"}])j"}}
           .dump()},
      {"dialog-custom-quality", "",
       [](engine::Engine&, const Session& s) {
         engine::spawn(dialog::customImageQualityDialog(s->sessionId, "123456789", s));
       }},
      {"dialog-trackpad", "",
       [](engine::Engine&, const Session& s) { engine::spawn(dialog::trackpadSpeedDialog(s->sessionId, s)); }},
  };
  return all;
}

// A remote window with one session whose stream took the event.
bool shoot(const Shot& shot, const QDir& dir) {
  control::reset();
  control::script("main_get_printer_names", kestrio::standin::Answer{R"(["Office","Lab printer","Home"])"});
  // Each shot gets its own controller and window, local to this call. The session is declared
  // later, so this reference to it is dropped before the controller is destroyed.
  engine::ViewController controller(QStringList{}, nullptr);
  engine::Engine& window = controller.engine();
  bool bound = false;
  (void)bindCore(&window, &bound);
  while (!bound) QApplication::processEvents(QEventLoop::AllEvents, 10);
  utils::launchState(window).currentDesktopType = consts::DesktopType::remote;
  main::runApp(window, "Norvane", [] { return new QWidget; }, common::ThemeMode::light);
  controller.view()->resize(1280, 720);
  controller.view()->show();
  pump(100);
  std::shared_ptr<models::FFI> session = models::FFI::create(window);
  widgets::installSessionWidgets(session);
  session->start("123456789");
  const std::string sessionId = session->sessionId.toString(QUuid::WithoutBraces).toStdString();
  if (shot.before) shot.before();
  QElapsedTimer waited;
  waited.start();
  // A result of 0 means the event was not taken, so the push is repeated about every 10 ms, and
  // the shot fails once more than 3000 ms have passed. An empty event skips the loop.
  while (!shot.event.empty() && control::pushSessionItem(sessionId, kestrio::standin::SessionEvent{shot.event}) == 0) {
    if (waited.elapsed() > 3000) return false;
    pump(10);
  }
  // Without an event there is no push to show that the session is ready, so a fixed wait stands
  // in. The elevation shot thus pumps 100 + 300 + 300 + 600 = 1300 ms in all.
  if (shot.event.empty()) pump(300);
  if (shot.open) shot.open(window, session);
  pump(600);
  const QString file = dir.filePath(QString::fromStdString(shot.name) + ".png");
  // grab renders the view and its child widgets, so a dialog in a separate top-level window would
  // not be in the picture.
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
  // With only "--shot" given, at is 1 and the size is 2, so 1 + 1 >= 2 leads to the usage text; a
  // directory after it makes the size 3 and passes.
  if (at < 0 || at + 1 >= args.size()) {
    std::fprintf(stderr, "usage: norvane_session_screens --shot DIR\n");
    return 2;
  }
  QDir dir(args[at + 1]);
  // Creates the directory itself along with missing parents, and also succeeds if it already
  // exists.
  if (!dir.mkpath(".")) return 1;
  // The first failure ends the run with 1; pictures saved before it stay in the directory.
  for (const Shot& shot : shots()) {
    if (!shoot(shot, dir)) {
      std::fprintf(stderr, "norvane_session_screens: no picture of %s\n", shot.name.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace session_screens
