#pragma once
// Draws the rows of a chat list: a day line in grey, or a message bubble (blue for a blank author, blue-grey
// otherwise) with its text and time in white. A row's editor is its text as a read-only selectable label, so
// a clicked message can be selected and copied.
#include <QStyledItemDelegate>
#include <functional>

namespace widgets {

struct ChatRow;

class ChatBubbleDelegate : public QStyledItemDelegate {
 public:
  // rowOf finds the row of an index (null for none).
  using RowOf = std::function<const ChatRow*(const QModelIndex&)>;
  explicit ChatBubbleDelegate(RowOf rowOf, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  // The bubble's box inside the row's box.
  QRect bubbleBox(const ChatRow& row, const QRect& box) const;
  QSize bubbleSize(const ChatRow& row, int rowWidth, const QFont& base) const;

  RowOf rowOf_;
};

}  // namespace widgets
