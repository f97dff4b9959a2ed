#include "common/widgets/chat_page.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "common/common.h"
#include "common/global_ffi.h"
#include "common/theme.h"
#include "common/widgets/material_icons.h"
#include "common/widgets/remote_input/key_adapter.h"
#include "models/model.h"

namespace widgets {

namespace {

const QColor kSelfBlue(0x48, 0x9D, 0xFA);
const QColor kBlueGrey(0x60, 0x7D, 0x8B);

bool isBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// A message bubble: its colour and its four corner radii (top-left, top-right, bottom-right, bottom-left).
class Bubble : public QWidget {
 public:
  Bubble(QColor colour, std::array<double, 4> radii) : colour_(colour), radii_(radii) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const auto [tl, tr, br, bl] = radii_;
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + tr));
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.bottomRight(), QPointF(r.right() - br, r.bottom()));
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - bl));
    path.lineTo(r.left(), r.top() + tl);
    path.quadTo(r.topLeft(), QPointF(r.left() + tl, r.top()));
    painter.fillPath(path, colour_);
  }

 private:
  QColor colour_;
  std::array<double, 4> radii_;
};

// Wraps the text at most that wide and gives the label the height the wrapped lines need.
void fitText(QLabel* label, int maxWidth) {
  const QFontMetrics metrics(label->font());
  int widest = 0;
  for (const QString& line : label->text().split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line) + 2);
  const int width = std::max(1, std::min(widest, maxWidth));
  label->setFixedWidth(width);
  label->setFixedHeight(label->heightForWidth(width));
}

}  // namespace

ChatInput::ChatInput(models::ChatModel& model, QWidget* parent) : QPlainTextEdit(parent), model_(model) {
  setObjectName("chatInput");
  setTabChangesFocus(true);
  setPlainText(QString::fromStdString(model_.textController->text()));
  connect(this, &QPlainTextEdit::textChanged, this, [this] { pullText(); });
  textWatch_ = model_.textController->listen([this] {
    const QString text = QString::fromStdString(model_.textController->text());
    if (syncing_ || toPlainText() == text) return;
    syncing_ = true;
    setPlainText(text);
    moveCursor(QTextCursor::End);
    syncing_ = false;
  });
  model_.inputNode.attach(this);
}

void ChatInput::pullText() {
  if (syncing_) return;
  syncing_ = true;
  QString text = toPlainText();
  text.replace(QChar(0x2028), QChar('\n'));
  model_.textController->setText(text.toStdString());
  syncing_ = false;
}

void ChatInput::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift) {
    const bool right =
        remote_input::logicalKeyId(event->key(), event->nativeScanCode(), event->modifiers()) == models::logical_key::shiftRight;
    (right ? rightShiftDown_ : leftShiftDown_) = true;
  }
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
  const bool leftShift = leftShiftDown_ || (shift && !rightShiftDown_);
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

ChatPage::ChatPage(engine::Engine& window, models::ChatModel* chatModel, std::optional<models::ChatPageType> type,
                   QWidget* parent)
    : QWidget(parent),
      window_(window),
      model_(chatModel ? *chatModel : *common::globalFFI(window).chatModel),
      type_(type) {
  setObjectName("chatPage");
  const common::ThemeData& theme = common::MyTheme::themeOf(common::MyTheme::currentThemeMode(window_));
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, theme.pageBackground);
  setPalette(background);

  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->setSpacing(4);
  scroll_ = new QScrollArea;
  scroll_->setObjectName("chatMessages");
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_ = new QWidget;
  list_->setAutoFillBackground(false);
  scroll_->setWidget(list_);
  scroll_->viewport()->setAutoFillBackground(false);
  auto listLayout = new QVBoxLayout(list_);
  listLayout->setContentsMargins(8, 8, 8, 8);
  listLayout->setSpacing(6);
  layout->addWidget(scroll_, 1);
  // The newest message stays in view as the list grows.
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          [this](int, int maximum) { scroll_->verticalScrollBar()->setValue(maximum); });

  inputRow_ = new QWidget;
  inputRow_->setObjectName("chatInputRow");
  auto row = new QHBoxLayout(inputRow_);
  row->setContentsMargins(8, 0, 2, 0);
  row->setSpacing(0);
  input_ = new ChatInput(model_);
  input_->setPlaceholderText(QString::fromStdString(common::translate(window_, "Write a message")));
  const QColor text = palette().color(QPalette::WindowText);
  input_->setStyleSheet(QString("QPlainTextEdit { background: %1; color: %2; font-size: 14px; padding: 0 6px;"
                                " border: 1px solid %3; border-radius: 10px; }")
                            .arg(theme.pageBackground.name(), text.name(), theme.outlinedBorder.name()));
  input_->document()->setDocumentMargin(4);  // with the padding, 10 on each side
  input_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  input_->setFixedHeight(40);
  row->addWidget(input_, 1);
  send_ = new QPushButton;
  send_->setObjectName("chatSend");
  send_->setFlat(true);
  send_->setIcon(common::materialIcon(common::MaterialIcon::send, kSelfBlue, 24));
  send_->setIconSize(QSize(24, 24));
  send_->setStyleSheet("QPushButton { border: none; padding: 0 6px; background: transparent; }");
  send_->setCursor(Qt::PointingHandCursor);
  connect(send_, &QPushButton::clicked, this, [this] { sendInput(); });
  row->addWidget(send_);
  layout->addWidget(inputRow_);

  watches_.push_back(model_.listen([this] { rebuild(); }));
  watches_.push_back(common::globalFFI(window_).serverModel->listen([this] { rebuild(); }));
  rebuild();
}

