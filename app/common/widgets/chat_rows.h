#pragma once
// The rows a chat page shows for one conversation, oldest first: a day line before the first message of each
// day, then the messages. Following the chat model adds only the messages that are new; another conversation
// or a shortened one is laid anew.
#include <QDate>
#include <QSize>
#include <QString>
#include <optional>

#include "engine/reactive.h"
#include "models/chat_model.h"

namespace widgets {

// "9:05": the hour without padding, the minute with two digits.
QString chatTimeText(const QDateTime& time);

struct ChatRow {
  enum class Kind { day, message };
  Kind kind = Kind::message;
  QString text;  // the message, or the day's short date
  QString time;  // "9:05"
  bool blankAuthor = false;  // blue, with its text on the right
  bool mine = false;         // the bubble on the right
  mutable QSize size;        // the laid-out size for sizeWidth, kept by the delegate
  mutable int sizeWidth = -1;
};

class ChatRows {
 public:
  const engine::ObservableList<ChatRow>& rows() const { return rows_; }
  // Brings the rows up to the conversation (null: none) of key; me is this side's participant id.
  void follow(const models::MessageKey& key, const models::MessageBody* body, const std::string& me);

 private:
  void append(const models::ChatEntry& message, const std::string& me);

  engine::ObservableList<ChatRow> rows_;
  std::optional<models::MessageKey> key_;
  size_t shown_ = 0;  // messages in the rows
  std::optional<QDate> lastDay_;
  // The newest message shown, to tell new messages from a replaced conversation.
  QString newestText_;
  QDateTime newestTime_;
};

}  // namespace widgets
