#pragma once
// FileListView: the lower part of a file pane. It lists the pane's current directory under three sortable,
// resizable columns, filtered by the pane's search text, and carries the pane's click, double-click,
// context-menu and type-ahead rules. The rows come from the controller's listing through an item model.
#include <QSortFilterProxyModel>
#include <QTableView>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "engine/observable_model.h"
#include "models/file_records.h"

namespace engine {
class Engine;
}
namespace models {
class FFI;
class FileController;
}  // namespace models

namespace desktop {

// Opens the path in the pane without waiting for it.
void openDirectoryLater(models::FileController& controller, std::string path);

class FileListView : public QTableView {
 public:
  static constexpr int kRowHeight = 30;
  static constexpr int kHeaderHeight = 25;
  static constexpr QRgb kAccent = 0xFF489DFA;

  FileListView(engine::Engine& window, models::FileController& controller, std::shared_ptr<models::FFI> ffi,
               QWidget* parent = nullptr);

  void setSearchText(const QString& text);
  // The entry shown in a row of the view, or null.
  models::EntryPtr entryAt(int row) const;
  int shownRowCount() const;
  void searchAction(const QString& text);
  void nextAction(const QString& text);
  // Sizes the columns from the window's width (the first time) or keeps their proportions to it.
  void fitToWindowWidth(double width);
  std::array<double, 3> columnWidths() const { return widths_; }
  double minimumColumnWidth() const { return minimum_; }
  // Moves the divider after column 0 or 1 by dx, within the minimum width.
  void dragDivider(int divider, double dx);
  // The entry whose context menu is open (its row has a border), or null.
  const models::EntryPtr& menuEntry() const { return menuEntry_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariant cell(const models::EntryPtr& entry, int column, int role) const;
  void click(const models::EntryPtr& entry, Qt::KeyboardModifiers modifiers);
  // True when the row's entry may be renamed (not a drive, peer at 1.3.0 or later).
  bool canRename(const models::Entry& entry) const;
  // The Rename menu where the pointer went down; none when the entry cannot be renamed.
  void openContextMenu(const models::EntryPtr& entry, QPoint globalAt);
  // The row that shows the entry, or -1.
  int rowOf(const models::EntryPtr& entry) const;
  void headerClicked(int section);
  void applyWidths();
  void jumpTo(const models::EntryPtr& entry);
  bool isSelected(const models::EntryPtr& entry) const;
  void updateSortIndicator();

  engine::Engine& window_;
  models::FileController& controller_;
  std::shared_ptr<models::FFI> ffi_;
  engine::ObservableModel<models::ObservableDirectory>* model_ = nullptr;
  QSortFilterProxyModel* filter_ = nullptr;
  std::array<double, 3> widths_{0, 0, 0};
  double minimum_ = 0;
  std::optional<double> lastWindowWidth_;
  int64_t lastClickTime_ = 0;
  models::EntryPtr lastClicked_;
  models::EntryPtr menuEntry_;
  bool applyingWidths_ = false;
  std::vector<engine::Subscription> watches_;
};

}  // namespace desktop
