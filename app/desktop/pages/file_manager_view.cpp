/*
 * Shows one side of a transfer, local or remote, and turns its buttons, breadcrumb and text field
 * into calls on that side's FileController. Data comes back through listeners: a finished listing
 * or changed options rebuild the breadcrumb and ask for the platform again, and a changed
 * selection updates the buttons. The location box is a stack of breadcrumb and text field, and
 * status_ tells which is in use and whether the field edits a path or a search. The row builders
 * must run before the listeners are added, since they create the widgets that the listeners
 * update.
 */
#include "desktop/pages/file_manager_view.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>

#include "common/plain_tool_tip.h"
#include "common/common.h"
#include "common/dialog_manager.h"
#include "common/theme.h"
#include "common/widgets/peer_icons.h"
#include "common/widgets/tabbar_theme.h"
#include "desktop/pages/create_folder_dialog.h"
#include "desktop/pages/file_list_view.h"
#include "desktop/pages/file_pictures.h"
#include "desktop/widgets/list_search_action_listener.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "desktop/widgets/menu_button.h"
#include "desktop/widgets/popup_menu.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/file_controller.h"
#include "models/file_fetcher.h"
#include "models/file_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "utils/path_util.h"

namespace desktop {

namespace {

// One arrow picture serves several buttons by clockwise quarter turns: 1 (90 degrees) for the root
// menu, 2 (180) for Back and 3 (270) for the parent directory.
QIcon turned(const QPixmap& picture, int quarterTurns) {
  if (quarterTurns == 0) return QIcon(picture);
  return QIcon(picture.transformed(QTransform().rotate(90.0 * quarterTurns)));
}

// The pictures of the root menu's rows: in the icon colour at 70 % opacity.
QColor dimmedIconColor(engine::Engine& window) {
  QColor color = common::MyTheme::tabbar(window).unselectedTextColor;
  color.setAlphaF(0.7f);
  return color;
}

QPixmap thisPcPicture(engine::Engine& window) { return assetPicture("screen.svg", 20, dimmedIconColor(window)); }

// Scales the picture into a square and fades it as a whole, so it keeps its own colours, unlike
// the pictures tinted with dimmedIconColor.
QPixmap dimmed(const QPixmap& picture, int size) {
  QPixmap out(size, size);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.setOpacity(0.7);
  painter.drawPixmap(out.rect(), picture);
  return out;
}

}  // namespace

FileManagerView::FileManagerView(engine::Engine& window, models::FileController& controller,
                                 std::shared_ptr<models::FFI> ffi, QWidget* parent)
    : QWidget(parent), window_(window), controller_(controller), ffi_(std::move(ffi)) {
  setObjectName(controller_.isLocal ? "localPane" : "remotePane");
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  layout->addWidget(header());
  layout->addWidget(navigationRow());
  listingError_ = new QLabel;
  listingError_->setObjectName("listingError");
  listingError_->setTextFormat(Qt::PlainText);
  listingError_->setStyleSheet("color: #e53935;");
  listingError_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a long path never widens the pane
  listingError_->hide();
  layout->addWidget(listingError_);
  layout->addWidget(toolRow());
  list_ = new FileListView(window_, controller_, ffi_);
  FileListView* list = list_;
  auto typing = new ListSearchActionListener(
      list_, [list](const QString& text) { list->nextAction(text); },
      [list](const QString& text) { list->searchAction(text); });
  layout->addWidget(typing, 1);
  watches_.push_back(controller_.directory.listenRows([this](const engine::RowChange&, bool done) {
    // Row changes can arrive in several steps; the breadcrumb and platform are updated once, at
    // the last one.
    if (!done) return;
    rebuildBreadcrumb();
    scrollBreadcrumbToEnd();
    askPlatform();
  }));
  watches_.push_back(controller_.selectedItems.items.listen([this] { updateButtons(); }));
  // The options hold isWindows, which decides how the path is split, so the same path may need
  // different crumbs after a change.
  watches_.push_back(controller_.options.listen([this] {
    rebuildBreadcrumb();
    askPlatform();
  }));
  watches_.push_back(controller_.listingError.listen([this] { showListingError(); }));
  // Fills the widgets from what the controller already holds, as a listing may have finished
  // before the listeners above existed.
  rebuildBreadcrumb();
  updateButtons();
  showListingError();
  askPlatform();
}

QWidget* FileManagerView::locationBox() const { return location_; }

void FileManagerView::showListingError() {
  const QString error = QString::fromStdString(controller_.listingError.get());
  listingError_->setToolTip(common::plainToolTip(error));
  // The 8 pixels are the layout's left and right margins of 4 each. The floor of 80 keeps some
  // text while the pane is still very narrow: a width of 300 leaves 292, a width of 60 gives 80.
  // The tooltip holds the uncut text.
  listingError_->setText(listingError_->fontMetrics().elidedText(error, Qt::ElideMiddle, std::max(width() - 8, 80)));
  listingError_->setVisible(!error.isEmpty());
}

// The listeners capture this and touch child widgets, so they end here, before the base class
// deletes those children.
FileManagerView::~FileManagerView() { watches_.clear(); }

bool FileManagerView::isWindowsStyle() const { return controller_.options.get().isWindows; }

QWidget* FileManagerView::header() {
  auto row = new QWidget;
  auto layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  platform_ = new QLabel;
  platform_->setObjectName("platformPicture");
  platform_->setFixedSize(32, 32);
  platform_->setAlignment(Qt::AlignCenter);
  platform_->setText(QString::fromUtf8("\u231B"));  // waiting for the platform
  layout->addWidget(platform_);
  auto title = new QLabel(common::qtr(window_, controller_.isLocal ? "Local Computer" : "Remote Computer"));
  title->setObjectName("sideTitle");
  layout->addWidget(title, 1);
  return row;
}

void FileManagerView::askPlatform() {
  // A listing and an options change can ask in quick succession. Requests made while one is under
  // way are dropped, not queued.
  if (askingPlatform_) return;
  askingPlatform_ = true;
  engine::spawn(showPlatform());
}

QCoro::Task<> FileManagerView::showPlatform() {
  auto alive = engine::guard(this, window_);
  QCoro::Task<std::string> asking =
      models::platformFFI(window_).ffiBind().sessionGetPlatform(ffi_->sessionId, !controller_.isLocal);
  std::string platform;
  try {
    platform = co_await alive(std::move(asking));
  } catch (const engine::OwnerGone&) {
    throw;
  } catch (const std::exception& error) {
    qWarning().noquote() << "session_get_platform failed:" << error.what();
  }
  // Reached after a failed call too, so the next listing or options change can ask again.
  askingPlatform_ = false;
  // Empty after a failure as well as when no platform was given. A QLabel holds either text or a
  // picture, and setting one clears the other, so each branch sets the one it wants last.
  if (platform.empty()) {
    platform_->setStyleSheet({});
    platform_->setPixmap({});
    platform_->setText(QString::fromUtf8("\u231B"));  // waiting for the platform
    co_return;
  }
  platform_->setText({});
  // The platform pictures are white: they stand on a square of the label colour.
  platform_->setStyleSheet(
      QString("QLabel { background: %1; border-radius: 6px; }").arg(common::MyTheme::tabbar(window_).unselectedTextColor.name()));
  platform_->setPixmap(common::getPlatformImage(QString::fromStdString(platform), 24));
}

// Makes a button of the navigation or tool row. The picture is tinted with the label colour at 18
// pixels before it is turned, and the tooltip is translated here, so callers pass the untranslated
// text.
MenuButton* FileManagerView::iconButton(const char* name, const QString& picture, const char* tooltip,
                                        std::function<void()> action, int turns) {
  const common::TabbarTheme& colours = common::MyTheme::tabbar(window_);
  const common::ThemeData& theme = common::MyTheme::themeOf(common::MyTheme::currentThemeMode(window_));
  auto button = new MenuButton(std::move(action), theme.card, theme.hover,
                               turned(assetPicture(picture, 18, colours.unselectedTextColor), turns), common::qtr(window_, tooltip));
  button->setObjectName(name);
  return button;
}

QWidget* FileManagerView::navigationRow() {
  auto row = new QWidget;
  navigation_ = new QHBoxLayout(row);
  navigation_->setContentsMargins(0, 0, 0, 0);
  navigation_->addWidget(iconButton("backButton", "arrow.svg", "Back", [this] {
    // The selected entries belong to the directory being left, so they are dropped before the
    // move; otherwise Delete or the transfer button could still act on them.
    controller_.selectedItems.clear();
    controller_.goBack();
  }, 2));
  navigation_->addWidget(iconButton("parentButton", "arrow.svg", "Parent directory", [this] {
    controller_.selectedItems.clear();
    controller_.goToParentDirectory();
  }, 3));
  location_ = new QStackedWidget;
  location_->setObjectName("locationBox");
  location_->setFixedHeight(30);
  common::styleByLook(window_, location_, [](const common::ThemeData& look) {
    return QString("#locationBox { background: %1; border-radius: 8px; }").arg(look.card.name());
  });
  crumbScroll_ = new QScrollArea;
  crumbScroll_->setFrameShape(QFrame::NoFrame);
  crumbScroll_->viewport()->setAutoFillBackground(false);
  crumbScroll_->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
  crumbScroll_->setWidgetResizable(true);
  // The bars are hidden but still in use: the wheel handling and scrollBreadcrumbToEnd move the
  // horizontal one by its value.
  crumbScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  crumbScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Mouse and wheel events of the breadcrumb arrive at the viewport, not at the scroll area, so
  // the filter goes there.
  crumbScroll_->viewport()->installEventFilter(this);
  crumbs_ = new QWidget;
  crumbs_->setObjectName("breadcrumb");
  new QHBoxLayout(crumbs_);
  crumbs_->layout()->setContentsMargins(4, 0, 4, 0);
  crumbScroll_->setWidget(crumbs_);
  location_->addWidget(crumbScroll_);
  field_ = new QLineEdit;
  field_->setObjectName("locationField");
  field_->setFrame(false);
  field_->setStyleSheet("QLineEdit { background: transparent; }");
  field_->installEventFilter(this);
  // textEdited reports typing only. The setText call in setStatus does not raise it, so opening
  // the field starts no search by itself.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (status_ == LocationStatus::fileSearchBar) onSearchText(text);
  });
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    openDirectoryLater(controller_, field_->text().toStdString());
  });
  location_->addWidget(field_);
  navigation_->addWidget(location_, 1);
  auto drop = new QPushButton;
  drop->setIcon(turned(assetPicture("arrow.svg", 20, common::MyTheme::tabbar(window_).unselectedTextColor), 1));
  drop->setIconSize(QSize(20, 20));
  drop->setObjectName("rootMenuButton");
  drop->setFlat(true);
  drop->setStyleSheet("QPushButton { background: transparent; color: palette(text); border: none; }");
  drop->setFixedSize(27, 27);
  connect(drop, &QPushButton::clicked, this, [this] { engine::spawn(openRootMenu()); });
  navigation_->addWidget(drop);
  // Toggles between breadcrumb and search. Leaving the search clears the filter first, so the list
  // never stays filtered behind the breadcrumb. While a path is being edited, the click action
  // does nothing.
  searchButton_ = iconButton("searchButton", "search.svg", "Search", [this] {
    if (status_ == LocationStatus::bread) {
      setStatus(LocationStatus::fileSearchBar);
    } else if (status_ == LocationStatus::fileSearchBar) {
      onSearchText({});
      setStatus(LocationStatus::bread);
    }
  });
  navigation_->addWidget(searchButton_);
  navigation_->addWidget(iconButton("refreshButton", "refresh.svg", "Refresh File", [this] {
    // The controller is passed as a parameter, not captured: the lambda object dies at the end of
    // this statement while the coroutine may still run, and captures would die with it. Parameters
    // live in the coroutine's own frame.
    engine::spawn([](models::FileController& pane) -> QCoro::Task<> { co_await pane.refresh(); }(controller_));
  }));
  return row;
}

