#pragma once
// ChatModel: the text chat of a session (client mode: the floating chat window over the remote page) and of
// the connection-manager window's global session object (server mode: one conversation per client, shown in
// the window's side page).
#include <QDateTime>
#include <QPointF>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/widgets/text_controller.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}
namespace widgets {
class BlockableOverlayState;
}

namespace models {

class FFI;

// A conversation. connId -1 (ChatModel::clientModeID) marks this side as the controlling client; beyond that
// the connection id takes no part in equality, so a client that reconnects keeps its conversation.
struct MessageKey {
  std::string peerId;
  int64_t connId = -2;
  bool isOut() const { return connId == -1; }
  bool operator==(const MessageKey& other) const { return peerId == other.peerId && isOut() == other.isOut(); }
};

struct MessageKeyHash {
  size_t operator()(const MessageKey& key) const {
    return std::hash<std::string>{}(key.peerId) ^ (key.isOut() ? 1231u : 1237u);
  }
};

struct ChatParticipant {
  std::string id;
  std::string firstName;
};

struct ChatEntry {
  std::string text;
  ChatParticipant author;
  QDateTime createdAt = QDateTime::currentDateTime();  // local time
  std::string status = "none";
};

struct MessageBody {
  ChatParticipant chatParticipant;
  std::vector<ChatEntry> chatMessages;  // newest first
  void insert(ChatEntry entry) { chatMessages.insert(chatMessages.begin(), std::move(entry)); }
  void clear() { chatMessages.clear(); }
};

enum class VoiceCallStatus { notStarted, waitingForResponse, connected, incoming };
enum class ChatPageType { mobileMain, desktopCM };

// The chat input's focus: the input on screen attaches itself.
class ChatInputNode {
 public:
  void attach(QWidget* input) { input_ = input; }
  QWidget* input() const { return input_; }
  // The input is on screen.
  bool hasListeners() const { return input_ && input_->isVisible(); }
  bool canRequestFocus() const { return input_ && input_->isEnabled() && input_->focusPolicy() != Qt::NoFocus; }
  bool hasFocus() const { return input_ && input_->hasFocus(); }
  void requestFocus() const {
    if (input_) input_->setFocus(Qt::OtherFocusReason);
  }

 private:
  QPointer<QWidget> input_;
};

class ChatModel : public engine::ChangeNotifier {
 public:
  static constexpr int64_t clientModeID = -1;
  static constexpr double kChatWindowWidth = 250;
  static constexpr double kChatWindowHeight = 350;
  ChatModel(engine::Engine& window, std::weak_ptr<FFI> parent, QUuid sessionId);
  ~ChatModel() override;

  engine::Engine& window() const { return window_; }
  // Read inside a view's builder: the view rebuilds when the model notifies.
  const ChatModel& watched() const {
    reportRead();
    return *this;
  }
  // Every conversation, oldest first.
  const std::vector<std::pair<MessageKey, MessageBody>>& messages() const { return messages_; }
  // The conversation stored under a key equal to this one, or null.
  const MessageBody* conversation(const MessageKey& key) const;
  // The other party of the current conversation, or none.
  std::optional<ChatParticipant> currentUser() const;

  MessageKey currentKey;
  ChatParticipant me;
  const std::shared_ptr<common::TextController> textController = std::make_shared<common::TextController>();
  ChatInputNode inputNode;
  bool isConnManager = false;
  QPointer<QWidget> chatWindowEntry;
  engine::Observable<bool> chatWindowActive{true};
  std::shared_ptr<widgets::BlockableOverlayState> overlayState;  // none until a page gives its overlay
  QPointF chatWindowPosition{20, 80};
  engine::Observable<VoiceCallStatus> voiceCallStatus{VoiceCallStatus::notStarted};
  engine::Observable<int> totalUnread{0};
  const QUuid sessionId;

  // The chat input's keys: true when the key is consumed. Enter on an empty input is swallowed; Enter
  // without the left Shift key sends the input and clears it; anything else is left to the input.
  bool onInputKey(bool enter, bool leftShiftHeld);

  // Empties the client-mode conversation with the session's peer.
  void resetClientMode(const std::string& peerId);
  void close();

  void send(ChatEntry message);
  void insertMessage(const MessageKey& key, ChatEntry message);
  void updateConnIdOfKey(const MessageKey& key);
  void changeCurrentKey(const MessageKey& key);
  // A text of the conversation with that connection (clientModeID: this side as the client).
  QCoro::Task<> receive(int64_t connId, std::string text);
  QCoro::Task<> showChatPage(MessageKey key);

  bool isChatOverlayHidden() const { return !chatWindowEntry; }
  void toggleChatOverlay(std::optional<QPointF> chatInitPos);
  void showChatWindowOverlay(std::optional<QPointF> chatInitPos);
  void hideChatWindowOverlay();
  // The chat window goes onto that overlay; while the page beneath is not blocked it is not the active one.
  void setOverlayState(std::shared_ptr<widgets::BlockableOverlayState> state,
                       const std::shared_ptr<engine::Observable<bool>>& middleBlocked);
  void setChatWindowPosition(QPointF position);
  void requestChatInputFocus();

  bool isShowCMSidePage() const { return isShowCMSidePage_; }
  QCoro::Task<> toggleCMChatPage(MessageKey key);
  // False, doing nothing, while another switch runs.
  QCoro::Task<bool> toggleCMSidePage();
  QCoro::Task<> toggleCMFilePage();

  void onVoiceCallWaiting() { voiceCallStatus.set(VoiceCallStatus::waitingForResponse); }
  void onVoiceCallStarted() { voiceCallStatus.set(VoiceCallStatus::connected); }
  void onVoiceCallClosed() { voiceCallStatus.set(VoiceCallStatus::notStarted); }
  void onVoiceCallIncoming() {
    if (isConnManager) voiceCallStatus.set(VoiceCallStatus::incoming);
  }

 private:
  std::pair<MessageKey, MessageBody>* find(const MessageKey& key);
  // The peer's chat user name in client mode, the client's name otherwise; none when unknown.
  std::optional<std::string> participantName(const MessageKey& key) const;

  engine::Engine& window_;
  std::weak_ptr<FFI> parent_;
  std::vector<std::pair<MessageKey, MessageBody>> messages_;
  bool isShowCMSidePage_ = false;
  bool sidePageBusy_ = false;
  engine::Subscription overlayWatch_;
  QObject timers_;
};

// "ChatPageType." / "VoiceCallStatus." and the member name.
std::string chatPageTypeText(ChatPageType type);
std::string voiceCallStatusText(VoiceCallStatus status);

}  // namespace models
