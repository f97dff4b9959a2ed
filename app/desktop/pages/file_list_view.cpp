/*
 * Shows one pane's directory as a table of name, modified time and size. Rows pass from the
 * controller's observable directory through a model, whose cells come from cell(), and then
 * through a name filter, so a view row must be mapped back before its entry is known. Selection
 * lives in the controller and not in Qt: mouse presses change it, cell() colours the rows from it,
 * and a listener repaints when it changes. Column widths are kept as fractions of pixels and scale
 * with the window. Type-ahead search walks the directory's entries and ends in jumpTo, which
 * scrolls and selects.
 */
#include "desktop/pages/file_list_view.h"

#include <QDebug>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>

#include "common/common.h"
#include "common/formatting.h"
#include "common/widgets/peer_icons.h"
#include "desktop/pages/file_pictures.h"
#include "common/widgets/hover_tooltip.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "desktop/widgets/popup_menu.h"
#include "engine/engine.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/file_controller.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace desktop {

namespace {

// Starting width of a column as a share of the window width: 115 pixels in a window of 1000.
constexpr double kColumnShare = 0.115;
// The widest modified cell: a date and time followed by three blanks.
constexpr const char* kDateSample = "0000-00-00 00:00:00   ";
// Extra pixels kept beside a heading so that the sort arrow does not cover its text.
constexpr int kSortArrow = 16;

// A cell showing the text whole: the text and the margins a cell keeps on both sides.
double textCellWidth(const QFontMetrics& metrics, const QString& text) { return metrics.horizontalAdvance(text) + 12; }
constexpr std::chrono::milliseconds kCellTooltipWait{500};

int64_t nowMs() { return engine::clockNow().count(); }

void log(const QString& text) { qInfo().noquote() << text; }

// Shows the rows whose name holds the search text (exact, case-sensitive).
class NameFilter : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  // The filter must be invalidated by hand, as the proxy can't know that its criterion has
  // changed.
  void setText(const QString& text) {
    text_ = text;
    invalidateFilter();
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex&) const override {
    if (text_.isEmpty()) return true;
    // Takes the raw name from the user role. The display text has its spaces replaced, so a search
    // text with a space would not match it.
    const QString name = sourceModel()->index(row, 0).data(Qt::UserRole).toString();
    return name.contains(text_, Qt::CaseSensitive);
  }

 private:
  QString text_;
};

}  // namespace

// Starts the open as a task and returns at once. The path is moved into the coroutine, but the
// controller is held by reference and must outlive the task.
void openDirectoryLater(models::FileController& controller, std::string path) {
  engine::spawn([](models::FileController& pane, std::string path) -> QCoro::Task<> {
    co_await pane.openDirectory(std::move(path));
  }(controller, std::move(path)));
}

FileListView::FileListView(engine::Engine& window, models::FileController& controller, std::shared_ptr<models::FFI> ffi,
                           QWidget* parent)
    : QTableView(parent), window_(window), controller_(controller), ffi_(std::move(ffi)) {
  setObjectName(controller_.isLocal ? "localFileList" : "remoteFileList");
  // Dated back past the double-click interval, so the first press can't count as the second half
  // of a double click.
  lastClickTime_ = nowMs() - models::platformFFI(window_).ffiBind().getDoubleClickTime() - 1000;
  model_ = new engine::ObservableModel<models::ObservableDirectory>(
      controller_.directory, 3,
      [this](const models::EntryPtr& entry, int column, int role) { return cell(entry, column, role); }, this);
  model_->setHeaders({QString::fromStdString(common::translate(window_, "Name")),
                      QString::fromStdString(common::translate(window_, "Modified")),
                      QString::fromStdString(common::translate(window_, "Size"))});
  filter_ = new NameFilter(this);
  filter_->setSourceModel(model_);
  setModel(filter_);
  // Qt's own selection is switched off, because the controller's list is the one that counts and
  // two selections could disagree.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setMouseTracking(true);
  // Makes the scroll bar's value a pixel offset, which jumpTo relies on.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  horizontalHeader()->setFixedHeight(kHeaderHeight);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setSortIndicatorShown(true);
  horizontalHeader()->setHighlightSections(false);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) { headerClicked(section); });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int oldSize, int newSize) {
    // Widths set by applyWidths also arrive here and must not be taken for a drag. The last column
    // stretches by itself, so its size changes are ignored too.
    if (applyingWidths_ || section > 1) return;
    dragDivider(section, newSize - oldSize);
  });
  new common::HoverToolTip(viewport(), kCellTooltipWait,
                   [this](QPoint at) { return indexAt(at).data(Qt::ToolTipRole).toString(); });
  auto repaintRows = [this] { viewport()->update(); };
  watches_.push_back(controller_.selectedItems.items.listen(repaintRows));
  watches_.push_back(controller_.sortBy.listen([this] { updateSortIndicator(); }));
  updateSortIndicator();
}

