#pragma once
// Badges of unread chat messages: a red circle with the count, hidden while there is nothing unread.
#include <QWidget>
#include <optional>

#include "common/widgets/material_icons.h"
#include "engine/reactive.h"

namespace common {

struct UnreadBadgeOptions {
  int size = 16;
  int fontSize = 10;
};

class UnreadCountBadge : public QWidget {
 public:
  UnreadCountBadge(const engine::Observable<int>* count, UnreadBadgeOptions options, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {options_.size, options_.size}; }
  // The count shown; none while hidden.
  std::optional<int> shown() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void refresh();

  const engine::Observable<int>* count_;
  UnreadBadgeOptions options_;
  engine::Subscription watch_;
};

// Follows the count: hidden while it is none or below 1.
UnreadCountBadge* unreadMessageCountBuilder(const engine::Observable<int>* count, UnreadBadgeOptions options = {},
                                            QWidget* parent = nullptr);

// The icon (the chat icon when none is given) with a badge of size 12 and font size 8 at its top-right corner.
class UnreadTopRight : public QWidget {
 public:
  UnreadTopRight(const engine::Observable<int>& count, MaterialIcon icon, QWidget* parent = nullptr);
  UnreadCountBadge* badge() const { return badge_; }
  QSize sizeHint() const override { return {30, 24}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  MaterialIcon icon_;
  UnreadCountBadge* badge_;
};

UnreadTopRight* unreadTopRightBuilder(const engine::Observable<int>& count,
                                      std::optional<MaterialIcon> icon = std::nullopt, QWidget* parent = nullptr);

}  // namespace common
