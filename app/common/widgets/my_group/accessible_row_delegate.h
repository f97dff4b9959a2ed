#pragma once
// Draws one row of the group pane's left list: a device group's icon or a user's circle, the label, the "Me"
// badge of the signed-in user, the selection's highlight and a thin bottom separator.
#include <QStyledItemDelegate>
#include <functional>

#include "common/widgets/my_group/accessible_rows.h"

class AccessibleRowDelegate : public QStyledItemDelegate {
 public:
  static constexpr int kRowHeight = 36;
  struct Look {
    QColor highlight;
    QColor separator;
    QString me;  // the badge's text
  };
  using RowAt = std::function<const my_group::AccessibleRow*(const QModelIndex& index)>;
  AccessibleRowDelegate(RowAt rowAt, Look look, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  RowAt rowAt_;
  Look look_;
};
