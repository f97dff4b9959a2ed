/*
 * Shows the current address book on a button and lets the user pick another from a searchable
 * list. A click runs BookChooser::open, which puts a new BookList into a popup menu. The list
 * derives rows_ from names_ through book_chooser::rows, once when built and again at each change
 * of the search text. A picked row goes through choose, which closes the menu and starts
 * storeChoice to pass the name to the model and save it as an option. The button itself takes on a
 * new name when refresh is called.
 */
#include "common/widgets/address_book/book_chooser.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "common/plain_tool_tip.h"
#include "common/common.h"
#include "models/global_ffi.h"
#include "common/overlay_host.h"
#include "common/widgets/peer_icons.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/ab_model.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace book_chooser {

// Splits the matches into the personal book and the others, then joins them again. Given "work",
// the personal book and "Home" with no search, the result is personal, separator, "Home", "work".
// A search for "WOR" is lowered to "wor" and keeps "work", with no separator unless the personal
// book matches too.
std::vector<Row> rows(const std::vector<std::string>& names, const QString& search) {
  const QString wanted = search.toLower();
  bool personal = false;
  std::vector<std::string> others;
  for (const std::string& name : names) {
    if (!QString::fromStdString(name).toLower().contains(wanted)) continue;
    if (name == models::kPersonalAbName) {
      personal = true;
    } else {
      others.push_back(name);
    }
  }
  // Being stable, the sort keeps names that differ only in case, such as "Home" and "home", in the
  // order they were given.
  std::stable_sort(others.begin(), others.end(), [](const std::string& a, const std::string& b) {
    return QString::fromStdString(a).toLower() < QString::fromStdString(b).toLower();
  });
  std::vector<Row> out;
  if (personal) {
    out.push_back({models::kPersonalAbName});
    // The separator needs a row on both sides, so it is left out when the personal book is the
    // sole match.
    if (!others.empty()) out.push_back({"", true});
  }
  for (std::string& name : others) out.push_back({std::move(name)});
  return out;
}

}  // namespace book_chooser

namespace {

constexpr int kRowHeight = 28;
constexpr int kShownRows = 8;
constexpr int kSeparatorRole = Qt::UserRole + 1;
constexpr int kNameRole = Qt::UserRole;

using models::abModel;

QCoro::Task<> storeChoice(engine::Engine& window, std::string name) {
  auto alive = engine::guard(window);
  // Spawned rather than awaited, so the option is written without waiting for the model's change
  // to finish. The name is not moved here because the next statement needs it too.
  engine::spawn(abModel(window).setCurrentName(name));
  co_await alive(models::platformFFI(window).ffiBind().setLocalUiOption("current-ab-name", name));
}

class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!index.data(kSeparatorRole).toBool()) return QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    const int y = option.rect.center().y();
    painter->drawLine(option.rect.left() + 8, y, option.rect.right() - 8, y);
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {option.rect.width(), index.data(kSeparatorRole).toBool() ? 9 : kRowHeight};
  }
  // The base class calls this while painting a book row, so a name too long for the list is cut at
  // its right end.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideRight;
  }
};

}  // namespace

BookList::BookList(engine::Engine& window, std::vector<std::string> names, int width)
    : window_(window), names_(std::move(names)) {
  setObjectName("bookList");
  setFixedWidth(width);
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 0, 6, 0);
  search_ = new QLineEdit(this);
  search_->setObjectName("bookSearch");
  search_->setPlaceholderText(QString::fromStdString(common::translate(window, "Search")));
  layout->addWidget(search_);
  list_ = new QListView(this);
  list_->setObjectName("bookRows");
  list_->setFrameShape(QFrame::NoFrame);
  // Separators are 9 high and book rows 28, so the view has to ask the delegate for the size of
  // each row.
  list_->setUniformItemSizes(false);
  list_->setMouseTracking(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setItemDelegate(new RowDelegate(list_));
  engine::Engine* w = &window;
  // The shown text is the translated name, while kNameRole carries the name as stored. choose must
  // read the latter, since the model is given untranslated names.
  list_->setModel(new engine::ObservableModel(rows_, 1, [w](const book_chooser::Row& row, int, int role) -> QVariant {
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
        return row.separator ? QVariant() : QString::fromStdString(abModel(*w).translatedName(row.name));
      case kNameRole: return QString::fromStdString(row.name);
      case kSeparatorRole: return row.separator;
      default: return {};
    }
  }, list_));
  layout->addWidget(list_);
  rows_.assign(book_chooser::rows(names_));
  // Set once from the unfiltered rows, so the popup keeps its height while a search shortens the
  // list. Three rows give 28 * 3 + 12 = 96; twenty are capped at eight and give 236, and the rest
  // scroll. A separator counts as a full row here.
  list_->setFixedHeight(kRowHeight * std::min<int>(kShownRows, std::max<int>(1, static_cast<int>(rows_.rowCount()))) + 12);
  QObject::connect(search_, &QLineEdit::textChanged, this,
                   [this](const QString& text) { rows_.assign(book_chooser::rows(names_, text)); });
  // Enter in the search field picks the first book that matches.
  QObject::connect(search_, &QLineEdit::returnPressed, this, [this] {
    for (size_t i = 0; i < rows_.rowCount(); ++i) {
      if (!rows_.row(i).separator) return choose(list_->model()->index(static_cast<int>(i), 0));
    }
  });
  QObject::connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index); });
  QObject::connect(list_, &QListView::activated, this, [this](const QModelIndex& index) { choose(index); });
  // Posted because the list is still under construction and open has not yet handed it to the
  // menu.
  engine::post(search_, [edit = search_] { edit->setFocus(Qt::PopupFocusReason); });
  list_->viewport()->installEventFilter(this);
}

