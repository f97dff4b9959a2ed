/*
 * Shows a stack of two widgets, a placeholder and a list of cards, and switches between them by
 * the row count of the model over the job table. The area functions work out each part of a card
 * from its item rectangle. The delegate paints by them, and the click filter, the tool tips and
 * the public rect methods test against the same ones, so a layout change belongs there. Clicks
 * change the job table or call the job controller, and the model's signals then choose the visible
 * widget and scroll to appended cards.
 */
#include "desktop/pages/job_list_view.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include "common/common.h"
#include "common/formatting.h"
#include "common/theme.h"
#include "common/widgets/peer_icons.h"
#include "common/widgets/tabbar_theme.h"
#include "desktop/pages/file_pictures.h"
#include "common/widgets/hover_tooltip.h"
#include "desktop/pages/no_transfers_card.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/job_controller.h"

namespace desktop {

namespace {

// An item is kCardHeight + kGap = 79 pixels high; the lowest 5 stay unpainted and separate it from
// the next card.
constexpr int kCardHeight = 74;
constexpr int kGap = 5;
constexpr int kButton = 24;
constexpr std::chrono::milliseconds kTooltipWait{500};

// Used by both the painting and barRect, so a bar is reported exactly when one is drawn.
bool showsBar(const models::JobProgress& job) {
  return job.type == models::JobType::transfer && job.state == models::JobState::inProgress;
}

QRect cardRect(const QRect& item) { return item.adjusted(0, 0, 0, -kGap); }

// For an item at (0, 0) that is 300 wide, card.right() is 299, so the button starts at x = 299 -
// 24 - 8 = 267 and y = (74 - 24) / 2 = 25.
QRect deleteArea(const QRect& item) {
  const QRect card = cardRect(item);
  return QRect(card.right() - kButton - 8, card.top() + (card.height() - kButton) / 2, kButton, kButton);
}

// One button width and 4 pixels left of Delete: x = 239 in the 300 wide item. The place is
// reserved whether or not the job is paused, so the texts keep their width when the button comes
// or goes.
QRect resumeArea(const QRect& item) { return deleteArea(item).translated(-kButton - 4, 0); }

// The name line and the status line, between the icon and the buttons.
QRect nameArea(const QRect& item) {
  // In the 300 wide item the line runs from x = 42 to 233 and from y = 6 to 25, which makes it 192
  // by 20 pixels.
  const QRect card = cardRect(item);
  return QRect(QPoint(card.left() + 42, card.top() + 6), QPoint(resumeArea(item).left() - 6, card.top() + 25));
}

// Follows directly under the name: y = 26 to 43 for an item at the top.
QRect statusArea(const QRect& item) { return nameArea(item).translated(0, 20).adjusted(0, 0, 0, -2); }

QRect barArea(const QRect& item) {
  const QRect name = nameArea(item);
  return QRect(name.left(), cardRect(item).top() + 48, name.width(), 16);
}

// A failed job's reason, on the line under the status where a running job has its bar.
QRect reasonArea(const QRect& item) { return statusArea(item).translated(0, 20); }

// An error whose text is exactly "cancel" counts as having no reason, so only its status shows.
bool showsReason(const models::JobProgress& job) {
  return job.state == models::JobState::error && !job.err.empty() && job.err != "cancel";
}

// The status line, read from a copy: reading it makes a done job's finished size its total.
std::string statusLine(engine::Engine& window, const models::JobProgress& job) {
  models::JobProgress shown = job;
  return shown.getStatus(window);
}

// The reason's first line (a folder job's summary); the whole of it is in the tool tip.
QString reasonLine(const models::JobProgress& job) {
  // Without a line break find gives npos, and substr then keeps the whole text.
  return QString::fromStdString(common::oneLine(job.err.substr(0, job.err.find('\n'))));
}

// The tool tip of the status and reason lines: the status and, for a failed job, its whole reason.
QString statusText(engine::Engine& window, const models::JobProgress& job) {
  const std::string status = statusLine(window, job);
  return QString::fromStdString(showsReason(job) ? status + ": " + job.err : status);
}

// Brought to one line for painting; the tool tip shows the job's name as it is.
QString nameText(const models::JobProgress& job) { return QString::fromStdString(common::oneLine(job.jobName)); }

class JobCardDelegate : public QStyledItemDelegate {
 public:
  JobCardDelegate(engine::Engine& window, QObject* parent) : QStyledItemDelegate(parent), window_(window) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), kCardHeight + kGap);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The cast is unchecked: the delegate works only on a view whose model is this very type. A
    // proxy model put between them would break it.
    auto model = static_cast<const engine::ObservableModel<engine::ObservableList<models::JobProgress>>*>(index.model());
    const models::JobProgress* job = model->row(index);
    if (!job) return;
    const common::ThemeData& theme = common::MyTheme::themeOf(common::MyTheme::currentThemeMode(window_));
    const QColor label = common::MyTheme::tabbar(window_).unselectedTextColor;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option.rect);
    QPainterPath shape;
    shape.addRoundedRect(card, 15, 15);
    painter->fillPath(shape, theme.card);
    const bool deletion = job->type != models::JobType::transfer;
    QPixmap icon = deletion ? assetPicture("trash.svg", 22, label) : assetPicture("arrow.svg", 22, label);
    // One arrow picture serves both directions: it is turned half round for a job with isRemote
    // set.
    if (!deletion && job->isRemote) icon = icon.transformed(QTransform().rotate(180));
    painter->drawPixmap(card.left() + 10, card.top() + (card.height() - 22) / 2, icon);
    const QRect nameLine = nameArea(option.rect);
    const QFontMetrics metrics(option.font);
    painter->setPen(option.palette.text().color());
    // Cut at the left, so the end of a long name stays readable.
    const QString name = metrics.elidedText(nameText(*job), Qt::ElideLeft, nameLine.width());
    painter->drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter, name);
    painter->setPen(label);
    // This local hides the function of the same name, which is why the call below is written
    // desktop::statusLine.
    const QRect statusLine = statusArea(option.rect);
    painter->drawText(statusLine, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(QString::fromStdString(desktop::statusLine(window_, *job)), Qt::ElideRight,
                                         statusLine.width()));
    // The reason and the bar overlap in place but never meet: one needs the error state, the other
    // inProgress.
    if (showsReason(*job)) {
      const QRect reason = reasonArea(option.rect);
      painter->drawText(reason, Qt::AlignLeft | Qt::AlignVCenter,
                        metrics.elidedText(reasonLine(*job), Qt::ElideRight, reason.width()));
    }
    if (showsBar(*job)) {
      const QRect bar = barArea(option.rect);
      painter->fillRect(bar, theme.colors.divider);
      // A total below 1 gives an empty bar instead of a division by zero, and the share is capped
      // at 1 so the fill stays inside the bar. With 30 of 120 bytes and a bar 192 wide, the fill
      // is 0.25 * 192 = 48 pixels.
      const double share = job->totalSize < 1 ? 0.0 : static_cast<double>(job->finishedSize) / static_cast<double>(job->totalSize);
      painter->fillRect(QRect(bar.topLeft(), QSize(static_cast<int>(bar.width() * std::min(share, 1.0)), bar.height())),
                        theme.accent);
      painter->setPen(option.palette.text().color());
      // Drawn after both fills, so the text lies on top of them.
      painter->drawText(bar, Qt::AlignCenter, QString::fromStdString(job->percentText()));
    }
    if (job->state == models::JobState::paused) {
      painter->drawPixmap(resumeArea(option.rect), assetPicture("refresh.svg", kButton, label));
    }
    painter->drawPixmap(deleteArea(option.rect), assetPicture("close.svg", kButton, label));
    painter->restore();
  }

 private:
  engine::Engine& window_;
};

}  // namespace