QWidget* FileManagerView::toolRow() {
  auto row = new QWidget;
  auto layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  // Collected first and placed at the end, because the two sides order them differently.
  std::vector<QWidget*> tools;
  tools.push_back(iconButton("homeButton", "home.svg", "Home", [this] { controller_.goToHomeDirectory(); }));
  tools.push_back(iconButton("createFolderButton", "folder_new.svg", "Create Folder",
                             [this] { engine::spawn(showCreateFolderDialog(controller_)); }));
  deleteButton_ = iconButton("deleteButton", "trash.svg", "Delete", [this] {
    if (!controller_.selectedItems.valid()) return;
    // A copy, so that selecting other rows while the removal waits does not change what is
    // deleted.
    std::vector<models::EntryPtr> items = controller_.selectedItems.items.items();
    engine::spawn([](FileManagerView* self, std::vector<models::EntryPtr> items) -> QCoro::Task<> {
      auto alive = engine::guard(self);
      co_await alive(self->controller_.removeAction(std::move(items), self->controller_.isLocal));
      // Runs only if the pane still exists after the wait, which the guard checks.
      self->controller_.selectedItems.clear();
    }(this, std::move(items)));
  });
  tools.push_back(deleteButton_);
  // The click action gets no position, so the menu opens where eventFilter last recorded a press
  // on this button.
  more_ = iconButton("moreButton", "dots.svg", "More", [this] { showMoreMenu(morePressedAt_); });
  more_->installEventFilter(this);
  tools.push_back(more_);
  const bool local = controller_.isLocal;
  transferButton_ = new QPushButton(local ? common::qtr(window_, "Send") + QString::fromUtf8(" \u2192")
                                          : QString::fromUtf8("\u2190 ") + common::qtr(window_, "Receive"));
  transferButton_->setObjectName(local ? "sendButton" : "receiveButton");
  transferButton_->setStyleSheet(QString("QPushButton { background: %1; color: white; border: none; border-radius: 4px; padding: 4px 10px; }"
                                         "QPushButton:disabled { background: %2; }")
                                     .arg(QColor::fromRgba(FileListView::kAccent).name(),
                                          QColor::fromRgba(FileListView::kAccent).lighter(150).name()));
  connect(transferButton_, &QPushButton::clicked, this, [this] {
    if (!controller_.selectedItems.valid()) return;
    models::FileModel& files = *ffi_->fileModel;
    // The target is the other side's current directory: the local pane sends into the remote one,
    // and the remote pane's Receive button uses the same call the other way round.
    models::FileController& other = controller_.isLocal ? *files.remoteController : *files.localController;
    controller_.sendFiles(controller_.selectedItems, other.directoryData());
    controller_.selectedItems.clear();
  });
  // The local pane has its tools on the left and Send on the right, the remote pane the reverse.
  // As the page puts local left of remote, the two transfer buttons face each other.
  if (local) {
    for (QWidget* tool : tools) layout->addWidget(tool);
    layout->addStretch(1);
    layout->addWidget(transferButton_);
  } else {
    layout->addWidget(transferButton_);
    layout->addStretch(1);
    for (QWidget* tool : tools) layout->addWidget(tool);
  }
  return row;
}

