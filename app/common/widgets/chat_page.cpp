/*
 * Shows one conversation as a list of rows with an input row below it, and keeps both in step with
 * the chat model and the look. A change in the model runs followChat, which hands the current
 * conversation to rows_; rowModel_ presents those rows to the list and the delegate paints them.
 * Typed text goes through pullText to the model's text controller, sendInput reads it from there,
 * and clearing the controller empties the field again. The page and its input hold the model by
 * reference, so it has to outlive both.
 */
#include "common/widgets/chat_page.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/text_contrast.h"
#include "common/theme.h"
#include "common/widgets/chat_bubble_delegate.h"
#include "common/widgets/material_icons.h"
#include "common/widgets/remote_input/key_adapter.h"
#include "models/chat_model.h"
#include "models/model.h"
#include "models/server_model.h"

namespace widgets {

// The field and the text controller write to each other, and syncing_ stops a change from echoing
// back. The first setPlainText comes before the connect, so filling the field does not write to
// the controller.
ChatInput::ChatInput(models::ChatModel& model, QWidget* parent) : QPlainTextEdit(parent), model_(model) {
  setObjectName("chatInput");
  setTabChangesFocus(true);
  setPlainText(QString::fromStdString(model_.textController->text()));
  connect(this, &QPlainTextEdit::textChanged, this, [this] { pullText(); });
  textWatch_ = model_.textController->listen([this] {
    const QString text = QString::fromStdString(model_.textController->text());
    // Equal text is left alone, because setPlainText would throw away the cursor position and the
    // undo history.
    if (syncing_ || toPlainText() == text) return;
    syncing_ = true;
    setPlainText(text);
    // setPlainText leaves the cursor at the start, where further typing would go in front of the
    // text.
    moveCursor(QTextCursor::End);
    syncing_ = false;
  });
  model_.inputNode.attach(this);
}

void ChatInput::pullText() {
  if (syncing_) return;
  // Holds off the controller's listener while setText runs, so it does not set the field again in
  // the middle of an edit.
  syncing_ = true;
  QString text = toPlainText();
  text.replace(QChar(0x2028), QChar('\n'));
  model_.textController->setText(text.toStdString());
  syncing_ = false;
}

// Qt's modifiers say that a Shift is held but not which one, so the press and release handlers
// keep a flag for each side. The model sees the key first, and what it does not take becomes a new
// line or ordinary editing.
void ChatInput::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift) {
    const bool right =
        remote_input::logicalKeyId(event->key(), event->nativeScanCode(), event->modifiers()) == models::logical_key::shiftRight;
    (right ? rightShiftDown_ : leftShiftDown_) = true;
  }
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
  // A Shift whose press this field did not see, say one held before it got the focus, counts as
  // the left one. With just the right flag set the result is false; with both flags set it is
  // true.
  const bool leftShift = leftShiftDown_ || (shift && !rightShiftDown_);
  // True means the model has used up the key, so the editor must not insert anything for it.
  if (model_.onInputKey(enter, leftShift)) {
    event->accept();
    return;
  }
  if (enter) {
    insertPlainText("\n");  // a new line rather than a paragraph separator
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void ChatInput::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift) {
    const bool right =
        remote_input::logicalKeyId(event->key(), event->nativeScanCode(), event->modifiers()) == models::logical_key::shiftRight;
    (right ? rightShiftDown_ : leftShiftDown_) = false;
  }
  QPlainTextEdit::keyReleaseEvent(event);
}

// Builds the list, then the input row, then the subscriptions, since the callbacks use widgets
// made earlier. Without a chat model given, the page works on the global one of the window.
ChatPage::ChatPage(engine::Engine& window, models::ChatModel* chatModel, std::optional<models::ChatPageType> type,
                   QWidget* parent)
    : QWidget(parent),
      window_(window),
      model_(chatModel ? *chatModel : *models::globalFFI(window).chatModel),
      type_(type) {
  setObjectName("chatPage");
  setAutoFillBackground(true);

  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->setSpacing(4);
  // The model offers just the text, under the display role; the delegate gets the whole ChatRow
  // through rowModel_->row instead.
  rowModel_ = new engine::ObservableModel(
      rows_.rows(), 1, [](const ChatRow& row, int, int role) -> QVariant {
        return role == Qt::DisplayRole ? QVariant(row.text) : QVariant();
      },
      this);
  list_ = new QListView;
  list_->setObjectName("chatMessages");
  list_->setModel(rowModel_);
  bubbles_ = new ChatBubbleDelegate([this](const QModelIndex& index) { return rowModel_->row(index); }, list_);
  list_->setItemDelegate(bubbles_);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  // No click or key opens an editor by itself; the pressed handler below does so with
  // openPersistentEditor.
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Lays the rows out again when the list is resized, as bubble sizes depend on the row width.
  list_->setResizeMode(QListView::Adjust);
  // The day lines and bubbles stand on the page's fill, not on the shell's fill of lists.
  list_->setStyleSheet("QListView { background: transparent; }");
  list_->setAutoFillBackground(false);
  list_->viewport()->setAutoFillBackground(false);
  list_->setContentsMargins(0, 8, 0, 8);
  layout->addWidget(list_, 1);
  // The newest message stays in view as the list grows.
  connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          [this](int, int maximum) { list_->verticalScrollBar()->setValue(maximum); });
  // One bubble at a time shows its text as a label that can be selected and copied.
  connect(list_, &QListView::pressed, this, [this](const QModelIndex& index) {
    // Pressing the same row again keeps its label, and with it the text selected there.
    if (selectable_ == index) return;
    // The persistent index follows its row as others are added and turns invalid once the model
    // drops that row, when there is no editor left to close.
    if (selectable_.isValid()) list_->closePersistentEditor(selectable_);
    selectable_ = index;
    list_->openPersistentEditor(index);
  });

  inputRow_ = new QWidget;
  inputRow_->setObjectName("chatInputRow");
  auto row = new QHBoxLayout(inputRow_);
  row->setContentsMargins(8, 0, 2, 0);
  row->setSpacing(0);
  input_ = new ChatInput(model_);
  input_->setPlaceholderText(QString::fromStdString(common::translate(window_, "Write a message")));
  input_->document()->setDocumentMargin(4);  // with the padding, 10 on each side
  input_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  input_->setFixedHeight(40);
  row->addWidget(input_, 1);
  send_ = new QPushButton;
  send_->setObjectName("chatSend");
  send_->setFlat(true);
  send_->setIconSize(QSize(24, 24));
  send_->setStyleSheet("QPushButton { border: none; padding: 0 6px; background: transparent; }");
  send_->setCursor(Qt::PointingHandCursor);
  connect(send_, &QPushButton::clicked, this, [this] { sendInput(); });
  row->addWidget(send_);
  layout->addWidget(inputRow_);
  // Comes after the list, the input and the send button are made, because showLook touches all
  // three.
  common::followLook(window_, this, [this](const common::ThemeData& look) { showLook(look); });

  watches_.push_back(model_.listen([this] { followChat(); }));
  // A client's connection state can change while the chat model stays the same, so read-only is
  // worked out again here; the rows need no update.
  watches_.push_back(models::globalFFI(window_).serverModel->listen([this] { inputRow_->setVisible(!readOnly()); }));
  followChat();
}

