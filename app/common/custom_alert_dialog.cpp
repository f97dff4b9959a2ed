#include "common/custom_alert_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/theme.h"

namespace common {
namespace {

QWidget* padded(QWidget* child, const QMargins& padding) {
  auto box = new QWidget;
  auto layout = new QVBoxLayout(box);
  layout->setContentsMargins(padding);
  layout->addWidget(child);
  return box;
}

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The frame's own fill: the window's dialog background with rounded corners.
class DialogSurface : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().window());
    painter.drawRoundedRect(rect(), 10, 10);
  }
};

}  // namespace

CustomAlertDialog::CustomAlertDialog(CustomAlertDialogOptions options, QWidget* parent)
    : QFrame(parent), options_(std::move(options)) {
  setObjectName("customAlertDialog");
  setFocusPolicy(Qt::ClickFocus);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  auto outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto surface = new DialogSurface;
  outer->addWidget(surface);
  auto column = new QVBoxLayout(surface);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (options_.title) column->addWidget(padded(options_.title, options_.titlePadding.value_or(MyTheme::dialogTitlePadding)));
  if (options_.content) {
    auto scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    options_.content->setMaximumWidth(options_.maxContentWidth);
    scroll->setWidget(options_.content);
    QMargins padding = MyTheme::dialogContentPadding(!options_.actions.empty());
    scroll->setMaximumWidth(options_.maxContentWidth + 2);
    column->addWidget(padded(scroll, padding));
  }
  if (!options_.actions.empty()) {
    auto row = new QHBoxLayout;
    row->setContentsMargins(MyTheme::dialogActionsPadding);
    row->setSpacing(0);
    row->addStretch(1);
    for (QWidget* action : options_.actions) {
      row->addSpacing(MyTheme::dialogButtonPadding.left());
      row->addWidget(action);
    }
    column->addLayout(row);
  }
  qApp->installEventFilter(this);
  QPointer<CustomAlertDialog> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        QWidget* focused = QApplication::focusWidget();
        if (focused != self && !self->isAncestorOf(focused)) self->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

CustomAlertDialog::~CustomAlertDialog() { qApp->removeEventFilter(this); }

bool CustomAlertDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  if (!watched->isWidgetType()) return false;
  auto target = static_cast<QWidget*>(watched);
  if (target != this && !isAncestorOf(target)) return false;
  auto key = static_cast<QKeyEvent*>(event);
  if (event->type() == QEvent::KeyRelease) {
    // Releases of the keys the frame acts on go nowhere, unless Enter went on to the focused control.
    if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab) return true;
    return isEnter(key->key()) && !tabPressed_ && options_.onSubmit;
  }
  return handleKey(key);
}

bool CustomAlertDialog::handleKey(QKeyEvent* key) {
  if (key->key() == Qt::Key_Escape) {
    if (auto cancel = options_.onCancel) cancel();
    return true;
  }
  if (isEnter(key->key())) {
    if (tabPressed_ || !options_.onSubmit) return false;
    auto submit = options_.onSubmit;
    submit();
    return true;
  }
  if (key->key() == Qt::Key_Tab) {
    tabPressed_ = true;
    focusNextControl();
    return true;
  }
  return false;
}

void CustomAlertDialog::focusNextControl() {
  std::vector<QWidget*> controls;
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
    if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled()) {
      controls.push_back(w);
    }
  }
  if (controls.empty()) return;
  QWidget* focused = QApplication::focusWidget();
  auto it = std::find(controls.begin(), controls.end(), focused);
  QWidget* next = (it == controls.end() || it + 1 == controls.end()) ? controls.front() : *(it + 1);
  next->setFocus(Qt::TabFocusReason);
}

QPushButton* dialogButton(engine::Engine& window, const std::string& labelKey, std::function<void()> onPressed,
                          DialogButtonOptions options) {
  auto button = new QPushButton(QString::fromStdString(translate(window, labelKey)));
  button->setAutoDefault(true);
  button->setFocusPolicy(Qt::StrongFocus);
  button->setCursor(Qt::PointingHandCursor);
  if (options.icon) button->setIcon(*options.icon);
  const ThemeData& theme = MyTheme::themeOf(MyTheme::shell(window).mode.get());
  QString accent = theme.accent.name(QColor::HexArgb);
  QString look;
  if (options.isOutline) {
    button->setProperty("outlined", true);
    look = QString("QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 8px;"
                   " padding: 6px 14px; } QPushButton:hover { background: %3; }"
                   " QPushButton:focus { border: 1px solid %1; } QPushButton:disabled { color: %2; }")
               .arg(accent, theme.outlinedBorder.name(QColor::HexArgb), theme.hover.name(QColor::HexArgb));
  } else {
    look = QString("QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 6px 14px; }"
                   " QPushButton:focus { border: 2px solid %2; } QPushButton:disabled { background: %3; }")
               .arg(accent, theme.accent.darker(140).name(QColor::HexArgb), theme.hover.name(QColor::HexArgb)) +
           options.buttonStyle;
  }
  button->setStyleSheet(look + options.style);
  if (onPressed) {
    QObject::connect(button, &QPushButton::clicked, button, [onPressed] { onPressed(); });
  } else {
    button->setEnabled(false);
  }
  return button;
}

}  // namespace common
