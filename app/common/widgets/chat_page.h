#pragma once
// ChatPage: one chat conversation (the current one of its chat model) with the input row, used by the
// floating chat window of a session and by the connection manager's side page.
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "common/widgets/chat_rows.h"
#include "common/widgets/material_icons.h"
#include "engine/observable_model.h"
#include "engine/reactive.h"
#include "models/chat_model.h"

namespace engine {
class Engine;
}
namespace common {
struct ThemeData;
}

namespace widgets {

class ChatBubbleDelegate;

// The chat input: multi-line; Enter goes to the chat model's key handler, which tells the left and the right
// Shift key apart.
class ChatInput : public QPlainTextEdit {
 public:
  explicit ChatInput(models::ChatModel& model, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void pullText();
  models::ChatModel& model_;
  engine::Subscription textWatch_;
  bool leftShiftDown_ = false;
  bool rightShiftDown_ = false;
  bool syncing_ = false;
};

class ChatPage : public QWidget {
 public:
  // The chat model of the window's global session object when none is given; no type for a floating window.
  ChatPage(engine::Engine& window, models::ChatModel* chatModel = nullptr,
           std::optional<models::ChatPageType> type = std::nullopt, QWidget* parent = nullptr);

  models::ChatModel& chatModel() const { return model_; }
  bool readOnly() const;
  // The input row, hidden while read-only.
  QWidget* inputRow() const { return inputRow_; }
  ChatInput* input() const { return input_; }
  QPushButton* sendButton() const { return send_; }
  // The messages' texts and times, oldest first.
  std::vector<QString> messageTexts() const;
  std::vector<QString> messageTimes() const;
  // The list of day lines and bubbles; a pressed bubble shows its text as a selectable label.
  QListView* messageList() const { return list_; }
  // The page shell's items (no desktop window shows the shell): its title, the translated "Chat"; the
  // conversations of the global chat model for its conversation menu, and the choice of one.
  std::string title() const;
  struct ConversationItem {
    models::MessageKey key;
    common::MaterialIcon arrow;  // callMade for this side as the client, else callReceived
    std::string label;           // the first name, three spaces and the id
    const engine::Observable<int>* unread = nullptr;  // the connected client's count; null: not connected
  };
  std::vector<ConversationItem> conversationItems() const;
  void chooseConversation(const models::MessageKey& key) const;

  // "9:05": the hour without padding, the minute with two digits.
  static QString timeText(const QDateTime& time);

 private:
  void followChat();
  void sendInput();
  // The page, its bubbles, its input and the send icon in the colours of the look.
  void showLook(const common::ThemeData& look);

  engine::Engine& window_;
  models::ChatModel& model_;
  std::optional<models::ChatPageType> type_;
  ChatRows rows_;
  engine::ObservableModel<engine::ObservableList<ChatRow>>* rowModel_;
  QListView* list_;
  ChatBubbleDelegate* bubbles_;
  QPersistentModelIndex selectable_;  // the row whose text is a selectable label
  QWidget* inputRow_;
  ChatInput* input_;
  QPushButton* send_;
  std::vector<engine::Subscription> watches_;
};

}  // namespace widgets
