/*
 * Builds the chat window from a title bar and the chat page and ties both to the chat model. Drags
 * on the bar go as pointer deltas to the handler that Draggable supplies, which moves the stored
 * position and places the content again. The model's active flag fades the title, and a filter on
 * the application reports presses inside the content without consuming them.
 */
#include "common/widgets/overlay/chat_window.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/theme.h"
#include "common/widgets/action_icon.h"
#include "common/widgets/chat_page.h"
#include "common/widgets/material_icons.h"
#include "models/chat_model.h"

namespace widgets {

namespace {

// The chat position, taking the given first position when it holds none.
DraggableOptions chatOptions(models::ChatModel& model, QPointF chatInitPos) {
  DraggableKeyPosition& chat = draggablePositions(model.window()).chat;
  // Once the position has been loaded, update also schedules a store, so the first position is
  // remembered even if the window is never dragged.
  if (chat.isInvalid()) chat.update(chatInitPos);
  return DraggableOptions{.checkKeyboard = true,
                          .checkScreenSize = true,
                          .position = &chat,
                          .width = models::ChatModel::kChatWindowWidth,
                          .height = models::ChatModel::kChatWindowHeight,
                          .chatModel = &model};
}

// The 20-pixel chat bubble outline, in the colour it is given.
class ChatBubbleIcon : public QWidget {
 public:
  ChatBubbleIcon() { setFixedSize(20, 20); }
  void setColour(const QColor& colour) {
    colour_ = colour;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    common::paintMaterialIcon(painter, common::MaterialIcon::chatBubbleOutline, rect(), colour_);
  }

 private:
  QColor colour_;
};

}  // namespace

CustomAppBar::CustomAppBar(Draggable::DragHandler onPanUpdate, QWidget* content, QWidget* parent)
    : QWidget(parent), onPanUpdate_(std::move(onPanUpdate)) {
  setObjectName("chatTitleBar");
  setFixedHeight(kHeight);
  auto layout = new QHBoxLayout(this);
  // The pixel kept free at the bottom is where paintEvent draws the separator line; the content
  // would cover it otherwise.
  layout->setContentsMargins(0, 0, 0, 1);
  layout->addWidget(content);
}

void CustomAppBar::mousePressEvent(QMouseEvent* event) {
  // Global coordinates are needed because the bar moves with the window during a drag, and local
  // ones would shift under the pointer.
  if (event->button() == Qt::LeftButton) last_ = event->globalPosition();
  event->accept();
}

void CustomAppBar::mouseMoveEvent(QMouseEvent* event) {
  // Empty unless a left press began on the bar, so moving with another button held drags nothing.
  if (!last_) return;
  const QPointF now = event->globalPosition();
  const QPointF delta = now - *last_;
  last_ = now;
  if (!delta.isNull() && onPanUpdate_) onPanUpdate_(delta);
}

void CustomAppBar::mouseReleaseEvent(QMouseEvent*) { last_.reset(); }

void CustomAppBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor hint = palette().color(QPalette::PlaceholderText);
  hint.setAlphaF(0.4);
  painter.fillRect(QRect(0, height() - 1, width(), 1), hint);
}

DraggableChatWindow::DraggableChatWindow(models::ChatModel& model, QPointF chatInitPos, QWidget* parent)
    : Draggable(chatOptions(model, chatInitPos), parent), model_(model) {
  setObjectName("draggableChatWindow");
  // The content is built here and not in the base constructor, because build reads model_ and
  // fills titleGroup_, close_ and page_, which are initialised after the base.
  setContent([this](QWidget* p, DragHandler handler) { return build(p, std::move(handler)); });
  // The listener relies on titleGroup_ and on the opacity effect that build has set on it by now;
  // the static cast holds only while the effect is of that type.
  activeWatch_ = model_.chatWindowActive.listen([this] {
    static_cast<QGraphicsOpacityEffect*>(titleGroup_->graphicsEffect())->setOpacity(titleOpacity());
  });
  // Presses are delivered to the child widgets, so the filter sits on the application to see them
  // wherever they land.
  qApp->installEventFilter(this);
}

DraggableChatWindow::~DraggableChatWindow() { qApp->removeEventFilter(this); }

double DraggableChatWindow::titleOpacity() const { return model_.chatWindowActive.get() ? 1.0 : 0.4; }

QWidget* DraggableChatWindow::build(QWidget* parent, DragHandler onPanUpdate) {
  engine::Engine& window = model_.window();
  auto frame = new QWidget(parent);
  frame->setObjectName("chatWindowFrame");
  frame->setAttribute(Qt::WA_StyledBackground);
  auto column = new QVBoxLayout(frame);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);

  auto bar = new QWidget;
  auto row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  titleGroup_ = new QWidget;
  titleGroup_->setObjectName("chatTitle");
  auto title = new QHBoxLayout(titleGroup_);
  title->setContentsMargins(15, 8, 15, 8);
  title->setSpacing(6);
  auto bubble = new ChatBubbleIcon;
  title->addWidget(bubble);
  common::followLook(window, frame, [frame, bubble](const common::ThemeData& look) {
    // The selector names the frame, so the border and background do not spread to the widgets
    // inside it.
    frame->setStyleSheet(QString("#chatWindowFrame { border: 1px solid #CCCCCC; background: %1; }")
                             .arg(look.pageBackground.name()));
    bubble->setColour(look.accentText);
  });
  auto label = new QLabel(QString::fromStdString(common::translate(window, "Chat")));
  label->setObjectName("chatTitleText");
  title->addWidget(label);
  auto opacity = new QGraphicsOpacityEffect(titleGroup_);
  opacity->setOpacity(titleOpacity());
  titleGroup_->setGraphicsEffect(opacity);
  row->addWidget(titleGroup_);
  row->addStretch(1);
  models::ChatModel* model = &model_;
  close_ = new common::ActionIcon(window, {.message = "Close",
                                            .icon = common::Glyph::close,
                                            .onTap = [model] { model->hideChatWindowOverlay(); },
                                            .isClose = true,
                                            .iconSize = 12,
                                            .boxSize = 32});
  auto closeBox = new QWidget;
  auto closeLayout = new QHBoxLayout(closeBox);
  closeLayout->setContentsMargins(2, 2, 2, 2);
  closeLayout->addWidget(close_);
  row->addWidget(closeBox);
  column->addWidget(new CustomAppBar(std::move(onPanUpdate), bar));
  page_ = new ChatPage(window, &model_);
  // The page takes the height that is left: 350 less 2 for the frame's margins and 38 for the bar
  // gives 310.
  column->addWidget(page_, 1);
  return frame;
}

bool DraggableChatWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && content()) {
    // Qt also delivers a press to the native window object, which is no widget; the cast gives
    // null there and that delivery is passed over. A press that a child ignores travels up to its
    // parents and passes here again, so the callback has to bear repeats.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == content() || content()->isAncestorOf(widget)) && onPointerDown) onPointerDown();
  }
  return false;
}

}  // namespace widgets
