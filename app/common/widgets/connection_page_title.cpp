/*
 * Builds a title row from a label and a small painted help mark. The mark handles its own tooltip:
 * entering starts a timer that shows it, and leaving drops the timer and hides the tooltip.
 */
#include "common/widgets/connection_page_title.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolTip>
#include <chrono>

#include "common/common.h"
#include "common/timers.h"

namespace connection_page_title {
namespace {

constexpr int kIconSize = 16;
constexpr std::chrono::milliseconds kTooltipDelay{300};

// A round help mark drawn in grey; its tooltip shows after the pointer has rested on it for a while.
class HelpIcon : public QWidget {
 public:
  explicit HelpIcon(QString tip) : tip_(std::move(tip)) {
    setObjectName("idInputHelp");
    setFixedSize(kIconSize, kIconSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey(Qt::gray);
    p.setPen(QPen(grey, 1.4));
    // Drawn one pixel inside the 16 pixel box, so the 1.4 wide pen stays within it: the line's
    // outer edge runs from 0.3 to 15.7.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.drawText(rect(), Qt::AlignCenter, "?");
  }
  void enterEvent(QEnterEvent*) override {
    // Each entry replaces the timer, so the delay starts afresh.
    pending_ = std::make_unique<common::OneShotTimer>(this, kTooltipDelay, [this] {
      QToolTip::showText(mapToGlobal(QPoint(0, height())), tip_, this);
    });
  }
  void leaveEvent(QEvent*) override {
    pending_.reset();
    QToolTip::hideText();
  }

 private:
  QString tip_;
  std::unique_ptr<common::OneShotTimer> pending_;
};

}  // namespace

// The row has no parent yet and owns its label and icon; the caller has to give it one or delete
// it. The texts are translated once, here, so another language needs a new row.
QWidget* getConnectionPageTitle(engine::Engine& window) {
  auto row = new QWidget;
  auto layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto title = new QLabel(QString::fromStdString(common::translate(window, "Control Remote Desktop")));
  title->setObjectName("connectionTitle");
  title->setStyleSheet("font-size: 19px; font-weight: 500;");
  layout->addWidget(title);
  layout->addWidget(new HelpIcon(QString::fromStdString(common::translate(window, "id_input_tip"))));
  layout->addStretch();
  return row;
}

}  // namespace connection_page_title