JobListView::JobListView(engine::Engine& window, models::JobController& jobs, QWidget* parent)
    : QStackedWidget(parent), window_(window), jobs_(jobs) {
  setObjectName("jobList");
  empty_ = new NoTransfersCard(window_);
  addWidget(empty_);

  list_ = new QListView;
  list_->setObjectName("jobCards");
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Holds because sizeHint gives every item the same height; cards of differing heights would need
  // this turned off.
  list_->setUniformItemSizes(true);
  model_ = new engine::ObservableModel<engine::ObservableList<models::JobProgress>>(
      jobs_.jobTable, 1,
      [](const models::JobProgress& job, int, int role) -> QVariant {
        if (role == Qt::DisplayRole) return QString::fromStdString(job.jobName);
        return {};
      },
      this);
  list_->setModel(model_);
  list_->setItemDelegate(new JobCardDelegate(window_, list_));
  // The viewport, not the list, receives the mouse events, and its coordinates are those of
  // indexAt and visualRect.
  list_->viewport()->installEventFilter(this);
  new common::HoverToolTip(list_->viewport(), kTooltipWait, [this](QPoint at) { return toolTipAt(at); });
  addWidget(list_);
  // Scrolls only when the inserted rows reach the end. With 5 rows after the insertion, last == 4
  // scrolls, while a row inserted at 2 leaves the scroll position alone.
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int, int last) {
    showCurrent();
    if (last == model_->rowCount() - 1) scrollToNewest();
  });
  connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { showCurrent(); });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { showCurrent(); });
  // The signals tell only of later changes, so jobs already in the table need this first choice.
  showCurrent();
}