// Takes a row as shown, after filtering, and maps it to the model's row. Returns null when the
// model has no such row.
models::EntryPtr FileListView::entryAt(int row) const {
  const QModelIndex source = filter_->mapToSource(filter_->index(row, 0));
  const models::EntryPtr* entry = model_->row(source);
  return entry ? *entry : nullptr;
}

int FileListView::shownRowCount() const { return filter_->rowCount(); }

void FileListView::setSearchText(const QString& text) { static_cast<NameFilter*>(filter_)->setText(text); }

// Compares pointers, not names or paths: an entry object created by a new listing is not selected
// even if it names the same file.
bool FileListView::isSelected(const models::EntryPtr& entry) const {
  const auto& items = controller_.selectedItems.items.items();
  return std::find(items.begin(), items.end(), entry) != items.end();
}

// Supplies text, picture and colours for the model. The user role is answered first with the
// untouched name, which the filter needs.
QVariant FileListView::cell(const models::EntryPtr& entry, int column, int role) const {
  if (role == Qt::UserRole) return QString::fromStdString(entry->name);
  QString text;
  if (column == 0) {
    // No-break spaces go into the displayed text only; the entry itself keeps its name.
    text = QString::fromStdString(common::oneLine(entry->name)).replace(' ', QChar(0x00A0));
  } else if (column == 1) {
    // The three trailing blanks match kDateSample, which is used to measure the column. A drive
    // shows a blank instead of a date.
    text = entry->isDrive() ? QString(" ") : entry->lastModified().toString("yyyy-MM-dd HH:mm:ss") + "   ";
  } else if (entry->isFile()) {
    text = QString::fromStdString(common::readableFileSize(static_cast<double>(entry->size)));
  }
  const bool selected = isSelected(entry);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return text;
    case Qt::DecorationRole:
      if (column != 0) return {};
      return entry->isDrive() ? drivePicture() : entry->isDirectory() ? assetPicture("folder.svg") : assetPicture("file.svg");
    case Qt::BackgroundRole:
      return selected ? QVariant(QColor::fromRgba(kAccent)) : QVariant();
    case Qt::ForegroundRole:
      return selected ? QVariant(QColor(Qt::white)) : QVariant();
    default:
      return {};
  }
}