void FileManagerView::showMoreMenu(QPoint at) {
  // The menu can stay open longer than the pane exists, so its callbacks hold a QPointer, which
  // turns null when the pane is deleted, and test it each time.
  QPointer<FileManagerView> self = this;
  auto showHidden = popup_menu::MenuEntrySwitch::make(
      popup_menu::SwitchType::scheckbox, common::translate(window_, "Show Hidden Files"),
      [self]() -> QCoro::Task<bool> { co_return self && self->controller_.options.get().showHidden; },
      [self](bool) -> QCoro::Task<> {
        // The value offered by the switch is ignored; the controller flips its own option, which
        // the getter above reads.
        if (self) self->controller_.toggleShowHidden();
        co_return;
      });
  showHidden->dismissOnClicked = true;
  popup_menu::MenuEntries entries{
      showHidden,
      popup_menu::labelEntry(common::qtr(window_, "Select All"),
                             [self] {
                               if (self) self->controller_.selectedItems.selectAll(self->controller_.directory.get().entries);
                             }),
      popup_menu::labelEntry(common::qtr(window_, "Unselect All"),
                             [self] {
                               if (self) self->controller_.selectedItems.clear();
                             }),
  };
  engine::spawn(material_mod_popup_menu::showMenuAt(window_, popup_menu::buildItems(entries, this), at));
}

