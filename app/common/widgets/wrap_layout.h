#pragma once
// A layout that places its items left to right at their size hints and wraps onto a new row where the next
// item would pass the right edge.
#include <QLayout>
#include <QList>

namespace common {

class WrapLayout : public QLayout {
 public:
  explicit WrapLayout(QWidget* parent = nullptr, int spacing = 6);
  ~WrapLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the items in rect when place is set; answers the height they take.
  int arrange(const QRect& rect, bool place) const;

  QList<QLayoutItem*> items_;
  int gap_;
};

}  // namespace common
