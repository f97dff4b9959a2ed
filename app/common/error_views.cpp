/*
 * Builds two widgets that show an error: a banner with a close button, and a centred panel with a
 * retry button. Each is a ReactiveView whose build function reads the current values and writes
 * them into named child widgets. Both pass the message through wrappable() and show it in an
 * ErrorLine; the two belong together, since the label can wrap inside a long word only where
 * wrappable() has put a break.
 */
#include "common/error_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "models/global_ffi.h"
#include "common/theme.h"
#include "engine/engine.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/user_model.h"

namespace common {
namespace {

QPixmap drawn(const std::function<void(QPainter&)>& draw) {
  QPixmap pixmap(18, 18);
  // A new pixmap holds undefined pixels, so it must be cleared before anything is drawn on it.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return pixmap;
}

QPixmap infoIcon() {
  return drawn([](QPainter& p) {
    QColor red = QColor::fromRgba(0xFFF95151);
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawEllipse(QRectF(1, 1, 16, 16));
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(9, 8), QPointF(9, 13));
    p.drawPoint(QPointF(9, 5));
  });
}

QIcon closeIcon(const QColor& color) {
  return QIcon(drawn([color](QPainter& p) {
    p.setPen(QPen(color, 1.6));
    p.drawLine(QPointF(5, 5), QPointF(13, 13));
    p.drawLine(QPointF(13, 5), QPointF(5, 13));
  }));
}

// The text with a break opportunity in every long run without blanks, so that a wrapped label can always fit
// the pane's width (a server's text may hold no blank at all).
QString wrappable(const QString& text) {
  constexpr int kMostUnbroken = 24;
  QString out;
  int run = 0;
  for (QChar c : text) {
    run = c.isSpace() ? 0 : run + 1;
    out += c;
    // A run of 50 letters gets a zero-width space after its 24th and its 48th; a blank starts the
    // count again.
    if (run == kMostUnbroken) {
      out += QChar(0x200B);
      run = 0;
    }
  }
  return out;
}

// An error line that asks for its width on one line and wraps inside a narrower one: its least width is that
// of its longest unbroken run.
class ErrorLine : public QLabel {
 public:
  ErrorLine() {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
  }
  // A word-wrapping QLabel may suggest a narrower, taller block, so the hint is widened to the
  // whole text on one line. The height is then asked for that width, as the base hint's height
  // belongs to another one.
  QSize sizeHint() const override {
    const QMargins margins = contentsMargins();
    const int line = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 2;
    const int width = std::max(QLabel::sizeHint().width(), line);
    return {width, heightForWidth(width)};
  }
};

}  // namespace

QWidget* buildErrorBanner(engine::Engine& window, std::function<void()> onClose,
                          const engine::Observable<std::string>& error, const engine::Observable<bool>& loading) {
  engine::Engine* w = &window;
  // The build function can run after this call has returned: it holds both observables by
  // reference and the window by pointer, so all three must outlive the view.
  return new engine::ReactiveView([w, onClose, &error, &loading](engine::ViewBuilder& ui) {
    bool hidden = loading.get() || error.get().empty();
    auto banner = ui.add<QWidget>("banner", [w, onClose](QWidget* box) {
      box->setObjectName("errorBanner");
      box->setAttribute(Qt::WA_StyledBackground);
      // HexArgb keeps the alpha that a plain name() would drop, and the selector keeps the
      // background off the child widgets.
      box->setStyleSheet(QString("QWidget#errorBanner { background: %1; }")
                             .arg(MyTheme::color(*w).errorBannerBg.name(QColor::HexArgb)));
      auto row = new QHBoxLayout(box);
      row->setContentsMargins(0, 0, 0, 0);
      row->addStretch(1);
      auto icon = new QLabel;
      icon->setPixmap(infoIcon());
      icon->setContentsMargins(4, 4, 4, 4);
      row->addWidget(icon);
      auto text = new ErrorLine;
      text->setObjectName("errorText");
      text->setTextFormat(Qt::PlainText);
      text->setTextInteractionFlags(Qt::TextSelectableByMouse);
      text->setContentsMargins(0, 2, 0, 2);
      row->addWidget(text);
      auto close = new QToolButton;
      close->setAutoRaise(true);
      close->setIcon(closeIcon(box->palette().color(QPalette::WindowText)));
      close->setContentsMargins(5, 0, 5, 0);
      QObject::connect(close, &QToolButton::clicked, close, [onClose] {
        // Calling an empty std::function would throw, so the check lets a banner be built without
        // a handler.
        if (onClose) onClose();
      });
      row->addWidget(close);
      row->addStretch(1);
    });
    banner->setVisible(!hidden);
    // Looks the label up by the object name given in the set-up above; the two names must stay
    // equal, since the pointer is used at once.
    auto text = banner->findChild<QLabel*>("errorText");
    // The error is read here even for a hidden banner; while loading is true, the || above never
    // gets to it.
    QString translated = QString::fromStdString(translate(*w, error.get()));
    text->setText(wrappable(translated));
    // The tooltip gets the text without the inserted zero-width spaces.
    text->setToolTip(translated);
    ui.add<QWidget>("margin")->setFixedHeight(hidden ? 0 : 14);
  });
}

QWidget* netWorkErrorWidget(engine::Engine& window) {
  engine::Engine* w = &window;
  return new engine::ReactiveView([w](engine::ViewBuilder& ui) {
    ui.stretch("above");
    auto tip = ui.add<QLabel>("tip");
    tip->setText(QString::fromStdString(translate(*w, "network_error_tip")));
    tip->setAlignment(Qt::AlignCenter);
    ui.row("retry", [&] {
      ui.stretch("left");
      // refreshCurrentUser() gives a task that the click handler cannot await, so it is handed to
      // spawn().
      dialogButton(ui, *w, "Retry", [w] { engine::spawn(models::globalFFI(*w).userModel->refreshCurrentUser()); }, {}, "button");
      ui.stretch("right");
    })->setContentsMargins(0, 16, 0, 16);
    auto error = ui.make("error", [] { return new ErrorLine; });
    // Unlike the tip above and the banner's text, this message is shown without translation.
    error->setText(wrappable(QString::fromStdString(models::globalFFI(*w).userModel->networkError.get())));
    error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error->setAlignment(Qt::AlignCenter);
    error->setStyleSheet("color: red; font-size: 11px;");
    ui.stretch("below");
  });
}

}  // namespace common
