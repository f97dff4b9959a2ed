#pragma once
// A QR code of a text, drawn black on white with its quiet zone, in a square of the given side.
#include <QImage>
#include <QString>
#include <QWidget>

namespace common {

// The code's modules, one pixel each, with a quiet zone of four modules; a null image when the text
// does not fit in a QR code.
QImage qrCodeImage(const QString& text);

class QrCodeView : public QWidget {
 public:
  explicit QrCodeView(int side = 160, QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QImage modules_;
};

}  // namespace common
