#include "models/chat_model.h"

#include "common/common.h"

namespace models {

ChatModel::ChatModel(engine::Engine& window, std::weak_ptr<FFI> parent, QUuid sessionId)
    : me{QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), common::translate(window, "Me")},
      sessionId(sessionId),
      parent_(std::move(parent)) {}

void ChatModel::resetClientMode() {
  for (auto& [key, body] : messages) {
    if (key.isOut()) body.clear();
  }
}

// The conversations' pages come with the chat page.
void ChatModel::receive(int64_t, const std::string&) {}

void ChatModel::close() {
  hideChatWindowOverlay();
  notifyListeners();
}

}  // namespace models
