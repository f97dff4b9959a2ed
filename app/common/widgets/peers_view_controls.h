#pragma once
// The peer panel's tool-bar controls: the search bar, the look menu, the sort menu and the refresh button.
#include <QIcon>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "desktop/widgets/popup_menu.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}

enum class PeerUiType;

namespace peers_view {

// An icon button with a tooltip, a rounded background while hovered (and while pressedLook is set).
QToolButton* hoverAction(QWidget* parent, const QPixmap& icon, const QString& tooltip, std::function<void()> onTap);

// Opens the popup menu of these entries on the window's overlay, its top-left corner at the global point, and
// does not wait for it (material_mod_popup_menu::showMenu does); answers the menu's items (none without an
// overlay).
std::vector<QWidget*> openEntriesMenu(engine::Engine& window, const popup_menu::MenuEntries& entries,
                                      QPoint globalPosition, std::optional<double> elevation = std::nullopt);

// A search icon that unfolds into a field bound to the shared search text, with a close button.
class PeerSearchBar : public QWidget {
 public:
  explicit PeerSearchBar(engine::Engine& window, QWidget* parent = nullptr);
  bool expanded() const { return _expanded; }
  QLineEdit* field() const { return field_; }
  void setExpanded(bool expanded);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  engine::Engine& window_;
  bool _expanded = false;
  QToolButton* open_;
  QWidget* row_;
  QLineEdit* field_;
};

// Opens, where the pointer went down, the menu of the three looks (their icons); the choice is stored in
// "peer-card-ui-type" before the menu closes.
class PeerViewDropdown : public QToolButton {
 public:
  explicit PeerViewDropdown(engine::Engine& window, QWidget* parent = nullptr);
  void refreshIcon();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void openMenu();
  QPixmap lookIcon(PeerUiType look) const;
  engine::Engine& window_;
  engine::Subscription look_;
  std::optional<QPoint> pressedAt_;
};

// Opens, where the pointer went down, the menu of the four sort keys; the choice is stored in "peer-sorting"
// and the menu stays open.
class PeerSortDropdown : public QToolButton {
 public:
  explicit PeerSortDropdown(engine::Engine& window, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void openMenu();
  void _loadLocalOptions();
  engine::Engine& window_;
  std::optional<QPoint> pressedAt_;
};

}  // namespace peers_view
