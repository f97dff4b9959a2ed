/*
 * Builds the group pane and keeps it in step with the window's group and user models. MyGroup
 * wraps the pane in the signed-in view; MyGroupBody stacks an error page, a progress page and the
 * content, with a searchable list beside the peers. Typing and taps write to the group model,
 * whose listeners call syncRows() to refill the list and showState() to choose the page. The
 * widgets therefore do not update the list directly.
 */
#include "common/widgets/my_group/my_group.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/error_views.h"
#include "models/global_ffi.h"
#include "common/theme.h"
#include "common/widgets/busy_indicator.h"
#include "common/widgets/my_group/accessible_row_delegate.h"
#include "common/widgets/my_group/my_group_peer_view.h"
#include "common/widgets/peer_icons.h"
#include "common/widgets/signed_in_view.h"
#include "engine/engine.h"
#include "models/group_model.h"
#include "models/model.h"
#include "models/user_model.h"

namespace {

models::GroupModel& groupModel(engine::Engine& window) { return *models::globalFFI(window).groupModel; }
models::UserModel& userModel(engine::Engine& window) { return *models::globalFFI(window).userModel; }

// The search field's text, shared by every pane of the window for its life.
struct SearchUserController {
  QString text;
};

}  // namespace

MyGroup::MyGroup(engine::Engine& window, QWidget* parent) : QWidget(parent) {
  setObjectName("myGroup");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  engine::Engine* w = &window;
  // The body is made by a factory handed to signedInView(), which decides when to call it. The
  // factory keeps a pointer to the window, so the window must outlive the view.
  layout->addWidget(common::signedInView(window, [w] { return new MyGroupBody(*w); }));
}

MyGroupBody::MyGroupBody(engine::Engine& window, QWidget* parent) : QStackedWidget(parent), window_(window) {
  networkError_ = common::netWorkErrorWidget(window);
  addWidget(networkError_);
  progress_ = new QWidget(this);
  auto* centre = new QVBoxLayout(progress_);
  centre->addWidget(new common::BusyIndicator(progress_), 0, Qt::AlignCenter);
  addWidget(progress_);
  content_ = buildLayout();
  addWidget(content_);

  models::GroupModel& group = groupModel(window);
  auto state = [this] { showState(); };
  auto rows = [this] { syncRows(); };
  subscriptions_.push_back(userModel(window).networkError.listen(state));
  subscriptions_.push_back(group.loading.listen(state));
  subscriptions_.push_back(group.listen(state));
  // From here on the listeners cover what visibleRows() reads: the groups and users, the
  // selection's name and kind, the search text and the signed-in user's name. A new input there
  // needs a listener here, or the list goes stale.
  subscriptions_.push_back(group.listen(rows));
  subscriptions_.push_back(group.selectedAccessibleItemName.listen(rows));
  subscriptions_.push_back(group.isSelectedDeviceGroup.listen(rows));
  subscriptions_.push_back(group.searchAccessibleItemNameText.listen(rows));
  subscriptions_.push_back(userModel(window).userName.listen(rows));
  // Called once by hand, so that the first rows and page do not depend on a later change in the
  // models.
  syncRows();
  showState();
}

// A network error goes before everything else. The progress page appears only while loading with
// no groups, users or peers at all, so a refresh leaves the existing content on screen; an empty
// result after loading shows the content page too.
void MyGroupBody::showState() {
  const models::GroupModel& group = groupModel(window_);
  if (!userModel(window_).networkError.get().empty()) {
    setCurrentWidget(networkError_);
  } else if (group.loading.get() && group.deviceGroups.empty() && group.users.empty() && group.peers->empty()) {
    setCurrentWidget(progress_);
  } else {
    setCurrentWidget(content_);
  }
}

QWidget* MyGroupBody::buildLayout() {
  models::GroupModel& group = groupModel(window_);
  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  // Dismissing the banner clears pullError in the model, not in the widget. The callback holds a
  // reference to the group model, which must outlive this widget.
  column->addWidget(common::buildErrorBanner(window_, [&group] { group.pullError.set(""); }, group.pullError, group.loading));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(buildLeftColumn());
  peers_ = new MyGroupPeerView(window_, content);
  row->addWidget(peers_, 1);
  column->addLayout(row, 1);
  return content;
}

