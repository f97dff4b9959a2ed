#pragma once
// A window: its frame, content view, appearance and ordering.
#include <QRect>
#include <QWidget>

namespace appkit {

enum class Appearance { aqua, darkAqua };
enum class OrderingMode { above, below, out };

// The appearance of any top-level window, sub-windows included.
void setWindowAppearance(QWidget& window, Appearance appearance);
Appearance windowAppearance(const QWidget& window);

class Window : public QWidget {
 public:
  explicit Window(const QRect& contentRect);

  QRect frame() const { return geometry(); }
  void setFrame(const QRect& frame, bool display);
  // The window takes the view and keeps it.
  void setContentView(QWidget* view);
  QWidget* contentView() const { return contentView_; }

  void setAppearance(Appearance appearance) { setWindowAppearance(*this, appearance); }
  Appearance appearance() const { return windowAppearance(*this); }

  // Every show and hide goes through here.
  virtual void order(OrderingMode mode, int relativeTo);
  void orderFront() { order(OrderingMode::above, 0); }
  void orderOut() { order(OrderingMode::out, 0); }

  // Called once the interface file has made the window.
  virtual void awakeFromNib() {}

  void setVisible(bool visible) override;

 private:
  QWidget* contentView_ = nullptr;
};

}  // namespace appkit