// Uses the same valid() test that the click handlers repeat, so the buttons' look and their effect
// agree.
void FileManagerView::updateButtons() {
  const bool valid = controller_.selectedItems.valid();
  deleteButton_->setEnabled(valid);
  transferButton_->setEnabled(valid);
}

void FileManagerView::onSearchText(const QString& text) {
  // Rows hidden by the new filter would otherwise stay selected, and Delete or the transfer button
  // would act on entries the user cannot see.
  controller_.selectedItems.clear();
  searchText_ = text;
  list_->setSearchText(text);
}

void FileManagerView::setStatus(LocationStatus status) {
  // Set before any widget changes. Switching the stack hides the focused field, which raises
  // FocusOut, and eventFilter reads status_ at that moment; with the old value it would call
  // setStatus again from within this call.
  status_ = status;
  const bool search = status == LocationStatus::fileSearchBar;
  const common::ThemeData& theme = common::MyTheme::themeOf(common::MyTheme::currentThemeMode(window_));
  const common::TabbarTheme& colours = common::MyTheme::tabbar(window_);
  if (status == LocationStatus::bread) {
    searchButton_->setToolTip(common::qtr(window_, "Search"));
    searchButton_->setIcon(QIcon(assetPicture("search.svg", 18, colours.unselectedTextColor)));
    location_->setCurrentWidget(crumbScroll_);
    scrollBreadcrumbToEnd();  // a listing shown while the breadcrumb was hidden left its scroll behind
    return;
  }
  searchButton_->setToolTip(search ? common::qtr(window_, "Clear") : QString());
  // While a path is edited the cross is drawn in the divider colour and has no tooltip, which
  // shows it as inactive; in a search it clears.
  searchButton_->setIcon(QIcon(assetPicture("close.svg", 18, search ? colours.unselectedTextColor : theme.colors.divider)));
  field_->setText(search ? searchText_ : QString::fromStdString(controller_.directory.get().path));
  field_->setCursorPosition(static_cast<int>(field_->text().size()));
  location_->setCurrentWidget(field_);
  // Focus is given after the current event has been handled, so the click that opened the field
  // cannot take it back. The status is tested again because the field may have been closed by
  // then.
  engine::post(this, [this] {
    if (status_ != LocationStatus::bread) field_->setFocus(Qt::OtherFocusReason);
  });
}

