#include "common/error_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/theme.h"
#include "engine/engine.h"
#include "engine/reactive_view.h"
#include "main/startup_services.h"

namespace common {
namespace {

QPixmap drawn(const std::function<void(QPainter&)>& draw) {
  QPixmap pixmap(18, 18);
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

}  // namespace

QWidget* buildErrorBanner(engine::Engine& window, std::function<void()> onClose,
                          const engine::Observable<std::string>& error, const engine::Observable<bool>& loading) {
  engine::Engine* w = &window;
  return new engine::ReactiveView([w, onClose, &error, &loading](engine::ViewBuilder& ui) {
    bool hidden = loading.get() || error.get().empty();
    auto banner = ui.add<QWidget>("banner", [w, onClose](QWidget* box) {
      box->setObjectName("errorBanner");
      box->setAttribute(Qt::WA_StyledBackground);
      box->setStyleSheet(QString("QWidget#errorBanner { background: %1; }")
                             .arg(MyTheme::color(*w).errorBannerBg.name(QColor::HexArgb)));
      auto row = new QHBoxLayout(box);
      row->setContentsMargins(0, 0, 0, 0);
      row->addStretch(1);
      auto icon = new QLabel;
      icon->setPixmap(infoIcon());
      icon->setContentsMargins(4, 4, 4, 4);
      row->addWidget(icon);
      auto text = new QLabel;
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
        if (onClose) onClose();
      });
      row->addWidget(close);
      row->addStretch(1);
    });
    banner->setVisible(!hidden);
    auto text = banner->findChild<QLabel*>("errorText");
    QString translated = QString::fromStdString(translate(*w, error.get()));
    text->setText(translated);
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
      dialogButton(ui, *w, "Retry", [w] { main::startupServices(*w).refreshCurrentUser(*w); }, {}, "button");
      ui.stretch("right");
    })->setContentsMargins(0, 16, 0, 16);
    auto error = ui.add<QLabel>("error");
    error->setTextFormat(Qt::PlainText);
    error->setText(QString::fromStdString(main::startupServices(*w).accountNetworkError(*w).get()));
    error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error->setAlignment(Qt::AlignCenter);
    error->setStyleSheet("color: red; font-size: 11px;");
    ui.stretch("below");
  });
}

}  // namespace common