std::string ChatPage::title() const { return common::translate(window_, "Chat"); }

// Lists the conversations of the global chat model, which need not be the model this page shows.
std::vector<ChatPage::ConversationItem> ChatPage::conversationItems() const {
  models::FFI& global = models::globalFFI(window_);
  std::vector<ConversationItem> items;
  for (const auto& [key, body] : global.chatModel->messages()) {
    ConversationItem item{key, key.isOut() ? common::MaterialIcon::callMade : common::MaterialIcon::callReceived,
                          body.chatParticipant.firstName + "   " + body.chatParticipant.id};
    for (const auto& client : global.serverModel->clients) {
      // The pointer leads into the client object, so an item's count must not be read after that
      // client is gone. It stays null when no client has the conversation's connection id.
      if (client && client->id == key.connId) item.unread = &client->unreadChatCount;
    }
    items.push_back(std::move(item));
  }
  return items;
}

void ChatPage::chooseConversation(const models::MessageKey& key) const {
  models::globalFFI(window_).chatModel->changeCurrentKey(key);
}

// Without a type the page is always writable. The connection manager's page and the other types
// treat an unknown client in opposite ways: the first stays writable, the others become read-only.
bool ChatPage::readOnly() const {
  if (!type_) return false;
  const models::MessageKey& key = model_.currentKey;
  const auto& clients = models::globalFFI(window_).serverModel->clients;
  auto client = std::find_if(clients.begin(), clients.end(), [&](const auto& c) { return c && c->id == key.connId; });
  if (*type_ == models::ChatPageType::desktopCM) return client != clients.end() && (*client)->disconnected;
  // All three conditions must hold: the conversation is not the client-mode one, its client is in
  // the list, and the model has a current user.
  const bool writable = key.connId != models::ChatModel::clientModeID && client != clients.end() &&
                        model_.currentUser().has_value();
  return !writable;
}

QString ChatPage::timeText(const QDateTime& time) { return chatTimeText(time); }

// Skips day rows just as messageTimes does, so the same position in both results belongs to the
// same message.
std::vector<QString> ChatPage::messageTexts() const {
  std::vector<QString> texts;
  for (const ChatRow& row : rows_.rows().items()) {
    if (row.kind == ChatRow::Kind::message) texts.push_back(row.text);
  }
  return texts;
}

std::vector<QString> ChatPage::messageTimes() const {
  std::vector<QString> times;
  for (const ChatRow& row : rows_.rows().items()) {
    if (row.kind == ChatRow::Kind::message) times.push_back(row.time);
  }
  return times;
}

void ChatPage::showLook(const common::ThemeData& look) {
  // The palette's window colour shows because the constructor turned on autoFillBackground for the
  // page.
  QPalette background = palette();
  background.setColor(QPalette::Window, look.pageBackground);
  setPalette(background);
  // The input's edge stands out from the page as a control's must.
  const QColor edge =
      common::mutedOn(look.text(), look.outlinedBorder.alpha(), look.pageBackground, common::kIconContrast);
  input_->setStyleSheet(QString("QPlainTextEdit { background: %1; color: %2; font-size: 14px; padding: 0 6px;"
                                " border: 1px solid %3; border-radius: 10px; }")
                            .arg(look.pageBackground.name(), look.text().name(), edge.name()));
  send_->setIcon(common::materialIcon(common::MaterialIcon::send, look.accentText, 24));
  bubbles_->showLook(look);
  // The delegate merely stores the new colours, so the visible rows have to be repainted.
  list_->viewport()->update();
}

// The entry takes its copy of the text before the controller is cleared. Clearing the controller
// also empties the field, through the listener set up in ChatInput.
void ChatPage::sendInput() {
  model_.send(models::ChatEntry{.text = model_.textController->text(), .author = model_.me});
  model_.textController->setText("");
}

// Runs on each change of the chat model, whatever changed; follow returns early when there are no
// new messages. A null conversation counts as an empty one.
void ChatPage::followChat() {
  inputRow_->setVisible(!readOnly());
  rows_.follow(model_.currentKey, model_.conversation(model_.currentKey), model_.me.id);
}

}  // namespace widgets