void FileManagerView::tapLocation() {
  setStatus(status_ == LocationStatus::bread ? LocationStatus::pathLocation : LocationStatus::bread);
}

QStringList FileManagerView::breadcrumbTexts() const {
  QStringList texts;
  // Separators are labels, so looking for direct child buttons yields just the crumbs, in the
  // order they were added.
  for (QPushButton* button : crumbs_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) texts << button->text();
  return texts;
}

void FileManagerView::rebuildBreadcrumb() {
  auto layout = static_cast<QHBoxLayout*>(crumbs_->layout());
  while (QLayoutItem* item = layout->takeAt(0)) {
    // takeAt hands over the item but not its widget, so both are deleted. The closing stretch has
    // no widget, and deleting null does nothing.
    delete item->widget();
    delete item;
  }
  const bool windows = isWindowsStyle();
  const std::string path = controller_.directory.get().path;
  // Adds one crumb, with a separator before it unless it is the first. The target is copied into
  // the click handler, because the caller goes on changing its path.
  auto crumb = [this, layout](const QString& text, std::string target) {
    if (layout->count() > 0) {
      auto separator = new QLabel(QString::fromUtf8("\u203A"));
      common::styleByLook(window_, separator, [](const common::ThemeData& look) { return "color: " + look.text().name() + ";"; });
      layout->addWidget(separator);
    }
    auto button = new QPushButton(text);
    button->setFlat(true);
    common::styleByLook(window_, button, [](const common::ThemeData& look) {
      return QString("QPushButton { background: transparent; color: %1; border: none; padding: 0 4px; }").arg(look.text().name());
    });
    connect(button, &QPushButton::clicked, this, [this, target] { openDirectoryLater(controller_, target); });
    layout->addWidget(button);
  };
  if (windows && path == "/") {
    crumb(common::qtr(window_, "This PC"), "/");
    // The last item is the button that crumb has just added, which is what makes this cast valid;
    // the stretch is added only later.
    auto thisPc = static_cast<QPushButton*>(layout->itemAt(layout->count() - 1)->widget());
    thisPc->setIcon(thisPcPicture(window_));
    thisPc->setIconSize(QSize(20, 20));
  } else if (!path.empty()) {
    const std::vector<std::string> parts = utils::PathUtil::split(path, windows);
    std::string built;
    for (size_t i = 0; i < parts.size(); ++i) {
      // Each crumb opens the path up to and including itself. For the parts a, b and c the targets
      // are a, then a joined with b, then that result joined with c. The first part is taken as it
      // is, without a join.
      built = i == 0 ? parts[0] : utils::PathUtil::join(built, parts[i], windows);
      crumb(QString::fromStdString(parts[i]), built);
    }
  }
  // Takes up the spare width so that a short path stays at the left. An empty path leaves the
  // stretch alone in the row.
  layout->addStretch(1);
}

