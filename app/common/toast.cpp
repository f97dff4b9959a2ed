/*
 * Shows short texts as widgets on the window's overlay and takes them off again. Showing builds an
 * entry in the colours of the window's current look, names it "toast" and starts a three-second
 * timer that removes it. Clearing finds entries by that object name or by the session toast's, so
 * a renamed entry would stay until its timer ends. Both do nothing in a window without an overlay.
 */
#include "common/toast.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>

#include "common/overlay_host.h"
#include "common/session_toast.h"
#include "common/theme.h"
#include "engine/ui_tasks.h"

namespace common {
namespace {

const QColor kErrorBackground(0xF4, 0x43, 0x36);

// Lets every pointer event through and places its label at the alignment.
class ToastEntry : public QWidget {
 public:
  ToastEntry(const std::string& text, QPointF alignment, const ColorThemeExtension& colors, bool isError)
      : alignment_(alignment) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    label_ = new QLabel(QString::fromStdString(text), this);
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignCenter);
    label_->setContentsMargins(20, 5, 20, 5);
    label_->setStyleSheet(QString("QLabel { background: transparent; color: %1; font-size: 18px; font-weight: 300;"
                                  " text-decoration: none; }")
                              .arg((isError ? QColor(Qt::white) : colors.toastText).name(QColor::HexArgb)));
    background_ = isError ? kErrorBackground : colors.toastBg;
  }
  QLabel* label() const { return label_; }

 protected:
  // The box behind the text: corners of 20, no more than half its height.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background_);
    QRectF box = label_->geometry();
    // A box 30 high gets a radius of 15 and so round ends; from a height of 40 on the radius stays
    // 20.
    double radius = std::min(20.0, box.height() / 2);
    painter.drawRoundedRect(box, radius, radius);
  }
  void resizeEvent(QResizeEvent*) override {
    // Bounded by the entry's own size, so the free space shared out below is never negative.
    QSize size = label_->sizeHint().boundedTo(this->size());
    // Maps -1 to 0, 0 to the middle and 1 to the far edge: with 400 free pixels, an alignment of
    // 0.8 gives 400 * 1.8 / 2 = 360.
    double x = (width() - size.width()) * (alignment_.x() + 1) / 2;
    double y = (height() - size.height()) * (alignment_.y() + 1) / 2;
    label_->setGeometry(QRect(QPoint(qRound(x), qRound(y)), size));
  }

 private:
  QPointF alignment_;
  QLabel* label_;
  QColor background_;
};

}  // namespace

void showToast(engine::Engine& window, const std::string& text, QPointF alignment, bool isError) {
  OverlayHost* overlay = windowOverlay(window);
  if (!overlay) return;
  auto entry = new ToastEntry(text, alignment, MyTheme::color(window), isError);
  entry->setObjectName("toast");
  entry->setProperty("error", isError);
  overlay->insert(entry);
  // The overlay may be gone before the three seconds are over, so the timer holds a guarded
  // pointer.
  QPointer<OverlayHost> host(overlay);
  engine::singleShot(entry, std::chrono::seconds(3), [host, entry] {
    if (host) host->remove(entry);
  });
}

void clearToasts(engine::Engine& window) {
  OverlayHost* overlay = windowOverlay(window);
  if (!overlay) return;
  // Walks a copy, since removing an entry may change the overlay's own list.
  const std::vector<QPointer<QWidget>> entries = overlay->entries();
  for (const QPointer<QWidget>& entry : entries) {
    if (entry && (entry->objectName() == "toast" || entry->objectName() == kSessionToastName)) overlay->remove(entry);
  }
}

}  // namespace common
