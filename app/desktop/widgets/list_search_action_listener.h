#pragma once
// Turns typing over a list into type-ahead search: each character goes to the buffer, which answers whether
// to search for its text or go to the next match.
#include <QWidget>
#include <functional>

#include "desktop/widgets/timeout_string_buffer.h"

namespace desktop {

class ListSearchActionListener : public QWidget {
 public:
  using Callback = std::function<void(const QString& buffer)>;
  // Holds the child and takes the focus when shown.
  ListSearchActionListener(QWidget* child, Callback onNext, Callback onSearch, QWidget* parent = nullptr);
  const TimeoutStringBuffer& buffer() const { return buffer_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  TimeoutStringBuffer buffer_;
  Callback onNext_;
  Callback onSearch_;
};

}  // namespace desktop