void JobListView::showCurrent() { setCurrentWidget(model_->rowCount() == 0 ? empty_ : static_cast<QWidget*>(list_)); }

// The first request in a turn posts the scroll and later ones return at the flag. The flag is
// cleared before scrolling, so an insertion after that can ask again.
void JobListView::scrollToNewest() {
  if (scrollAsked_) return;
  scrollAsked_ = true;
  engine::post(this, [this] {
    scrollAsked_ = false;
    list_->scrollToBottom();
  });
}

void JobListView::refresh() { jobs_.jobTable.assign(jobs_.jobTable.items()); }

// Uses the areas of the painting. A point in the gap under a card belongs to the item but to none
// of its areas, so it gives no tip.
QString JobListView::toolTipAt(QPoint at) const {
  const QModelIndex index = list_->indexAt(at);
  const models::JobProgress* job = model_->row(index);
  if (!job) return {};
  const QRect item = list_->visualRect(index);
  if (nameArea(item).contains(at)) return QString::fromStdString(job->jobName);
  if (statusArea(item).contains(at) || (showsReason(*job) && reasonArea(item).contains(at))) {
    return statusText(window_, *job);
  }
  // resumeRect is empty unless the job is paused, and an empty rectangle contains no point, so no
  // state check is needed here.
  if (resumeRect(index.row()).contains(at)) return QString::fromStdString(common::translate(window_, "Resume"));
  if (deleteRect(index.row()).contains(at)) return QString::fromStdString(common::translate(window_, "Delete"));
  return {};
}

QRect JobListView::nameRect(int row) const {
  const QModelIndex index = model_->index(row, 0);
  return model_->row(index) ? nameArea(list_->visualRect(index)) : QRect();
}

QRect JobListView::barRect(int row) const {
  const QModelIndex index = model_->index(row, 0);
  const models::JobProgress* job = model_->row(index);
  return job && showsBar(*job) ? barArea(list_->visualRect(index)) : QRect();
}

QRect JobListView::statusRect(int row) const {
  const QModelIndex index = model_->index(row, 0);
  return model_->row(index) ? statusArea(list_->visualRect(index)) : QRect();
}

QRect JobListView::reasonRect(int row) const {
  const QModelIndex index = model_->index(row, 0);
  const models::JobProgress* job = model_->row(index);
  return job && showsReason(*job) ? reasonArea(list_->visualRect(index)) : QRect();
}

// Has the same condition as the painted button, so neither a click nor a tool tip can hit a Resume
// that isn't drawn.
QRect JobListView::resumeRect(int row) const {
  const QModelIndex index = model_->index(row, 0);
  const models::JobProgress* job = model_->row(index);
  if (!job || job->state != models::JobState::paused) return {};
  return resumeArea(list_->visualRect(index));
}

QRect JobListView::deleteRect(int row) const {
  const QModelIndex index = model_->index(row, 0);
  if (!model_->row(index)) return {};
  return deleteArea(list_->visualRect(index));
}

// Handles width changes and button releases on the viewport. A release on Delete or Resume is
// consumed; other events go on to their usual handling.
bool JobListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::Resize) {
    // A list laid out in one go before its scroll bar came keeps the cards' old width: lay them out again.
    const auto* resize = static_cast<QResizeEvent*>(event);
    // Posted because the filter runs before the list has handled this resize. A change of height
    // alone leaves the cards' width as it was and needs no new layout.
    if (resize->size().width() != resize->oldSize().width()) engine::post(list_, [list = list_] { list->doItemsLayout(); });
  }
  if (watched != list_->viewport() || event->type() != QEvent::MouseButtonRelease) return QStackedWidget::eventFilter(watched, event);
  const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
  const QModelIndex index = list_->indexAt(at);
  const models::JobProgress* job = model_->row(index);
  if (!job) return false;
  // Copied before the table changes, since removing the row can leave the job pointer dangling.
  const int64_t id = job->id;
  const int row = index.row();
  if (deleteRect(row).contains(at)) {
    // The card goes at once, without waiting for the cancel, which is spawned and finds its job by
    // id.
    jobs_.jobTable.removeAt(static_cast<size_t>(row));
    engine::spawn(jobs_.cancelJob(id));
    return true;
  }
  if (resumeRect(row).contains(at)) {
    jobs_.resumeJob(id);
    return true;
  }
  return false;
}

}  // namespace desktop