// Each move or leave raises hoverCount_, which outdates the timers started before it. After three
// quick moves that bring the count to 1, 2 and 3, only the timer that holds 3 can still show its
// tip.
bool BookList::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_->viewport()) return QWidget::eventFilter(watched, event);
  // Swallowed so that the view does not show its own tooltip in addition to the delayed one.
  if (event->type() == QEvent::ToolTip) return true;
  if (event->type() == QEvent::Leave) {
    ++hoverCount_;
    QToolTip::hideText();
  }
  if (event->type() == QEvent::MouseMove) {
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    // Persistent because a search may replace the rows during the delay; the timer then sees
    // whether the row still exists.
    const QPersistentModelIndex index = list_->indexAt(at);
    const int hover = ++hoverCount_;
    engine::singleShot(this, kTipDelay, [this, index, hover, at] {
      // The row must also still lie at the same point, as scrolling can move another one there
      // without a mouse move.
      if (hover != hoverCount_ || !index.isValid() || list_->indexAt(at) != QModelIndex(index)) return;
      const QString tip = common::plainToolTip(index.data(Qt::ToolTipRole).toString());
      QToolTip::showText(list_->viewport()->mapToGlobal(at), tip, list_->viewport());
    });
  }
  return QWidget::eventFilter(watched, event);
}

std::vector<book_chooser::Row> BookList::shownRows() const {
  std::vector<book_chooser::Row> out;
  for (size_t i = 0; i < rows_.rowCount(); ++i) out.push_back(rows_.row(i));
  return out;
}

// The name and the window are copied to locals first, so that nothing after closeMenuOf touches
// this list or the index.
void BookList::choose(const QModelIndex& index) {
  if (!index.isValid() || index.data(kSeparatorRole).toBool()) return;
  const std::string name = index.data(kNameRole).toString().toStdString();
  engine::Engine& window = window_;
  material_mod_popup_menu::closeMenuOf(this);
  engine::spawn(storeChoice(window, name));
}

BookChooser::BookChooser(engine::Engine& window, QWidget* parent) : QToolButton(parent), window_(window) {
  setObjectName("bookChooser");
  setCursor(Qt::PointingHandCursor);
  setAutoRaise(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(30);
  QObject::connect(this, &QToolButton::clicked, this, [this] { open(); });
  refresh();
}

void BookChooser::refresh() {
  models::AbModel& ab = abModel(window_);
  const QString name = QString::fromStdString(ab.translatedName(ab.currentAbName.get()));
  if (text() != name) setText(name);
  setToolTip(common::plainToolTip(name));
  setEnabled(!common::isOptionFixed(window_, "current-ab-name"));
  update();
}

// Draws the whole button without the base class. The text leaves 24 pixels free on both sides,
// though the arrow stands only on the right, so that the name stays centred: a button 200 wide
// gives it 152.
void BookChooser::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor ink = isEnabled() ? palette().color(QPalette::WindowText) : palette().color(QPalette::Disabled, QPalette::WindowText);
  painter.setPen(QPen(palette().color(QPalette::Mid), 1));
  painter.setBrush(Qt::NoBrush);
  // The half-pixel inset puts the one-pixel pen on whole pixels, which keeps the straight edges
  // sharp.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  const int arrow = 20;
  const QRect textRect = rect().adjusted(arrow + 4, 0, -arrow - 4, 0);
  painter.setPen(ink);
  painter.drawText(textRect, Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
  painter.drawPixmap(width() - arrow - 4, (height() - arrow) / 2, peer_icons::icon("arrow_drop_down", arrow, ink));
}

// The list gets the button's width, and its corner is the button's lower left one in the
// coordinates of the covered widget, which showMenu is given as well. Without an overlay nothing
// opens.
void BookChooser::open() {
  common::OverlayHost* overlay = common::windowOverlay(window_);
  if (!overlay) return;
  QWidget* covered = overlay->covered();
  auto list = new BookList(window_, abModel(window_).addressBookNames(), width());
  const QPoint corner = covered->mapFromGlobal(mapToGlobal(QPoint(0, height())));
  engine::spawn(material_mod_popup_menu::showMenu(
      covered, {list}, material_mod_popup_menu::RelativeRect::fromPoint(corner, covered->size())));
}