QCoro::Task<> FileManagerView::openRootMenu() {
  auto alive = engine::guard(this, window_);
  const bool windows = isWindowsStyle();
  QStringList drives;
  if (windows) {
    common::OverlayDialogManager* dialogs = controller_.dialogManager();
    std::string waiting;
    // The box is shown only for the remote side. An empty tag means that no box is open, and a
    // filled one implies that dialogs is not null, which the dismissal below relies on.
    if (!controller_.isLocal && dialogs) waiting = dialogs->showLoading(common::translate(window_, "Waiting"));
    try {
      models::FileDirectory root = co_await alive(
          ffi_->fileModel->fileFetcher->fetchDirectory("/", controller_.isLocal, controller_.options.get().showHidden));
      for (const models::EntryPtr& entry : root.entries) drives << QString::fromStdString(entry->name);
    } catch (const std::exception& error) {
      qInfo().noquote() << "buildBread fetchDirectory err=" << error.what();
    }
    if (!waiting.empty()) dialogs->dismissByTag(waiting);
  }
  QPointer<FileManagerView> self = this;
  // Makes the click action of a root or drive row. Each action owns its path and checks that the
  // pane still exists, since this coroutine has ended by the time a row is clicked.
  auto opens = [self](std::string path) {
    return [self, path] {
      if (self) openDirectoryLater(self->controller_, path);
    };
  };
  popup_menu::MenuEntries entries;
  entries.push_back(windows ? popup_menu::labelEntry(common::qtr(window_, "This PC"), opens("/"), thisPcPicture(window_))
                            : popup_menu::labelEntry("/", opens("/")));
  entries.push_back(std::make_shared<popup_menu::MenuEntryDivider>());
  for (const QString& drive : drives) {
    // A drive's name gets a backslash to become its root directory: C: opens C:\.
    entries.push_back(popup_menu::labelEntry(drive, opens(drive.toStdString() + "\\"), dimmed(drivePicture(), 20)));
  }
  if (!drives.isEmpty()) entries.push_back(std::make_shared<popup_menu::MenuEntryDivider>());
  popup_menu::MenuConfig look;
  // The menu is as wide as the location box and opens one pixel below its lower edge, so it looks
  // like a drop-down of that box.
  look.boxWidth = location_->width();
  engine::spawn(material_mod_popup_menu::showMenuAt(window_, popup_menu::buildItems(entries, this, look),
                                                    location_->mapToGlobal(QPoint(0, location_->height() + 1))));
}

void FileManagerView::scrollBreadcrumbToEnd() {
  // New crumbs get their sizes only when the layout has run, so the bar's maximum is not yet right
  // during a rebuild. The delay and the activate call below come before it is read. With this as
  // context, the timer does nothing once the pane is gone.
  QTimer::singleShot(200, this, [this] {
    if (!crumbScroll_->isVisible()) return;  // the switch back to the breadcrumb scrolls it
    crumbs_->layout()->activate();
    QScrollBar* bar = crumbScroll_->horizontalScrollBar();
    // No start value is set, so the slide begins where the bar stands now. The bar owns the
    // animation, which deletes itself when it stops.
    auto slide = new QPropertyAnimation(bar, "value", bar);
    slide->setDuration(200);
    slide->setEasingCurve(QEasingCurve::OutCubic);  // fast, then slowly
    slide->setEndValue(bar->maximum());
    slide->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

void FileManagerView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  showListingError();  // cut anew to the new width
}

bool FileManagerView::eventFilter(QObject* watched, QEvent* event) {
  // Only notes the position and does not return, so the button still receives the press and raises
  // its click.
  if (watched == more_ && event->type() == QEvent::MouseButtonPress) {
    morePressedAt_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
  }
  if (watched == crumbScroll_->viewport()) {
    // Crumb buttons accept their own clicks, so a release that gets here was made beside them, and
    // it swaps the breadcrumb for the path field.
    if (event->type() == QEvent::MouseButtonRelease) tapLocation();
    if (event->type() == QEvent::Wheel) {
      auto wheel = static_cast<QWheelEvent*>(event);
      QScrollBar* bar = crumbScroll_->horizontalScrollBar();
      // A usual wheel notch reports 120, which moves the breadcrumb by 30. Turning the wheel away
      // from the user gives a positive value and scrolls to the left. Returning true keeps the
      // scroll area from handling the wheel as well.
      bar->setValue(bar->value() - wheel->angleDelta().y() / 4);
      return true;
    }
  }
  // Leaving the field ends path editing and discards what was typed, while a search stays open so
  // that the user can work in the filtered list. The breadcrumb status is excluded because
  // setStatus itself causes this event when it hides the field.
  if (watched == field_ && event->type() == QEvent::FocusOut && status_ != LocationStatus::fileSearchBar &&
      status_ != LocationStatus::bread) {
    setStatus(LocationStatus::bread);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace desktop
