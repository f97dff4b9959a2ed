#pragma once
// Draws the rows of a chat list: a day line in grey, or a message bubble (blue for a blank author, blue-grey
// otherwise) with its text and time in white, each colour deepened until it reads on what is behind it in the
// look shown. A row's editor is its text as a read-only selectable label, so a clicked message can be selected
// and copied.
#include <QColor>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

namespace common {
struct ThemeData;
}

namespace widgets {

struct ChatRow;

class ChatBubbleDelegate : public QStyledItemDelegate {
 public:
  // rowOf finds the row of an index (null for none).
  using RowOf = std::function<const ChatRow*(const QModelIndex&)>;
  explicit ChatBubbleDelegate(RowOf rowOf, QObject* parent = nullptr);

  // Takes the colours of the look; the list is to be drawn again.
  void showLook(const common::ThemeData& look);
  // A text a row draws: what it is ("day", "message" or "time"), the text, and where, in the row's box.
  struct DrawnText {
    const char* what;
    QString text;
    QRect box;
  };
  std::vector<DrawnText> drawnTexts(const QModelIndex& index, const QRect& box) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  // The bubble's box inside the row's box.
  QRect bubbleBox(const ChatRow& row, const QRect& box) const;
  QSize bubbleSize(const ChatRow& row, int rowWidth, const QFont& base) const;

  RowOf rowOf_;
  QColor blankAuthorFill_, authorFill_, dayText_;
};

}  // namespace widgets