void FileListView::updateSortIndicator() {
  const models::SortBy sort = controller_.sortBy.get();
  // A sort kind without a column gives -1, which Qt takes as no indicator.
  const int section = sort == models::SortBy::name ? 0 : sort == models::SortBy::modified ? 1 : sort == models::SortBy::size ? 2 : -1;
  horizontalHeader()->setSortIndicator(section, controller_.sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// A click on the column already sorted by flips the direction; another column starts ascending.
void FileListView::headerClicked(int section) {
  static const models::SortBy columns[] = {models::SortBy::name, models::SortBy::modified, models::SortBy::size};
  if (section < 0 || section > 2) return;
  const models::SortBy sort = columns[section];
  const bool ascending = controller_.sortBy.get() == sort ? !controller_.sortAscending : true;
  controller_.changeSortStyle(sort, ascending);
  // Called directly because a flip of direction alone keeps the same sort column, and the
  // indicator must still turn.
  updateSortIndicator();
}

// The first call sets the starting widths, later ones scale them. A window of 1200 starts with
// columns of 138 and a minimum of 46 before the text widths are applied; growing to 1800
// multiplies all of them by 1.5, so the user's proportions survive. An unchanged width just
// applies the stored values again.
void FileListView::fitToWindowWidth(double width) {
  if (width <= 0) return;
  if (!lastWindowWidth_) {
    lastWindowWidth_ = width;
    widths_.fill(width * kColumnShare);
    minimum_ = width * kColumnShare / 3;
    // A whole date and every heading with its sort arrow fit from the start, whatever the font.
    widths_[1] = std::max(widths_[1], textCellWidth(fontMetrics(), kDateSample));
    for (size_t column = 0; column < 2; ++column) {
      const QString heading = model_->headerData(static_cast<int>(column), Qt::Horizontal, Qt::DisplayRole).toString();
      widths_[column] = std::max(widths_[column], textCellWidth(horizontalHeader()->fontMetrics(), heading) + kSortArrow);
    }
  } else if (width != *lastWindowWidth_) {
    const double factor = width / *lastWindowWidth_;
    lastWindowWidth_ = width;
    minimum_ *= factor;
    for (double& column : widths_) column *= factor;
  }
  applyWidths();
}

// Moves width from one neighbour to the other, so their sum stays the same. With both at 138 and a
// minimum of 46, a drag of 50 gives 188 and 88; a drag of 100 would leave 38 and is refused. The
// widths are applied in either case, which puts the header back after a refused drag.
void FileListView::dragDivider(int divider, double dx) {
  double& left = widths_[static_cast<size_t>(divider)];
  double& right = widths_[static_cast<size_t>(divider) + 1];
  if (left + dx > minimum_ && right - dx > minimum_) {
    left = std::max(left + dx, minimum_);
    right = std::max(right - dx, minimum_);
  }
  applyWidths();
}

// The flag keeps these changes from coming back through sectionResized as drags. The third column
// is not set, as it takes the space left over.
void FileListView::applyWidths() {
  applyingWidths_ = true;
  setColumnWidth(0, static_cast<int>(widths_[0]));
  setColumnWidth(1, static_cast<int>(widths_[1]));
  applyingWidths_ = false;
}

void FileListView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  // Measures the top-level window and not this view, so the columns follow the window's size.
  fitToWindowWidth(window()->width());
}

void FileListView::showEvent(QShowEvent* event) {
  QTableView::showEvent(event);
  fitToWindowWidth(window()->width());
}

void FileListView::enterEvent(QEnterEvent* event) {
  QTableView::enterEvent(event);
  // Focus goes to the parent when the pointer enters, so key presses arrive there and not in the
  // table.
  if (QWidget* listener = parentWidget()) listener->setFocus(Qt::MouseFocusReason);
}

// Replaces the table's own press handling. A press below the last row does nothing and keeps the
// selection; a right press opens the menu without selecting the row.
void FileListView::mousePressEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint().y());
  models::EntryPtr entry = row >= 0 ? entryAt(row) : nullptr;
  if (!entry) return;
  if (event->button() == Qt::RightButton) {
    openContextMenu(entry, event->globalPosition().toPoint());
    return;
  }
  if (event->button() == Qt::LeftButton) click(entry, event->modifiers());
}

// Every press counts on its own; the interval decides what is a double click.
void FileListView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }
// Left empty, like the move handler below, so that the table's own release and drag handling does
// not run.
void FileListView::mouseReleaseEvent(QMouseEvent*) {}
void FileListView::mouseMoveEvent(QMouseEvent*) {}

void FileListView::click(const models::EntryPtr& entry, Qt::KeyboardModifiers modifiers) {
  const int64_t now = nowMs();
  const int64_t elapsed = now - lastClickTime_;
  lastClickTime_ = now;
  models::SelectedItems& selection = controller_.selectedItems;
  // Both presses must hit the same entry within the system's interval. The entry is then opened
  // and the selection dropped, as it belongs to the listing being left.
  if (entry == lastClicked_ && elapsed < models::platformFFI(window_).ffiBind().getDoubleClickTime()) {
    openDirectoryLater(controller_, entry->path);
    selection.clear();
    return;
  }
  lastClicked_ = entry;
  // The physical Control key: Qt calls it Meta on macOS.
#ifdef Q_OS_MACOS
  const bool control = modifiers & Qt::MetaModifier;
#else
  const bool control = modifiers & Qt::ControlModifier;
#endif
  if (control) {
    if (isSelected(entry)) {
      selection.remove(entry);
    } else {
      selection.add(entry);
    }
  } else if (modifiers & Qt::ShiftModifier) {
    // Shift selects the span from the first to the last row among the selected ones and the
    // pressed one: with rows 2 and 5 selected, a press on 9 gives 2 to 9. Rows are counted as
    // shown, so selected entries hidden by the filter do not widen the span and are deselected.
    std::vector<int> positions;
    const int count = shownRowCount();
    for (int row = 0; row < count; ++row) {
      const models::EntryPtr shown = entryAt(row);
      if (shown == entry || isSelected(shown)) positions.push_back(row);
    }
    // The pressed entry is itself a shown row, so there is at least one position to dereference.
    const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
    std::vector<models::EntryPtr> range;
    for (int row = *low; row <= *high; ++row) range.push_back(entryAt(row));
    selection.clear();
    for (const models::EntryPtr& item : range) selection.add(item);
  } else {
    selection.clear();
    selection.add(entry);
  }
  viewport()->update();
}

// Drives can't be renamed, and the peer must report version 1.3.0 or later.
bool FileListView::canRename(const models::Entry& entry) const {
  if (entry.isDrive()) return false;
  const std::string& version = ffi_->ffiModel->pi->version;
  return common::versionCmp(window_, version, "1.3.0") >= 0;
}

