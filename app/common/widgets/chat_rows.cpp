/*
 * Turns a conversation stored newest first into rows that run oldest first. follow compares the
 * messages with what it laid out last and either appends the new ones or starts over, and append
 * puts a day row in front where the date changes. The remembered key, count, day and newest
 * message describe what is in rows_, so they must change together with it.
 */
#include "common/widgets/chat_rows.h"

#include <QLocale>
#include <algorithm>

namespace widgets {

namespace {

// An empty text counts as blank too. The unsigned char matters, as isspace is undefined for
// negative values.
bool isBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

QString chatTimeText(const QDateTime& time) {
  return QString("%1:%2").arg(time.time().hour()).arg(time.time().minute(), 2, 10, QChar('0'));
}

void ChatRows::follow(const models::MessageKey& key, const models::MessageBody* body, const std::string& me) {
  const std::vector<models::ChatEntry> none;
  const std::vector<models::ChatEntry>& messages = body ? body->chatMessages : none;  // newest first
  const size_t count = messages.size();
  // The message that was the newest when the rows were last brought up to date, where it should be now.
  const bool grown = key_ && key_->peerId == key.peerId && key_->connId == key.connId && count >= shown_ &&
                     (shown_ == 0 || (QString::fromStdString(messages[count - shown_].text) == newestText_ &&
                                      messages[count - shown_].createdAt == newestTime_));
  if (grown && count == shown_) return;
  if (!grown) {
    key_ = key;
    shown_ = 0;
    lastDay_.reset();
    rows_.clear();
  }
  // With 3 messages shown and 5 now, the old newest one must be at index 2; indices 1 and 0 are
  // then appended, in that order.
  for (size_t i = count - shown_; i-- > 0;) append(messages[i], me);
  shown_ = count;
  if (count > 0) {
    newestText_ = QString::fromStdString(messages.front().text);
    newestTime_ = messages.front().createdAt;
  }
}

void ChatRows::append(const models::ChatEntry& message, const std::string& me) {
  // An empty lastDay_ differs from any date, so the first message after a reset gets its day row.
  if (lastDay_ != message.createdAt.date()) {
    lastDay_ = message.createdAt.date();
    rows_.add({.kind = ChatRow::Kind::day, .text = QLocale().toString(*lastDay_, QLocale::ShortFormat)});
  }
  rows_.add({.kind = ChatRow::Kind::message,
             .text = QString::fromStdString(message.text),
             .time = chatTimeText(message.createdAt),
             .blankAuthor = isBlank(message.author.id),
             .mine = message.author.id == me});
}

}  // namespace widgets
