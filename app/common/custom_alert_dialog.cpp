/*
 * Builds a dialog frame from a title, a scrolling content part and a row of actions, each filled
 * by a builder from the options. customAlertDialog hands the frame its callbacks, fills the parts
 * and then asks for focus. The frame filters key events for the whole application, keeps those
 * aimed at itself or its descendants, and turns Escape into cancel, Enter into submit and Tab into
 * its own focus step. A Tab press is remembered and changes what Enter does from then on.
 */
#include "common/custom_alert_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/theme.h"
#include "engine/engine.h"

namespace common {
namespace {

// Qt reports the main key as Key_Return and the one on the keypad as Key_Enter.
bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// A widget accepts a layout only while it has none, so the owner must not have one yet.
QVBoxLayout* column(QWidget* owner) {
  auto layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// The frame's own fill: the window's dialog background with rounded corners.
class DialogSurface : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(MyTheme::surfaceOf(this));
    painter.drawRoundedRect(rect(), 10, 10);
  }
};

// options.style comes last in both looks, so its rules win over equally specific ones before it.
// options.buttonStyle applies to filled buttons only.
QString buttonLook(engine::Engine& window, const DialogButtonOptions& options) {
  const ThemeData& theme = MyTheme::themeOf(MyTheme::shell(window).mode.get());
  // The outline's text in the accent that reads on the page; a filled button deepened where white reads on it.
  const QString accent = (options.isOutline ? theme.accentText : theme.accentFill).name(QColor::HexArgb);
  if (options.isOutline) {
    return QString("QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 8px;"
                   " padding: 6px 14px; } QPushButton:hover { background: %3; }"
                   " QPushButton:focus { border: 1px solid %1; } QPushButton:disabled { color: %2; }")
               .arg(accent, theme.outlinedBorder.name(QColor::HexArgb), theme.hover.name(QColor::HexArgb)) +
           options.style;
  }
  return QString("QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 6px 14px; }"
                 " QPushButton:focus { border: 2px solid %2; } QPushButton:disabled { background: %3; }")
             .arg(accent, theme.accentFill.darker(140).name(QColor::HexArgb), theme.hover.name(QColor::HexArgb)) +
         options.buttonStyle + options.style;
}

// One part of the frame: padding around a box whose children the builder asks for.
class DialogPart : public QWidget {
 public:
  // Children go into the inner box while the padding belongs to the outer layout, so either can
  // change without touching the other.
  DialogPart() {
    box_ = new QWidget;
    column(box_);
    column(this)->addWidget(box_);
  }
  QWidget* box() const { return box_; }
  void setPadding(const QMargins& padding) { layout()->setContentsMargins(padding); }

 protected:
  QWidget* box_;
};

// Asks for the whole height of its content; it scrolls only when the space is smaller.
class FitScrollArea : public QScrollArea {
 public:
  // QScrollArea caps its own hint at a size taken from the font, which would make tall content
  // scroll even where there is room.
  QSize sizeHint() const override {
    return widget() ? widget()->sizeHint().grownBy(contentsMargins()) : QScrollArea::sizeHint();
  }
  // The low minimum height lets a parent layout shrink the area below its content, which is when
  // scrolling begins.
  QSize minimumSizeHint() const override { return QSize(QScrollArea::minimumSizeHint().width(), 40); }
  void follow(QWidget* content) {
    setWidget(content);
    content->installEventFilter(this);
  }

 protected:
  // The content's layout changes do not reach this area's parents by themselves.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    // The base class must still see the event, since it follows its widget's size through this
    // same filter.
    return QScrollArea::eventFilter(watched, event);
  }
};

// The content part scrolls when it is taller than the space.
class ContentPart : public DialogPart {
 public:
  ContentPart() {
    // The base constructor has already placed the box in the layout; it is taken out here and
    // comes back inside the scroll area.
    layout()->removeWidget(box_);
    auto scroll = new FitScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The box is the viewport's child, which the second selector reaches. Both it and the area
    // stay transparent so that the dialog's own fill shows through.
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    scroll->follow(box_);
    layout()->addWidget(scroll);
  }
  // The part's limit includes its side margins: a width of 500 with margins of 24 gives 548. The
  // padding must therefore be set before this is called.
  void setMaxWidth(int width) {
    box_->setMaximumWidth(width);
    QMargins m = layout()->contentsMargins();
    setMaximumWidth(width + m.left() + m.right());
  }
};

