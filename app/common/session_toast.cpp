/*
 * Builds a text label or a busy indicator and lays it over the window through the overlay host.
 * Both public functions end in the same helper, which clears earlier toasts, inserts the new one
 * and starts its timer. The timer and a mouse press anywhere in the program lead to the same
 * close.
 */
#include "common/session_toast.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "common/overlay_host.h"
#include "common/theme.h"
#include "common/widgets/busy_indicator.h"
#include "engine/ui_tasks.h"

namespace common {

namespace {

// Lets every pointer event through; a press anywhere closes it.
class SessionToast : public QWidget {
 public:
  SessionToast(OverlayHost* host, QWidget* shown) : host_(host) {
    setObjectName(kSessionToastName);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto layout = new QVBoxLayout(this);
    // The stretches of 4 and 1 share the free height, so the content sits four fifths of the way
    // down.
    layout->addStretch(4);
    layout->addWidget(shown, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // Presses pass through the toast itself, so it has to watch the whole application to notice
    // them.
    qApp->installEventFilter(this);
  }
  void close() {
    if (host_) host_->remove(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      // Posted, so that the overlay is not changed while the press is still being delivered.
      engine::post(this, [this] { close(); });  // ends with the toast
    }
    return false;
  }

 private:
  // Turns null when the overlay goes first; close then does nothing.
  QPointer<OverlayHost> host_;
};

void show(engine::Engine& window, QWidget* content, std::chrono::milliseconds duration) {
  OverlayHost* overlay = windowOverlay(window);
  if (!overlay) {
    // The content has no parent yet, so it would leak if it were not deleted here.
    delete content;
    return;
  }
  // The loop runs over a copy because removing an entry may change the host's own list.
  const std::vector<QPointer<QWidget>> entries = overlay->entries();
  for (const QPointer<QWidget>& entry : entries) {
    if (entry && entry->objectName() == kSessionToastName) overlay->remove(entry);
  }
  auto toast = new SessionToast(overlay, content);
  overlay->insert(toast);
  engine::singleShot(toast, duration, [toast] { toast->close(); });  // ends with the toast
}

}  // namespace

void showSessionToast(engine::Engine& window, const std::string& text, std::chrono::milliseconds duration,
                      bool isError) {
  const ColorThemeExtension& colors = MyTheme::color(window);
  auto label = new QLabel(QString::fromStdString(text));
  label->setTextFormat(Qt::PlainText);
  label->setObjectName("session-toast-text");
  label->setContentsMargins(20, 5, 20, 5);
  label->setStyleSheet(QString("QLabel { background: %1; color: %2; border-radius: 20px; font-size: 18px; }")
                           .arg(colors.toastBg.name(QColor::HexArgb),
                                isError ? QColor(Qt::red).name() : colors.toastText.name(QColor::HexArgb)));
  show(window, label, duration);
}

void showLoadingToast(engine::Engine& window, std::chrono::milliseconds duration) {
  auto indicator = new BusyIndicator;
  indicator->setObjectName("session-toast-loading");
  show(window, indicator, duration);
}

}  // namespace common
