/*
 * Lays out the tags of the current book as wrapping chips, drawn by a delegate instead of one
 * widget per tag. setTags fills names_, which the item model exposes to the view, and ChipDelegate
 * paints each name with the selection and colour read from the address-book model at that moment.
 * Mouse events reach eventFilter through the viewport and go on to gestures_, which calls toggle
 * or opens the tag menu. The selection lives in the address-book model, so a change of it needs a
 * repaint but no new rows.
 */
#include "common/widgets/address_book/tag_chips_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "models/global_ffi.h"
#include "common/widgets/address_book/address_book_tag.h"
#include "models/ab_model.h"
#include "models/model.h"

namespace {

constexpr int kSpacing = 3;

using models::abModel;

bool isSelected(engine::Engine& window, const std::string& name) {
  const std::vector<std::string>& selected = abModel(window).selectedTags();
  return std::find(selected.begin(), selected.end(), name) != selected.end();
}

class ChipDelegate : public QStyledItemDelegate {
 public:
  ChipDelegate(engine::Engine& window, QListView* view) : QStyledItemDelegate(view), window_(window), view_(view) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const std::string name = index.data().toString().toStdString();
    painter->setFont(view_->font());
    address_book_tag::paintChip(*painter, option.rect, address_book_tag::chipLook(window_, name, isSelected(window_, name)),
                                view_->palette());
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const std::string name = index.data().toString().toStdString();
    // The spacing on both sides is taken off the viewport's width, with 40 as the floor: a
    // viewport 200 wide leaves 194, and one 30 wide still gives 40.
    const int room = std::max(view_->viewport()->width() - 2 * kSpacing, 40);
    // Measured as unselected whatever the real state, so toggling a tag does not call for a new
    // layout.
    return address_book_tag::chipSize(view_->fontMetrics(), address_book_tag::chipLook(window_, name, false), room);
  }

 private:
  engine::Engine& window_;
  QListView* view_;
};

}  // namespace

TagChipsView::TagChipsView(engine::Engine& window, QWidget* parent)
    : QListView(parent), window_(window), gestures_(this) {
  setObjectName("tagChips");
  setViewMode(QListView::ListMode);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setSpacing(kSpacing);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  viewport()->setCursor(Qt::PointingHandCursor);
  setItemDelegate(new ChipDelegate(window, this));
  model_ = new engine::ObservableModel(names_, 1, [](const std::string& name, int, int role) -> QVariant {
    // The delegate and eventFilter read this text back as the tag's name, so it has to stay the
    // raw name, neither translated nor shortened.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return QString::fromStdString(name);
    return {};
  }, this);
  setModel(model_);
  viewport()->installEventFilter(this);
}

// The viewport is destroyed later, by a base class, when the members used in eventFilter are
// already gone.
TagChipsView::~TagChipsView() { viewport()->removeEventFilter(this); }

// Equal names in equal order leave the rows untouched, so a refresh between press and release does
// not invalidate pressed_. The repaint is needed in either case, because selection and colours are
// not part of the rows.
void TagChipsView::setTags(const std::vector<std::string>& names, bool withMenus) {
  withMenus_ = withMenus;
  bool same = names.size() == names_.rowCount();
  for (size_t i = 0; same && i < names.size(); ++i) same = names_.row(i) == names[i];
  if (!same) names_.assign(names);
  viewport()->update();
}

std::vector<std::string> TagChipsView::tags() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < names_.rowCount(); ++i) out.push_back(names_.row(i));
  return out;
}

QRect TagChipsView::chipRect(const std::string& name) const {
  for (size_t i = 0; i < names_.rowCount(); ++i) {
    if (names_.row(i) == name) return visualRect(model_->index(static_cast<int>(i), 0));
  }
  return {};
}

// Edits the model's own vector through the reference, which tells nobody; the listeners learn of
// it from the call at the end.
void TagChipsView::toggle(const std::string& name) {
  models::AbModel& ab = abModel(window_);
  std::vector<std::string>& selected = ab.selectedTags();
  if (auto it = std::find(selected.begin(), selected.end(), name); it != selected.end()) {
    selected.erase(it);
  } else {
    selected.push_back(name);
  }
  ab.current().notifyListeners();
}

bool TagChipsView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != viewport()) return QListView::eventFilter(watched, event);
  // Qt reports the second press of a quick pair as a double click, so without it every other fast
  // tap would be lost.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    auto mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex index = indexAt(mouse->position().toPoint());
    // A press between the chips is not taken and goes on to the view.
    if (!index.isValid()) return false;
    pressed_ = index;
    const std::string name = index.data().toString().toStdString();
    // The name is captured by value, so the handlers do not depend on the row still being there
    // when they run.
    ChipGestures::Handlers handlers{.tap = [this, name] { toggle(name); }};
    if (withMenus_ && name != address_book_tag::kUntagged) {
      handlers.menu = [w = &window_, name](QPoint at) { address_book_tag::showTagMenu(*w, name, at); };
    }
    return gestures_.press(mouse, std::move(handlers));
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    auto mouse = static_cast<QMouseEvent*>(event);
    // A release counts as inside only on the chip that was pressed. Sliding from one chip to
    // another, or losing the pressed row to new tags, ends the gesture without a tap.
    const bool inside = pressed_.isValid() && indexAt(mouse->position().toPoint()) == QModelIndex(pressed_);
    return gestures_.release(mouse, inside);
  }
  return QListView::eventFilter(watched, event);
}