// The actions stand at the end of their row, 24 apart.
class ActionsPart : public DialogPart {
 public:
  ActionsPart() {
    layout()->removeWidget(box_);
    // The column layouts from the base must be deleted before the rows are created, as Qt would
    // refuse a second layout. Deleting a layout leaves its widgets alive.
    delete layout();
    auto row = new QHBoxLayout(this);
    row->addStretch(1);
    row->addWidget(box_);
    delete box_->layout();
    auto buttons = new QHBoxLayout(box_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(MyTheme::dialogButtonPadding.left());
    setPadding(MyTheme::dialogActionsPadding);
  }
};

}  // namespace

CustomAlertDialog::CustomAlertDialog() {
  setObjectName("customAlertDialog");
  setFocusPolicy(Qt::ClickFocus);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  surface_ = new DialogSurface;
  column(this)->addWidget(surface_);
  column(surface_);
  // Filtering at the application shows the frame a key before the focused child gets it, so a line
  // edit or button cannot use up Enter or Tab first.
  qApp->installEventFilter(this);
}

CustomAlertDialog::~CustomAlertDialog() { qApp->removeEventFilter(this); }

// Either callback may be empty. Escape is then still swallowed without effect, while Enter goes on
// to the focused control.
void CustomAlertDialog::configure(const CustomAlertDialogOptions& options) {
  onSubmit_ = options.onSubmit;
  onCancel_ = options.onCancel;
}

void CustomAlertDialog::requestFocusSoon() {
  // Posted to the dialog itself: it does not run once the dialog is gone.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // A control inside the dialog that already has focus keeps it. With no focused widget at
        // all, the dialog takes it.
        QWidget* focused = QApplication::focusWidget();
        if (focused != this && !isAncestorOf(focused)) setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

// The walk goes up from the target to the frame, because the event may be aimed at a child of the
// text edit. A read-only edit has no use for a line break, so Enter may submit from there.
bool CustomAlertDialog::takesEnter(QWidget* target) const {
  for (QWidget* w = target; w && w != this; w = w->parentWidget()) {
    if (auto plain = qobject_cast<QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (auto rich = qobject_cast<QTextEdit*>(w)) return !rich->isReadOnly();
  }
  return false;
}

bool CustomAlertDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  if (!watched->isWidgetType()) return false;
  auto target = static_cast<QWidget*>(watched);
  // The filter sees the keys of other windows and dialogs too; these must pass untouched.
  if (target != this && !isAncestorOf(target)) return false;
  auto key = static_cast<QKeyEvent*>(event);
  if (isEnter(key->key()) && takesEnter(target)) return false;  // a line break in a multi-line field
  if (event->type() == QEvent::KeyRelease) {
    // Releases of the keys the frame acts on go nowhere, unless Enter went on to the focused control.
    if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab) return true;
    return isEnter(key->key()) && submitsOnEnter();
  }
  return handleKey(key);
}

// True means the key is used up and goes no further.
bool CustomAlertDialog::handleKey(QKeyEvent* key) {
  if (key->key() == Qt::Key_Escape) {
    // A local copy is called because the callback may replace onCancel_ or destroy the dialog
    // while it runs. No member is touched after the call, and the submit branch below keeps to the
    // same rule.
    if (auto cancel = onCancel_) cancel();
    return true;
  }
  if (isEnter(key->key())) {
    if (!submitsOnEnter()) return false;
    auto submit = onSubmit_;
    submit();
    return true;
  }
  if (key->key() == Qt::Key_Tab) {
    // Never reset, so one Tab press changes the meaning of Enter for as long as the frame exists.
    tabPressed_ = true;
    focusNextControl();
    return true;
  }
  return false;
}

bool CustomAlertDialog::submitsOnEnter() const {
  if (!onSubmit_) return false;
  // Until Tab is pressed, Enter submits wherever the focus is. Afterwards it submits only from a
  // single-line field, so that on a button reached by Tab it presses that button instead.
  return !tabPressed_ || qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
}

