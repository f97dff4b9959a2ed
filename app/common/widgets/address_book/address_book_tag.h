#pragma once
// The tag chip: a tag of the current address book, filled with its colour while selected, with a dot before
// the name (none for "Untagged"), and, where offered, the action menu to rename, recolour or delete the tag.
#include <QColor>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/widgets/address_book/chip_gestures.h"
#include "engine/reactive.h"

class QFontMetrics;
class QPainter;

namespace engine {
class Engine;
}

namespace address_book_tag {

inline constexpr const char* kUntagged = "Untagged";

struct ChipLook {
  QString text;
  QColor color;
  bool selected = false;
  bool dot = true;
};
// The tag as its chip shows it in the window's current book.
ChipLook chipLook(engine::Engine& window, const std::string& tagName, bool selected);
// At most maxWidth wide; the text is cut with an ellipsis beyond.
QSize chipSize(const QFontMetrics& metrics, const ChipLook& look, int maxWidth);
void paintChip(QPainter& painter, const QRect& rect, const ChipLook& look, const QPalette& palette);

// Whether a rename of the tag to the text as typed is refused, and why.
std::optional<std::string> renameError(engine::Engine& window, const std::string& tagName, const std::string& typed);
// The action menu of a tag of the current book at a point of the screen: "Rename", "Change Color", "Delete".
void showTagMenu(engine::Engine& window, const std::string& tagName, QPoint globalPosition);

}  // namespace address_book_tag

class AddressBookTag : public QWidget {
 public:
  using Selection = engine::ObservableList<std::string>;
  // The chip reads selection (which its owner changes in onSelect) and redraws when it changes.
  AddressBookTag(engine::Engine& window, std::string tagName, std::shared_ptr<const Selection> selection,
                 std::function<void()> onSelect, bool withMenu, QWidget* parent = nullptr);

  const std::string& tagName() const { return tagName_; }
  bool selected() const;
  // The menu is offered with withMenu, for every tag but "Untagged".
  bool menuOffered() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  engine::Engine& window_;
  std::string tagName_;
  std::shared_ptr<const Selection> selection_;
  std::function<void()> onSelect_;
  bool withMenu_;
  ChipGestures gestures_;
  engine::Subscription watching_;
};
