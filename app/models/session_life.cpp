// The session object's life: making its models, starting the session with the peer and closing it.
#include <QDebug>

#include "common/dialog_manager.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/ab_model.h"
#include "models/canvas_model.h"
#include "models/chat_model.h"
#include "models/cm_file_model.h"
#include "models/cursor_model.h"
#include "models/ffi_model.h"
#include "models/file_model.h"
#include "models/group_model.h"
#include "models/image_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/peer_model.h"
#include "models/peer_tab_model.h"
#include "models/platform_model.h"
#include "models/server_model.h"
#include "models/session_models.h"
#include "models/session_view.h"
#include "models/terminal_model.h"
#include "models/texture_model.h"
#include "models/user_model.h"

namespace models {

namespace {

void log(const std::string& text) { qInfo().noquote() << QString::fromStdString(text); }

}  // namespace

// Building takes two steps because weak_from_this() is still empty inside the constructor.
// buildModels() needs it, so it runs once make_shared has returned. An object made without this
// step would have null models.
std::shared_ptr<FFI> FFI::create(engine::Engine& window, std::optional<QUuid> sessionId) {
  auto ffi = std::make_shared<FFI>(Key{}, window, sessionId);
  ffi->buildModels();
  return ffi;
}

// Without a given id the session gets a fresh random one. A given id lets this object stand for a
// session that exists already.
FFI::FFI(Key, engine::Engine& window, std::optional<QUuid> sessionId)
    : sessionId(sessionId.value_or(QUuid::createUuid())), window_(window), windowGuard_(engine::guard(window)) {}

// Defined here, where the model headers are included, since unique_ptr needs the complete type to
// delete its object.
FFI::~FFI() = default;

void FFI::buildModels() {
  engine::Engine& w = window_;
  // The models get a weak pointer to their owner. A shared one would form a cycle, and the session
  // would never be freed.
  std::weak_ptr<FFI> self = weak_from_this();
  imageModel = std::make_unique<ImageModel>(w, self, sessionId);
  ffiModel = std::make_unique<FfiModel>(w, self, sessionId);
  cursorModel = std::make_unique<CursorModel>(w, self);
  canvasModel = std::make_unique<CanvasModel>(w, self, sessionId);
  serverModel = std::make_unique<ServerModel>(w, self);
  chatModel = std::make_unique<ChatModel>(w, self, sessionId);
  fileModel = std::make_unique<FileModel>(w, self);
  userModel = std::make_unique<UserModel>(w);
  peerTabModel = std::make_unique<PeerTabModel>(w);
  abModel = std::make_unique<AbModel>(w);
  groupModel = std::make_unique<GroupModel>(w);
  qualityMonitorModel = std::make_unique<QualityMonitorModel>(self);
  recordingModel = std::make_unique<RecordingModel>(self);
  inputModel = std::make_unique<InputModel>(w, self, sessionId);
  elevationModel = std::make_unique<ElevationModel>();
  cmFileModel = std::make_unique<CmFileModel>(w);
  textureModel = std::make_unique<TextureModel>(w, self);
  recentPeersModel = std::make_unique<Peers>(w, nullptr, "load_recent_peers", "recent peer");
  favoritePeersModel = std::make_unique<Peers>(w, nullptr, "load_fav_peers", "fav peer");
  lanPeersModel = std::make_unique<Peers>(w, nullptr, "load_lan_peers", "discovered peer");
}

// Sets up one of three cases. Without a tab window the session is new and is added to the core.
// With a tab window and a display, this object joins a session that exists. With a tab window
// alone nothing is added, and the stream of the existing session is started here.
void FFI::start(const std::string& peerId, StartOptions options) {
  bridge::KestrioImpl& core = platformFFI(window_).ffiBind();
  closed = false;
  // When several flags are set, the first one tested wins: file transfer comes before view camera,
  // then port forwarding, then terminal.
  if (options.isFileTransfer) {
    connType = ConnType::fileTransfer;
  } else if (options.isViewCamera) {
    connType = ConnType::viewCamera;
  } else if (options.isPortForward) {
    connType = ConnType::portForward;
  } else if (options.isTerminal) {
    connType = ConnType::terminal;
  } else {
    // Only a default connection has its chat mode reset and gives the peer id to the canvas and
    // cursor models.
    chatModel->resetClientMode(peerId);
    connType = ConnType::defaultConn;
    canvasModel->id = peerId;
    cursorModel->peerId = peerId;
  }

  const bool newConnection = !options.tabWindowId;
  if (newConnection) {
    core.sessionAddSync(sessionId, peerId, options.isFileTransfer, options.isViewCamera, options.isPortForward,
                        options.isRdp, options.isTerminal, options.switchUuid.value_or(""),
                        options.forceRelay.value_or(false), options.password.value_or(""),
                        options.isSharedPassword.value_or(false), options.connToken);
  } else if (options.display) {
    // The core needs the list of displays to join a session. Without it the start ends here,
    // before a stream is opened or id is set.
    if (!options.displays) {
      log("Unreachable, failed to add existed session to " + peerId + ", the displays is null while display is " +
          std::to_string(*options.display));
      return;
    }
    const std::vector<int32_t> displays(options.displays->begin(), options.displays->end());
    const std::string result = core.sessionAddExistedSync(peerId, sessionId, displays, options.isViewCamera);
    // An empty result means success; any other text is the reason for the failure and ends the
    // start.
    if (!result.empty()) {
      log("Unreachable, failed to add existed session to " + peerId + ", " + result);
      return;
    }
    ffiModel->pi->currentDisplay = *options.display;
  }

  if (connType == ConnType::defaultConn || connType == ConnType::viewCamera) {
    textureModel->updateCurrentDisplay(options.display.value_or(0));
  }
  engine::spawn(inputModel->updateTrackpadSpeed());

  tabWindowId_ = options.tabWindowId;
  startDisplay_ = options.display;
  // The stream is limited to some displays only when an existing session is joined with both
  // display and displays given. Display 1 with displays {1} takes the limited call; a tab window
  // without a display takes the whole stream.
  const bool wholeStream = newConnection || !options.display || !options.displays;
  QCoro::AsyncGenerator<bridge::EventToUI> stream =
      wholeStream ? core.sessionStart(sessionId, peerId)
                  : core.sessionStartWithDisplays(sessionId, peerId,
                                                  std::vector<int32_t>(options.displays->begin(),
                                                                       options.displays->end()));
  dispatcher = ffiModel->startEventListener(sessionId, peerId);
  imageModel->updateUserTextureRender();
  hasGpuTextureRender_ = core.mainHasGpuTextureRender();
  cachedDataRequested_ = false;
  // Comes after the dispatcher and the flags are set, because the reader's items use them: an
  // event that finds no dispatcher is dropped.
  listenStream(std::move(stream));
  id = peerId;
}

QCoro::Task<> FFI::close() { return close(true); }

// With closeSession false everything on this side is cleared, but the core is not told to close,
// so its session can go on elsewhere.
QCoro::Task<> FFI::close(bool closeSession) {
  // The close runs to its end when the page lets go of the session, not when the window goes.
  std::shared_ptr<FFI> keep = shared_from_this();
  engine::LifetimeGuard alive = windowGuard_;
  // Set before the first wait, so that onStreamItem drops whatever still arrives while the close
  // is under way.
  closed = true;
  chatModel->close();
  // Each model is disposed of explicitly, because clearing the map frees a model only if nobody
  // else shares it.
  for (auto& [terminalId, model] : terminalModels) model->dispose();
  terminalModels.clear();
  // The canvas is saved only when an image was shown, and before canvasModel->clear() below wipes
  // it. A failure is logged and the close goes on.
  if (imageModel->image()) {
    try {
      co_await alive(saveCanvas());
    } catch (const std::exception& error) {
      log(std::string("Failed to save the canvas of ") + id + ": " + error.what());
    }
  }
  // Emptied before the image is removed, so the update below finds no first-image callback left to
  // run.
  imageModel->firstImageCallbacks.clear();
  std::optional<QImage> none;
  co_await alive(imageModel->update(none));
  cursorModel->clear();
  ffiModel->clear();
  canvasModel->clear();
  inputModel->resetModifiers();
  inputModel->disposeRelativeMouseMode();
  inputModel->disposeSideButtonTracking();
  if (closeSession) {
    const QUuid session = sessionId;
    co_await alive(platformFFI(window_).ffiBind().sessionClose(session));
  }
  log("model " + id + " closed");
  // Cleared last, since the log lines above still name the peer by it.
  id.clear();
}

void FFI::routeTerminalResponse(const nlohmann::json& event) {
  // A response for a terminal that is not registered, or no longer registered, is dropped.
  auto it = terminalModels.find(TerminalModel::getTerminalIdFromEvt(event));
  if (it != terminalModels.end()) it->second->handleTerminalResponse(event);
}

void FFI::registerTerminalModel(int64_t terminalId, std::shared_ptr<TerminalModel> model) {
  log("[FFI] Registering terminal model for terminal " + std::to_string(terminalId));
  // A model registered under an id already in the map takes the place of the earlier one.
  terminalModels[terminalId] = std::move(model);
}

void FFI::unregisterTerminalModel(int64_t terminalId) {
  log("[FFI] Unregistering terminal model for terminal " + std::to_string(terminalId));
  // Drops this object's share of the model without calling dispose(), unlike close(). An unknown
  // id changes nothing.
  terminalModels.erase(terminalId);
}

}  // namespace models