void CustomAlertDialog::focusNextControl() {
  std::vector<QWidget*> controls;
  // The focus chain is a ring, so walking until the frame comes round again visits each widget
  // once. Those outside the frame, hidden, disabled or without Tab focus are left out.
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
    if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled()) {
      controls.push_back(w);
    }
  }
  if (controls.empty()) return;
  QWidget* focused = QApplication::focusWidget();
  auto it = std::find(controls.begin(), controls.end(), focused);
  // With controls A, B and C, focus moves from B to C and from C back to A. It also goes to A when
  // the focused widget is not in the list.
  QWidget* next = (it == controls.end() || it + 1 == controls.end()) ? controls.front() : *(it + 1);
  next->setFocus(Qt::TabFocusReason);
}

// All three parts are made even when their builder is missing; a missing title or actions builder
// only hides its part.
CustomAlertDialog* customAlertDialog(engine::ViewBuilder& ui, const CustomAlertDialogOptions& options,
                                     const engine::Key& key) {
  auto frame = ui.make(key, [] { return new CustomAlertDialog; });
  frame->configure(options);
  ui.inside(frame->surface(), [&] {
    auto title = ui.make("title", [] { return new DialogPart; });
    title->setVisible(static_cast<bool>(options.title));
    title->setPadding(options.titlePadding.value_or(MyTheme::dialogTitlePadding));
    const QString titleSize = QString("QLabel { font-size: %1px; }").arg(MyTheme::dialogTitleFontSize);
    // Setting a style sheet makes Qt restyle the whole subtree, so an unchanged one is not set
    // again.
    if (title->box()->styleSheet() != titleSize) title->box()->setStyleSheet(titleSize);
    ui.inside(title->box(), [&] {
      if (options.title) options.title(ui);
    });
    auto content = ui.make("content", [] { return new ContentPart; });
    content->setPadding(MyTheme::dialogContentPadding(static_cast<bool>(options.actions)));
    content->setMaxWidth(options.maxContentWidth);
    ui.inside(content->box(), [&] {
      if (options.content) options.content(ui);
    });
    auto actions = ui.make("actions", [] { return new ActionsPart; });
    actions->setVisible(static_cast<bool>(options.actions));
    ui.inside(actions->box(), [&] {
      if (options.actions) options.actions(ui);
    });
  });
  frame->requestFocusSoon();
  return frame;
}

DialogButton::DialogButton() {
  // With auto default on, a focused button is clicked by Enter as well as by Space, which the
  // Enter rule after a Tab press relies on.
  setAutoDefault(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  QObject::connect(this, &QPushButton::clicked, this, [this] {
    auto press = onPressed_;  // the press may replace the callback
    if (press) press();
  });
}

void DialogButton::configure(engine::Engine& window, const std::string& labelKey, std::function<void()> onPressed,
                             const DialogButtonOptions& options) {
  QString label = QString::fromStdString(translate(window, labelKey));
  if (text() != label) setText(label);
  if (options.icon) setIcon(*options.icon);
  outline_ = options.isOutline;
  QString look = buttonLook(window, options);
  if (styleSheet() != look) setStyleSheet(look);
  onPressed_ = std::move(onPressed);
  // The member is tested because the parameter has been moved from. A button without a callback is
  // disabled.
  setEnabled(static_cast<bool>(onPressed_));
}

// The button is created without a parent, so the caller has to place it in a layout or delete it.
DialogButton* dialogButton(engine::Engine& window, const std::string& labelKey, std::function<void()> onPressed,
                           const DialogButtonOptions& options) {
  auto button = new DialogButton;
  button->configure(window, labelKey, std::move(onPressed), options);
  return button;
}

DialogButton* dialogButton(engine::ViewBuilder& ui, engine::Engine& window, const std::string& labelKey,
                           std::function<void()> onPressed, const DialogButtonOptions& options,
                           const engine::Key& key) {
  auto button = ui.make(key, [] { return new DialogButton; });
  button->configure(window, labelKey, std::move(onPressed), options);
  return button;
}

void dialogProgressBar(engine::ViewBuilder& ui, bool visible) {
  auto progress = ui.add<QProgressBar>();
  // An empty range makes Qt show a busy indicator without a percentage.
  progress->setRange(0, 0);
  progress->setFixedHeight(4);
  progress->setTextVisible(false);
  progress->setVisible(visible);
}

}  // namespace common