void FileListView::openContextMenu(const models::EntryPtr& entry, QPoint globalAt) {
  // Rename is the sole item, so no menu opens where it is not possible.
  if (!canRename(*entry)) return;
  // The menu action may run after the view is gone; the guarded pointer then makes it do nothing.
  QPointer<FileListView> self = this;
  auto rename = popup_menu::labelEntry(QString::fromStdString(common::translate(window_, "Rename")), [self, entry] {
    if (self) engine::spawn(self->controller_.renameAction(entry, self->controller_.isLocal));
  });
  // Remembers the entry for paintEvent, which frames its row until the menu task ends and clears
  // it.
  menuEntry_ = entry;
  viewport()->update();
  QCoro::Task<> menu = material_mod_popup_menu::showMenuAt(window_, popup_menu::buildItems({rename}, this), globalAt);
  engine::spawn([](QCoro::Task<> menu, FileListView* list) -> QCoro::Task<> {
    auto alive = engine::guard(list);
    co_await alive(std::move(menu));
    list->menuEntry_.reset();
    list->viewport()->update();
  }(std::move(menu), this));
}

// Gives -1 for a null entry and for one that is filtered out or no longer listed.
int FileListView::rowOf(const models::EntryPtr& entry) const {
  for (int row = 0; entry && row < shownRowCount(); ++row) {
    if (entryAt(row) == entry) return row;
  }
  return -1;
}

void FileListView::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  // The row is looked up at each paint, so the frame follows its entry when sorting or filtering
  // moves it.
  const int row = rowOf(menuEntry_);
  if (row < 0) return;
  QPainter painter(viewport());
  painter.setPen(QPen(QColor::fromRgba(kAccent), 1));
  painter.setBrush(Qt::NoBrush);
  // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's size, hence the
  // subtraction to keep it inside the row.
  painter.drawRect(QRect(0, rowViewportPosition(row), viewport()->width() - 1, rowHeight(row) - 1));
}

// Selects the first entry whose lowercased name starts with the text. The text is compared as
// given, so it must be in lower case already. Without a match the selection stays empty.
void FileListView::searchAction(const QString& text) {
  log("searching for " + text);
  controller_.selectedItems.clear();
  for (const models::EntryPtr& entry : controller_.directory.get().entries) {
    if (QString::fromStdString(entry->name).toLower().startsWith(text)) {
      jumpTo(entry);
      return;
    }
  }
}

// Continues after the first selected entry and wraps to the head once: with five entries and index
// 3 selected, it tries index 4 and then starts again from 0. The wrapped pass can land on the same
// entry again. If no entry matches at all, the selection is cleared.
void FileListView::nextAction(const QString& text) {
  log("searching next for " + text);
  const std::vector<models::EntryPtr>& entries = controller_.directory.get().entries;
  size_t start = 0;
  const auto& selected = controller_.selectedItems.items.items();
  if (!selected.empty()) {
    auto at = std::find(entries.begin(), entries.end(), selected.front());
    // A selected entry that is not in this directory gives no starting point, so the selection is
    // left alone.
    if (at == entries.end()) return;
    start = static_cast<size_t>(at - entries.begin()) + 1;
  }
  auto findFrom = [&](size_t from) -> models::EntryPtr {
    for (size_t i = from; i < entries.size(); ++i) {
      if (QString::fromStdString(entries[i]->name).toLower().startsWith(text)) return entries[i];
    }
    return nullptr;
  };
  models::EntryPtr found = findFrom(start);
  if (!found) {
    log("restart search from head");
    found = findFrom(0);
  }
  if (found) {
    jumpTo(found);
  } else {
    controller_.selectedItems.clear();
  }
}

void FileListView::jumpTo(const models::EntryPtr& entry) {
  controller_.selectedItems.clear();
  const std::vector<models::EntryPtr>& entries = controller_.directory.get().entries;
  auto at = std::find(entries.begin(), entries.end(), entry);
  if (at == entries.end()) {
    log("entry is not valid: " + QString::fromStdString(entry->path));
    return;
  }
  QScrollBar* bar = verticalScrollBar();
  // Rows have one fixed height, so the position in the directory times that height is the pixel
  // offset. Clamping covers entries near the end, which can't be scrolled to the top.
  const int offset = static_cast<int>(at - entries.begin()) * kRowHeight;
  bar->setValue(std::clamp(offset, bar->minimum(), bar->maximum()));
  controller_.selectedItems.add(entry);
  log("focused on " + QString::fromStdString(entry->name));
}

}  // namespace desktop