QWidget* MyGroupBody::buildLeftColumn() {
  const common::ColorThemeExtension& colors = common::MyTheme::color(window_);
  const common::ThemeData& theme = common::MyTheme::themeOf(common::MyTheme::currentThemeMode(window_));
  auto* frame = new QFrame;
  frame->setObjectName("accessibleColumn");
  frame->setFixedWidth(150);
  frame->setStyleSheet(QString("#accessibleColumn { border: 1px solid %1; border-radius: 12px; background: %2; }")
                           .arg(colors.border.name(QColor::HexArgb), theme.pageBackground.name(QColor::HexArgb)));
  auto* layout = new QVBoxLayout(frame);
  // The margin of 1 keeps the children off the frame's border, and the 12 at the bottom matches
  // the corner radius, so the rows end above the rounded corners.
  layout->setContentsMargins(1, 1, 1, 12);
  layout->setSpacing(0);

  search_ = new QLineEdit(frame);
  search_->setObjectName("accessibleSearch");
  search_->setPlaceholderText(QString::fromStdString(common::translate(window_, "Search")));
  search_->setFrame(false);
  search_->setStyleSheet("QLineEdit { background: transparent; border: none; font-size: 14px; }");
  search_->addAction(QIcon(peer_icons::icon("search", 16, QColor(0xFF9E9E9E))), QLineEdit::LeadingPosition);
  SearchUserController& controller = window_.global<SearchUserController>();
  // Restores the text typed in an earlier pane of this window. setText() does not emit textEdited,
  // so the handler below does not run and the selection is kept.
  search_->setText(controller.text);
  models::GroupModel& group = groupModel(window_);
  // The text is stored for later panes and set as the model's filter. The selection is cleared
  // with it, since the selected row may no longer match the search.
  QObject::connect(search_, &QLineEdit::textEdited, search_, [&group, &controller](const QString& text) {
    controller.text = text;
    group.searchAccessibleItemNameText.set(text.toStdString());
    group.selectedAccessibleItemName.set("");
  });
  layout->addWidget(search_);

  list_ = new QListView(frame);
  list_->setObjectName("accessibleList");
  list_->setFrameShape(QFrame::NoFrame);
  // Lets the view measure one row and reuse the result, which holds because the delegate gives
  // every row the same height.
  list_->setUniformItemSizes(true);
  // The view's own selection is off because the selection lives in the group model and reaches the
  // delegate through row->selected.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setStyleSheet("QListView { background: transparent; }");
  // The roles serve readers of the model such as the view itself; the delegate takes the whole row
  // through model->row().
  auto* model = new engine::ObservableModel(rows_, 1, [](const my_group::AccessibleRow& row, int, int role) -> QVariant {
    if (role == Qt::DisplayRole) return row.label;
    if (role == Qt::UserRole) return row.name;
    return {};
  }, list_);
  list_->setModel(model);
  AccessibleRowDelegate::Look look{colors.highlight, colors.divider,
                                   QString::fromStdString(common::translate(window_, "Me"))};
  list_->setItemDelegate(new AccessibleRowDelegate([model](const QModelIndex& index) { return model->row(index); },
                                                   look, list_));
  QObject::connect(list_, &QListView::clicked, list_, [model, &group](const QModelIndex& index) {
    if (const my_group::AccessibleRow* row = model->row(index)) {
      // Copied before the tap, because tapRow() changes the model, its listeners run syncRows(),
      // and that replaces the very row the pointer refers to.
      const my_group::AccessibleRow tapped = *row;
      my_group::tapRow(group, tapped);
    }
  });
  layout->addWidget(list_, 1);
  return frame;
}

// When the count is unchanged, as after a tap on a row, the rows are replaced in place one by one;
// a different count assigns the whole list. Comparing counts first also keeps replace() within the
// range of rows_.
void MyGroupBody::syncRows() {
  std::vector<my_group::AccessibleRow> next =
      my_group::visibleRows(groupModel(window_), userModel(window_).userName.get());
  if (next.size() != rows_.size()) {
    rows_.assign(std::move(next));
    return;
  }
  for (size_t i = 0; i < next.size(); ++i) rows_.replace(i, std::move(next[i]));
}
