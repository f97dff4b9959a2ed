#pragma once
// A label cut at its end with an ellipsis to its maximum width, in the font it is shown with: the style
// sheet's font reaches it only once it is in the window, so it cuts again whenever its font changes.
#include <QLabel>
#include <QString>

namespace common {

class ElidedLabel : public QLabel {
 public:
  ElidedLabel(QString full, int maxWidth);
  const QString& fullText() const { return full_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refit();
  QString full_;
};

}  // namespace common
