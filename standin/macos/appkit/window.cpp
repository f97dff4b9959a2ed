/*
 * Builds a window from a QWidget whose margin-free layout holds the content view. Showing and
 * hiding meet in order, which setVisible calls, so an override of order sees both. The appearance
 * lives in a dynamic property on the widget, which lets the free functions serve any QWidget.
 */
#include "appkit/window.h"

#include <QPalette>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>

namespace appkit {

Window::Window(const QRect& contentRect) {
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setGeometry(contentRect);
}

void Window::setFrame(const QRect& frame, bool display) {
  setGeometry(frame);
  if (display) update();
}

void Window::setContentView(QWidget* view) {
  // Deleting the old view also takes it out of the layout.
  if (contentView_) delete contentView_;
  contentView_ = view;
  layout()->addWidget(view);
}

namespace {
constexpr const char* kAppearance = "appkitAppearance";
}

Appearance windowAppearance(const QWidget& window) {
  // A widget without the property reads as 0, which is aqua.
  return window.property(kAppearance).toInt() == int(Appearance::darkAqua) ? Appearance::darkAqua : Appearance::aqua;
}

void setWindowAppearance(QWidget& window, Appearance appearance) {
  window.setProperty(kAppearance, int(appearance));
  // Starting from the style's standard palette drops the dark colours when switching back to aqua.
  QPalette palette = window.style()->standardPalette();
  if (appearance == Appearance::darkAqua) {
    palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(0x28, 0x28, 0x28));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(0x32, 0x32, 0x32));
    palette.setColor(QPalette::ButtonText, Qt::white);
  }
  window.setPalette(palette);
}

void Window::order(OrderingMode mode, int) {
  if (mode == OrderingMode::out) {
    // The qualified call avoids coming back here through the override of setVisible.
    QWidget::setVisible(false);
    return;
  }
  QWidget::setVisible(true);
  if (mode == OrderingMode::above) raise();
}

void Window::setVisible(bool visible) { order(visible ? OrderingMode::above : OrderingMode::out, 0); }

}  // namespace appkit