std::string ChatPage::title() const { return common::translate(window_, "Chat"); }

std::vector<ChatPage::ConversationItem> ChatPage::conversationItems() const {
  models::FFI& global = common::globalFFI(window_);
  std::vector<ConversationItem> items;
  for (const auto& [key, body] : global.chatModel->messages()) {
    ConversationItem item{key, key.isOut() ? common::MaterialIcon::callMade : common::MaterialIcon::callReceived,
                          body.chatParticipant.firstName + "   " + body.chatParticipant.id};
    for (const auto& client : global.serverModel->clients) {
      if (client && client->id == key.connId) item.unread = &client->unreadChatCount;
    }
    items.push_back(std::move(item));
  }
  return items;
}

void ChatPage::chooseConversation(const models::MessageKey& key) const {
  common::globalFFI(window_).chatModel->changeCurrentKey(key);
}

bool ChatPage::readOnly() const {
  if (!type_) return false;
  const models::MessageKey& key = model_.currentKey;
  const auto& clients = common::globalFFI(window_).serverModel->clients;
  auto client = std::find_if(clients.begin(), clients.end(), [&](const auto& c) { return c && c->id == key.connId; });
  if (*type_ == models::ChatPageType::desktopCM) return client != clients.end() && (*client)->disconnected;
  const bool writable = key.connId != models::ChatModel::clientModeID && client != clients.end() &&
                        model_.currentUser().has_value();
  return !writable;
}

QString ChatPage::timeText(const QDateTime& time) {
  return QString("%1:%2").arg(time.time().hour()).arg(time.time().minute(), 2, 10, QChar('0'));
}

std::vector<QLabel*> ChatPage::messageTexts() const { return texts_; }
std::vector<QLabel*> ChatPage::messageTimes() const { return times_; }

void ChatPage::sendInput() {
  model_.send(models::ChatEntry{.text = model_.textController->text(), .author = model_.me});
  model_.textController->setText("");
}

void ChatPage::rebuild() {
  inputRow_->setVisible(!readOnly());
  auto* layout = static_cast<QVBoxLayout*>(list_->layout());
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  texts_.clear();
  times_.clear();
  bubbles_.clear();
  const models::MessageBody* body = model_.conversation(model_.currentKey);
  const int maxWidth = std::max(60, static_cast<int>(scroll_->viewport()->width() * 0.7));
  std::optional<QDate> lastDay;
  layout->addStretch(1);  // newest at the bottom: the list keeps to the bottom edge
  if (body) {
    for (auto it = body->chatMessages.rbegin(); it != body->chatMessages.rend(); ++it) {
      const models::ChatEntry& message = *it;
      if (lastDay != message.createdAt.date()) {
        lastDay = message.createdAt.date();
        auto separator = new QLabel(QLocale().toString(*lastDay, QLocale::ShortFormat));
        separator->setAlignment(Qt::AlignCenter);
        separator->setStyleSheet("color: gray; font-size: 11px;");
        layout->addWidget(separator);
      }
      const bool blank = isBlank(message.author.id);
      auto bubble = new Bubble(blank ? kSelfBlue : kBlueGrey,
                               blank ? std::array<double, 4>{8, 8, 2, 8} : std::array<double, 4>{8, 8, 8, 2});
      bubble->setMaximumWidth(maxWidth);
      auto content = new QVBoxLayout(bubble);
      content->setContentsMargins(11, 11, 11, 11);
      content->setSpacing(3);
      auto text = new QLabel;
      text->setTextFormat(Qt::PlainText);
      text->setText(QString::fromStdString(message.text));
      text->setWordWrap(true);
      text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
      text->setContextMenuPolicy(Qt::DefaultContextMenu);
      text->setStyleSheet("color: white;");
      QFont font = text->font();
      font.setPixelSize(14);
      text->setFont(font);
      fitText(text, maxWidth - 22);
      auto time = new QLabel(timeText(message.createdAt));
      time->setStyleSheet("color: white; font-size: 8px;");
      const Qt::Alignment align = blank ? Qt::AlignRight : Qt::AlignLeft;
      content->addWidget(text, 0, align);
      content->addWidget(time, 0, align);
      const bool mine = message.author.id == model_.me.id;
      layout->addWidget(bubble, 0, mine ? Qt::AlignRight : Qt::AlignLeft);
      texts_.push_back(text);
      times_.push_back(time);
      bubbles_.push_back(bubble);
    }
  }
}

void ChatPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int maxWidth = std::max(60, static_cast<int>(scroll_->viewport()->width() * 0.7));
  for (QWidget* bubble : bubbles_) bubble->setMaximumWidth(maxWidth);
  for (QLabel* text : texts_) fitText(text, maxWidth - 22);
}

}  // namespace widgets
