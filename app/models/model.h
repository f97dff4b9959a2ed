#pragma once
// FFI: one session with a peer and every model its pages read and write. Each window also keeps one that is
// never started, whose models serve the main and connection-manager windows.
#include <QUuid>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

#include "engine/lifetime_guard.h"
#include "engine/reactive.h"
#include "generated_bridge/event_to_ui.h"

namespace engine {
class Engine;
}
namespace common {
class OverlayDialogManager;
}

namespace models {

// The member models; include the header of each one used.
class AbModel;
class CanvasModel;
class ChatModel;
class CmFileModel;
class CursorModel;
class FfiModel;
class FileModel;
class GroupModel;
class ImageModel;
class InputModel;
class Peers;
class PeerTabModel;
class QualityMonitorModel;
class RecordingModel;
class ServerModel;
class SessionView;
class TerminalModel;
class TextureModel;
class UserModel;
struct ElevationModel;

enum class ConnType { defaultConn, fileTransfer, portForward, rdp, viewCamera, terminal };
// "ConnType." and the member name.
std::string connTypeText(ConnType type);
// The kind's index as the core counts them (defaultConn, fileTransfer, portForward, rdp, terminal, viewCamera).
int32_t coreConnTypeIndex(ConnType type);

// The named arguments of FFI::start.
struct StartOptions {
  std::optional<bool> forceRelay;
  std::optional<bool> isSharedPassword;
  std::optional<std::string> password;
  bool isFileTransfer = false;
  bool isViewCamera = false;
  bool isPortForward = false;
  bool isRdp = false;
  bool isTerminal = false;
  std::optional<std::string> switchUuid;
  std::optional<int64_t> tabWindowId;  // the window that already runs this core session
  std::optional<int> display;
  std::optional<std::vector<int>> displays;
  std::optional<std::string> connToken;
};

class FFI : public std::enable_shared_from_this<FFI> {
  struct Key {};

 public:
  // Builds the session object and its models; a new random session id when none is given.
  static std::shared_ptr<FFI> create(engine::Engine& window, std::optional<QUuid> sessionId = std::nullopt);
  FFI(Key, engine::Engine& window, std::optional<QUuid> sessionId);
  ~FFI();
  FFI(const FFI&) = delete;
  FFI& operator=(const FFI&) = delete;

  engine::Engine& window() const { return window_; }
  // Watches the window; made with the session, so it is safe to copy after the window went.
  const engine::LifetimeGuard& windowGuard() const { return windowGuard_; }

  std::string id;
  ConnType connType = ConnType::defaultConn;
  bool closed = false;
  // The session's own, made at first use; the window's own session object answers the window's manager. The
  // screens show on it; the models show and close through view().
  common::OverlayDialogManager& dialogManager();
  // What the session's models ask to have shown; one that shows nothing until the screen sets its own.
  SessionView& view();
  void setView(std::unique_ptr<SessionView> view);
  const QUuid sessionId;
  std::unique_ptr<ImageModel> imageModel;
  std::unique_ptr<FfiModel> ffiModel;
  std::unique_ptr<CursorModel> cursorModel;
  std::unique_ptr<CanvasModel> canvasModel;
  std::unique_ptr<ServerModel> serverModel;
  std::unique_ptr<ChatModel> chatModel;
  std::unique_ptr<FileModel> fileModel;
  std::unique_ptr<AbModel> abModel;
  std::unique_ptr<GroupModel> groupModel;
  std::unique_ptr<UserModel> userModel;
  std::unique_ptr<PeerTabModel> peerTabModel;
  std::unique_ptr<QualityMonitorModel> qualityMonitorModel;
  std::unique_ptr<RecordingModel> recordingModel;
  std::unique_ptr<InputModel> inputModel;
  std::unique_ptr<ElevationModel> elevationModel;
  std::unique_ptr<CmFileModel> cmFileModel;
  std::unique_ptr<TextureModel> textureModel;
  std::unique_ptr<Peers> recentPeersModel;
  std::unique_ptr<Peers> favoritePeersModel;
  std::unique_ptr<Peers> lanPeersModel;
  std::map<int64_t, std::shared_ptr<TerminalModel>> terminalModels;
  // A port-forward session's tunnels whose connections fail, by local port: why, as the core last said.
  engine::ObservableMap<int, std::string> tunnelFailures;
  // The session's event dispatcher (FfiModel::Dispatcher), obtained from the FfiModel by start.
  std::function<QCoro::Task<>(nlohmann::json event)> dispatcher;

  void start(const std::string& peerId, StartOptions options = {});
  QCoro::Task<> close();
  QCoro::Task<> close(bool closeSession);

  // Send and do not wait for the core.
  void login(const std::string& osUsername, const std::string& osPassword, const QUuid& sessionId,
             const std::string& password, bool remember);
  void send2FA(const QUuid& sessionId, const std::string& code, bool trustThisDevice);
  void routeTerminalResponse(const nlohmann::json& event);
  void registerTerminalModel(int64_t terminalId, std::shared_ptr<TerminalModel> model);
  void unregisterTerminalModel(int64_t terminalId);
  // A host call of the mobile builds: false here.
  QCoro::Task<bool> invokeMethod(std::string method, nlohmann::json arguments);

  // The first-frame step, run for every frame that reaches the UI and every accepted texture notice.
  QCoro::Task<> onEvent2UIRgba();
  QCoro::Task<> _applyPendingMonitorRestore();

 private:
  void buildModels();
  void listenStream(QCoro::AsyncGenerator<bridge::EventToUI> stream);
  static QCoro::Task<> readStream(std::weak_ptr<FFI> weak, QCoro::AsyncGenerator<bridge::EventToUI>* stream);
  void onStreamItem(const bridge::EventToUI& item);
  static QCoro::Task<> handleStreamItem(std::shared_ptr<FFI> self, bridge::EventToUI item);
  static QCoro::Task<> handleFrame(std::shared_ptr<FFI> self, int display);
  static QCoro::Task<> requestCachedData(std::weak_ptr<FFI> weak);
  QCoro::Task<> saveCanvas();

  engine::Engine& window_;
  engine::LifetimeGuard windowGuard_;
  std::unique_ptr<common::OverlayDialogManager> dialogManager_;
  std::unique_ptr<SessionView> view_;
  // What start keeps for the stream handler.
  std::optional<int64_t> tabWindowId_;
  std::optional<int> startDisplay_;
  bool hasGpuTextureRender_ = false;
  bool cachedDataRequested_ = false;
  std::optional<QCoro::AsyncGenerator<bridge::EventToUI>> stream_;
};

// A guard over the session and its window for a coroutine of one of its models; it never touches a window
// that went before, which then counts as gone.
engine::LifetimeGuard guardSession(const std::weak_ptr<FFI>& session);
// What a call made for a session needs once the session itself is let go: its window and its id.
struct SessionHandle {
  engine::Engine* window;
  QUuid id;
};
// The handle of a live session, none when it is gone.
std::optional<SessionHandle> sessionHandle(const std::weak_ptr<FFI>& session);

// Asks the peer for a full picture of the shown display, of every display when all are shown.
QCoro::Task<> sessionRefreshVideo(engine::Engine& window, QUuid sessionId, int currentDisplay, size_t displayCount);

}  // namespace models
