// The session's event dispatcher: each event's "name" picks the one action that handles it.
#include <QDebug>
#include <QClipboard>
#include <QGuiApplication>
#include <functional>
#include <string_view>

#include "models/global_ffi.h"
#include "common/shared_state.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/ab_model.h"
#include "models/chat_model.h"
#include "models/cm_file_model.h"
#include "models/cursor_model.h"
#include "models/event_fields.h"
#include "models/ffi_model.h"
#include "models/file_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/server_model.h"
#include "models/session_models.h"
#include "models/session_view.h"
#include "plugin/desc_ui.h"
#include "plugin/plugin_manager.h"
#include "utils/launch_state.h"

namespace models {

namespace {

using event_fields::parseInt;
using event_fields::requiredText;
using event_fields::textOrEmpty;
using Event = FfiModel::Event;

// What an action is given: the session (alive), its model and the ids the dispatcher was built with.
struct Context {
  // The references point into what dispatch holds, so they are good only while its frame lives.
  // Work that goes on after that needs its own copies, or a weak pointer to the session.
  FFI& session;
  FfiModel& model;
  const Event& event;
  QUuid sessionId;
  const std::string& peerId;
};

using Action = std::function<QCoro::Task<>(Context)>;

// Runs an asynchronous action on by itself; its failure is logged.
void runOn(QCoro::Task<> task) {
  // The task is passed as a parameter, not captured: a coroutine keeps its parameters in its own
  // frame, while the captures would go with the temporary lambda at the end of this statement.
  engine::spawn([](QCoro::Task<> t) -> QCoro::Task<> {
    // Nobody awaits the spawned task, so a failure has to be caught here to be noticed.
    try {
      co_await std::move(t);
    } catch (const std::exception& error) {
      qWarning().noquote() << "session event action failed:" << error.what();
    }
  }(std::move(task)));
}

// An action that finishes before the dispatcher's callback returns.
template <typename F>
Action now(F f) {
  // A QCoro task starts running when it is called, so f is done before the action returns its
  // task. An exception from f is kept in that task and comes out where dispatch awaits it. The
  // captured f lives in the route table, which is never destroyed before the program ends.
  return [f](Context c) -> QCoro::Task<> {
    f(c);
    co_return;
  };
}

// An asynchronous action that is started and runs on.
template <typename F>
Action started(F f) {
  // f runs here up to its first suspension and the rest goes on under runOn. Awaiting this action
  // therefore does not mean that the work is finished, and a failure inside the task is logged
  // instead of reaching dispatch.
  return [f](Context c) -> QCoro::Task<> {
    runOn(f(c));
    co_return;
  };
}

// False while the launch state has no desktop type yet, so the routes that ask for certain windows
// do nothing until it is set.
bool inDesktop(engine::Engine& window, std::initializer_list<consts::DesktopType> types) {
  const std::optional<consts::DesktopType> current = utils::launchState(window).currentDesktopType;
  if (!current) return false;
  for (consts::DesktopType type : types) {
    if (*current == type) return true;
  }
  return false;
}

// A text entry as it is, anything else in its JSON form.
std::string asText(const Event& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// Runs a task whose answer nobody reads.
QCoro::Task<> ignoringAnswer(QCoro::Task<bool> task) { co_await std::move(task); }

// The name is only a view, so it must refer to text that outlives the table, as the string
// literals below do.
struct Route {
  std::string_view name;
  Action action;
};

// The table is built on first use and shared by all sessions, so the actions keep no session state
// and take everything from their Context. dispatch stops at the first match, so a second route
// with the same name would not be reached.
const std::vector<Route>& routes() {
  static const std::vector<Route> table = {
      {"msgbox", started([](Context c) { return c.model.handleMsgBox(c.event, c.sessionId); })},
      {"toast", now([](Context c) { c.model.handleToast(c.event); })},
      {"set_multiple_windows_session", now([](Context c) { c.model.handleMultipleWindowsSession(c.event, c.sessionId); })},
      {"peer_info", started([](Context c) { return c.model.handlePeerInfo(c.event, c.peerId, false); })},
      {"sync_peer_info",
       started([](Context c) { return c.model.handleSyncPeerInfo(c.event, c.sessionId, c.peerId); })},
      {"sync_platform_additions", started([](Context c) { return c.model.handlePlatformAdditions(c.event); })},
      {"connection_ready", now([](Context c) {
         // The flags arrive as text, and only "true" switches one on.
         c.model.setConnectionType(c.peerId, textOrEmpty(c.event, "secure") == "true",
                                   textOrEmpty(c.event, "direct") == "true", textOrEmpty(c.event, "stream_type"));
         c.model._restartTimer.reset();
       })},
      {"switch_display", now([](Context c) { c.model.handleSwitchDisplay(c.event, c.sessionId, c.peerId); })},
      {"cursor_data", [](Context c) -> QCoro::Task<> {
         // The last cursor id is updated before the shape is handled. The handling is awaited, not
         // started, so dispatch ends only after it is done.
         c.model.updateLastCursorId(c.event);
         QCoro::Task<> handling = c.model.handleCursorData(c.event);
         co_await std::move(handling);
       }},
      {"cursor_id", now([](Context c) {
         c.model.updateLastCursorId(c.event);
         c.model.handleCursorId(c.event);
       })},
      {"cursor_position", [](Context c) -> QCoro::Task<> {
         // Awaited directly, so a coordinate that cannot be read, which makes updateCursorPosition
         // throw, fails the dispatch instead of being logged by runOn.
         QCoro::Task<> moving = c.session.cursorModel->updateCursorPosition(c.event, c.peerId);
         co_await std::move(moving);
       }},
      {"clipboard", now([](Context c) {
         QGuiApplication::clipboard()->setText(QString::fromStdString(requiredText(c.event, "content")));
       })},
      {"permission", now([](Context c) { c.model.updatePermission(c.event, c.peerId); })},
      {"chat_client_mode",
       started([](Context c) { return c.session.chatModel->receive(ChatModel::clientModeID, textOrEmpty(c.event, "text")); })},
      {"chat_server_mode", started([](Context c) {
         // The id is parsed before there is a task for runOn, so a failure here is not logged
         // there but leaves through dispatch.
         const int id = parseInt(requiredText(c.event, "id"));
         return c.session.chatModel->receive(id, textOrEmpty(c.event, "text"));
       })},
      {"terminal_response", now([](Context c) { c.session.routeTerminalResponse(c.event); })},
      {"file_dir", now([](Context c) { c.session.fileModel->receiveFileDir(c.event); })},
      {"empty_dirs", now([](Context c) { c.session.fileModel->receiveEmptyDirs(c.event); })},
      {"file_dir_error", now([](Context c) { c.session.fileModel->receiveFileDirError(c.event); })},
      {"job_progress", now([](Context c) { c.session.fileModel->jobController->tryUpdateJobProgress(c.event); })},
      {"job_done", [](Context c) -> QCoro::Task<> {
         // files is used again after the wait, so the wait goes through the session's guard.
         auto alive = guardSession(c.session.weak_from_this());
         FileModel& files = *c.session.fileModel;
         QCoro::Task<bool> done = files.jobController->jobDone(c.event);
         const bool refresh = co_await alive(std::move(done));
         // The file lists are refreshed only when jobDone answers true.
         if (refresh) files.refreshAll();
       }},
      {"job_error", now([](Context c) { c.session.fileModel->handleJobError(c.event); })},
      {"override_file_confirm", now([](Context c) { c.session.fileModel->postOverrideFileConfirm(c.event); })},
      {"load_last_job", started([](Context c) { return c.session.fileModel->jobController->loadLastJob(c.event); })},
      {"update_folder_files", now([](Context c) { c.session.fileModel->jobController->updateFolderFiles(c.event); })},
      {"add_connection", now([](Context c) { c.session.serverModel->addConnection(c.event); })},
      {"on_client_remove", now([](Context c) { c.session.serverModel->onClientRemove(c.event); })},
      {"update_quality_status", now([](Context c) { c.session.qualityMonitorModel->updateQualityStatus(c.event); })},
      {"update_block_input_state", now([](Context c) { c.model.updateBlockInputState(c.event, c.peerId); })},
      {"update_privacy_mode", started([](Context c) { return c.model.updatePrivacyMode(c.sessionId, c.peerId); })},
      {"show_elevation", now([](Context c) {
         c.session.serverModel->setShowElevation(textOrEmpty(c.event, "show") == "true");
       })},
      {"cancel_msgbox", now([](Context c) { c.model.cancelMsgBox(c.event, c.sessionId); })},
      {"switch_back", [](Context c) -> QCoro::Task<> {
         engine::Engine& window = c.model.window();
         // The wait is bound to the window's guard, and the session is looked up again afterwards
         // through the weak pointer.
         engine::LifetimeGuard alive = c.session.windowGuard();
         std::weak_ptr<FFI> weak = c.session.weak_from_this();
         // Read before the switch, so an event without peer_id throws while the sides are still
         // unchanged.
         const std::string peer = asText(c.event.at("peer_id"));
         const QUuid session = c.sessionId;
         QCoro::Task<> switching = platformFFI(window).ffiBind().sessionSwitchSides(session);
         co_await alive(std::move(switching));
         if (std::shared_ptr<FFI> s = weak.lock()) s->view().closeConnection(peer);  // gone: so is its tab
       }},
      {"portable_service_running", now([](Context c) { c.model._handlePortableServiceRunning(c.event); })},
      {"on_url_scheme_received", now([](Context c) { c.model.onUrlSchemeReceived(c.event); })},
      {"on_voice_call_waiting", now([](Context c) { c.session.chatModel->onVoiceCallWaiting(); })},
      {"on_voice_call_started", now([](Context c) { c.session.chatModel->onVoiceCallStarted(); })},
      {"on_voice_call_closed", now([](Context c) { c.session.chatModel->onVoiceCallClosed(); })},
      {"on_voice_call_incoming", now([](Context c) { c.session.chatModel->onVoiceCallIncoming(); })},
      {"update_voice_call_state", now([](Context c) { c.session.serverModel->updateVoiceCallState(c.event); })},
      {"fingerprint", now([](Context c) {
         try {
           shared_state::FingerprintState.find(c.model.window(), c.peerId).set(textOrEmpty(c.event, "fingerprint"));
         } catch (const std::out_of_range&) {
           // No page keeps the peer's fingerprint.
         }
       })},
      {"plugin_manager", now([](Context c) { plugin::PluginManager::instance(c.model.window()).handleEvent(c.event); })},
      {"plugin_event", now([](Context c) {
         // The callback gets a weak pointer and a copy of the id, so it neither keeps the session
         // alive nor relies on the context's references. A message box for a session that has gone
         // is dropped.
         std::weak_ptr<FFI> weak = c.session.weak_from_this();
         const QUuid session = c.sessionId;
         plugin::event::handlePluginEvent(c.event, [weak, session](const Event& msgBox) {
           if (std::shared_ptr<FFI> s = weak.lock()) runOn(s->ffiModel->handleMsgBox(msgBox, session));
         });
       })},
      {"plugin_reload", now([](Context c) { plugin::desc_ui::handleReloading(c.model.window(), c.event); })},
      {"plugin_option", now([](Context c) { plugin::desc_ui::handleOption(c.model.window(), c.event); })},
      {"sync_peer_hash_password_to_personal_ab", now([](Context c) {
         engine::Engine& window = c.model.window();
         // Only the main window changes the address book; the others ignore the event.
         if (!inDesktop(window, {consts::DesktopType::main})) return;
         // Both keys must be present before the reads below, because operator[] on a const JSON
         // object must not be given a missing key.
         if (!c.event.contains("id") || !c.event.contains("hash")) return;
         engine::spawn(ignoringAnswer(
             models::globalFFI(window).abModel->changePersonalHashPassword(asText(c.event["id"]), asText(c.event["hash"]))));
       })},
      {"cm_file_transfer_log",
       now([](Context c) { models::globalFFI(c.model.window()).cmFileModel->onFileTransferLog(c.event); })},
      {"sync_peer_option", now([](Context c) { c.model._handleSyncPeerOption(c.event, c.peerId); })},
      {"follow_current_display",
       started([](Context c) { return c.model.handleFollowCurrentDisplay(c.event, c.sessionId, c.peerId); })},
      {"use_texture_render", now([](Context c) { c.model._handleUseTextureRender(c.event, c.sessionId); })},
      {"selected_files", now([](Context) {})},
      {"send_emptry_dirs", now([](Context) {})},
      {"record_status", now([](Context c) {
         // The recording status matters only to remote and camera windows; in the others the event
         // is dropped.
         if (!inDesktop(c.model.window(), {consts::DesktopType::remote, consts::DesktopType::viewCamera})) return;
         c.session.recordingModel->updateStatus(textOrEmpty(c.event, "start") == "true");
       })},
      {"printer_request", now([](Context c) { c.model._handlePrinterRequest(c.event, c.sessionId); })},
      {"screenshot", now([](Context c) { c.model._handleScreenshot(c.event, c.sessionId); })},
      {"exit_relative_mouse_mode", now([](Context c) { c.session.inputModel->exitRelativeMouseModeWithKeyRelease(); })},
  };
  return table;
}

}  // namespace

namespace {

// The parameters are taken by value, so they stay in the coroutine's frame while an action is
// awaited and the context can refer to them.
QCoro::Task<> dispatch(std::weak_ptr<FFI> weak, QUuid session, std::string peerId, Event event) {
  auto nameIt = event.find("name");
  const std::string name = nameIt != event.end() && nameIt->is_string() ? nameIt->get<std::string>() : "";
  // An event without a name skips the table, and one whose name is not text matches no route; both
  // end at the log line below.
  if (nameIt != event.end()) {
    for (const Route& route : routes()) {
      if (route.name != name) continue;
      // Locked only once a route matches, then held to the end of the await, so the session
      // outlives an awaited action. A started action goes on without this hold. If the session has
      // gone, the event is dropped silently.
      std::shared_ptr<FFI> ffi = weak.lock();
      if (!ffi) co_return;
      const Context context{*ffi, *ffi->ffiModel, event, session, peerId};
      QCoro::Task<> action = route.action(context);
      co_await std::move(action);
      co_return;
    }
  }
  // Unknown names are logged and cause no error.
  qDebug().noquote() << "Event is not handled in the fixed branch:" << QString::fromStdString(name);
}

}  // namespace

// The dispatcher holds the session weakly, so keeping it as a callback does not keep the session
// alive. The ids are fixed at this call; events for other ids need a new dispatcher.
FfiModel::Dispatcher FfiModel::startEventListener(QUuid session, std::string peerId) {
  std::weak_ptr<FFI> weak = parent;
  return [weak, session, peerId](Event event) { return dispatch(weak, session, peerId, std::move(event)); };
}

void FfiModel::updateEventListener(QUuid session, std::string peerId) {
  Dispatcher dispatcher = startEventListener(session, std::move(peerId));
  // The callback gets the event by const reference, and the dispatcher takes it by value. The copy
  // made here lets an awaited action go on after the caller's event is gone.
  platformFFI(window_).setEventCallback([dispatcher](const Event& event) { return dispatcher(event); });
}

}  // namespace models
