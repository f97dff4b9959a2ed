#pragma once
// ChatModel: the text chat of a session (the connection manager's clients in the global session object).
#include <QPointF>
#include <QUuid>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace models {

class FFI;

// A conversation: connId -1 marks this side as the controlling client.
struct MessageKey {
  std::string peerId;
  int64_t connId = -2;
  bool isOut() const { return connId == -1; }
  bool operator<(const MessageKey& other) const {
    return peerId != other.peerId ? peerId < other.peerId : isOut() < other.isOut();
  }
  bool operator==(const MessageKey& other) const { return peerId == other.peerId && isOut() == other.isOut(); }
};

struct ChatUser {
  std::string id;
  std::string firstName;
};

struct ChatMessage {
  std::string text;
  ChatUser author;
};

struct MessageBody {
  ChatUser chatUser;
  std::vector<ChatMessage> messages;  // newest first
  void clear() { messages.clear(); }
};

enum class VoiceCallStatus { notStarted, waitingForResponse, connected, incoming };

class ChatModel : public engine::ChangeNotifier {
 public:
  static constexpr int64_t clientModeID = -1;
  ChatModel(engine::Engine& window, std::weak_ptr<FFI> parent, QUuid sessionId);

  std::map<MessageKey, MessageBody> messages;
  MessageKey currentKey;
  ChatUser me;
  std::string inputText;
  bool chatWindowShown = false;
  QPointF chatWindowPosition{20, 80};
  engine::Observable<bool> chatWindowActive{true};
  engine::Observable<bool> overlayBlocked{false};
  engine::Observable<VoiceCallStatus> voiceCallStatus{VoiceCallStatus::notStarted};
  engine::Observable<int> totalUnread{0};
  bool isConnManager = false;
  QUuid sessionId;

  // Empties the conversation of this side as the client, when there is one.
  void resetClientMode();
  void hideChatWindowOverlay() { chatWindowShown = false; }
  void close();
  // A chat text of the conversation with that connection (clientModeID: this side as the client).
  void receive(int64_t connId, const std::string& text);
  void onVoiceCallWaiting() { voiceCallStatus.set(VoiceCallStatus::waitingForResponse); }
  void onVoiceCallStarted() { voiceCallStatus.set(VoiceCallStatus::connected); }
  void onVoiceCallClosed() { voiceCallStatus.set(VoiceCallStatus::notStarted); }
  void onVoiceCallIncoming() { voiceCallStatus.set(VoiceCallStatus::incoming); }

 private:
  std::weak_ptr<FFI> parent_;
};

}  // namespace models
