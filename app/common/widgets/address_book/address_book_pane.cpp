/*
 * Builds the address-book tab inside a ReactiveView, which runs build again when a value read
 * during the last build changes. build picks one of three states, in order: login prompt, network
 * error, or the book itself with progress bar, banners, tag panel and peers. Widgets made under a
 * stable key are kept between builds and given fresh data, while a changed key makes a new one.
 * The model's books are not such values themselves, so followBooks turns their notices into a
 * counter that build reads.
 */
#include "common/widgets/address_book/address_book_pane.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

#include "common/plain_tool_tip.h"
#include "common/common.h"
#include "common/error_views.h"
#include "models/global_ffi.h"
#include "common/widgets/address_book/address_book_peers_view.h"
#include "common/widgets/address_book/address_book_tag.h"
#include "common/widgets/address_book/book_chooser.h"
#include "common/widgets/address_book/pane_menu.h"
#include "common/widgets/address_book/tag_chips_view.h"
#include "common/widgets/address_book/tags_panel_flag.h"
#include "common/widgets/login.h"
#include "common/widgets/peer_icons.h"
#include "engine/engine.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "models/ab.h"
#include "models/ab_model.h"
#include "models/model.h"
#include "models/user_model.h"

namespace {

constexpr int kPanelWidth = 200;
constexpr int kIcon = 16;

using models::abModel;
models::UserModel& userModel(engine::Engine& window) { return *models::globalFFI(window).userModel; }
QString translated(engine::Engine& window, const std::string& key) {
  return QString::fromStdString(common::translate(window, key));
}

// An icon whose tooltip shows as soon as the pointer is over it.
class InstantTipIcon : public QLabel {
 protected:
  void enterEvent(QEnterEvent* event) override {
    QToolTip::showText(event->globalPosition().toPoint(), toolTip(), this);
    QLabel::enterEvent(event);
  }
};

// The key is also the object name. Pixmap and tooltip are set on each build, so an icon kept under
// the same key takes on another rule's picture and text.
void permissionIcon(engine::ViewBuilder& ui, const char* key, const QString& icon, const QString& tip) {
  auto label = ui.add<InstantTipIcon>(key);
  label->setObjectName(key);
  label->setPixmap(peer_icons::icon(icon, kIcon, label->palette().color(QPalette::WindowText)));
  label->setToolTip(common::plainToolTip(tip));
}

// The pane menu's button: the peer cards' "more" in inverted colours; a press notes where, the release opens.
class MoreButton : public QAbstractButton {
 public:
  MoreButton(std::function<void(QPoint)> pressedAt, std::function<void()> released)
      : pressedAt_(std::move(pressedAt)), released_(std::move(released)) {
    setObjectName("abMenuButton");
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::WindowText));
    painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
    painter.drawPixmap(4, 4, peer_icons::icon("more", 16, palette().color(QPalette::Window)));
  }
  void mousePressEvent(QMouseEvent* event) override {
    pressedAt_(event->globalPosition().toPoint());
    QAbstractButton::mousePressEvent(event);
  }
  // Only a left-button release inside the button opens the menu; dragging off before letting go
  // cancels it. The press handler has run by then, so the position it noted belongs to this click.
  void mouseReleaseEvent(QMouseEvent* event) override {
    const bool inside = rect().contains(event->position().toPoint());
    QAbstractButton::mouseReleaseEvent(event);
    if (inside && event->button() == Qt::LeftButton) released_();
  }

 private:
  std::function<void(QPoint)> pressedAt_;
  std::function<void()> released_;
};

// The dialog's result is dropped on purpose: build reads userName, so a successful login replaces
// the prompt without further help.
QCoro::Task<> openLogin(engine::Engine* window) { (void)co_await login::loginDialog(*window); }

// The chips' order: "Untagged", then the tags as stored or, while sorting, by their character codes.
std::vector<std::string> chipNames(const models::AbModel& ab) {
  // A copy, so sorting leaves the model's stored order alone. Sorting compares character codes,
  // which puts capitals first: b, a, C becomes C, a, b.
  std::vector<std::string> tags = ab.currentAbTags();
  if (ab.sortTagsFlag.get()) std::sort(tags.begin(), tags.end());
  // Inserted after the sort, or "Untagged" would be sorted in among the other tags.
  tags.insert(tags.begin(), address_book_tag::kUntagged);
  return tags;
}

}  // namespace

AddressBook::AddressBook(engine::Engine& window, QWidget* parent) : QWidget(parent), window_(window) {
  setObjectName("addressBook");
  // Without a primary screen the rectangle stays empty until the first press on the menu button.
  if (QScreen* screen = QGuiApplication::primaryScreen()) menuPosition_ = screen->geometry();
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new engine::ReactiveView([this](engine::ViewBuilder& ui) { build(ui); }, this);
  layout->addWidget(view_);
}

AddressBook::~AddressBook() = default;

// Called from build, so it must be cheap to repeat: a subscription is renewed only when its source
// does not hear it yet. When another book becomes current, book_ is assigned anew and so stops
// following the previous one. The final read of revision_ ties the running build to the counter.
void AddressBook::followBooks() {
  models::AbModel& ab = abModel(window_);
  // The number itself means nothing. It only has to differ from the last one, so that setting it
  // counts as a change.
  auto bump = [this] { revision_.set(revision_.get() + 1); };
  if (!ab.heardBy(books_)) books_ = ab.listen(bump);
  const models::BaseAb& book = ab.current();
  if (!book.heardBy(book_)) book_ = book.listen(bump);
  (void)revision_.get();
}

void AddressBook::build(engine::ViewBuilder& ui) {
  models::UserModel& user = userModel(window_);
  engine::Engine* w = &window_;
  // The signed-out and network-error states return before followBooks, so neither subscribes to a
  // book.
  if (user.userName.get().empty()) {
    ui.column("login", [&] {
      ui.stretch("above");
      ui.row("button", [&] {
        ui.stretch("left");
        auto login = ui.add<QPushButton>("login", [w](QPushButton* made) {
          made->setObjectName("loginPromptButton");
          QObject::connect(made, &QPushButton::clicked, made, [w] { engine::spawn(openLogin(w)); });
        });
        login->setText(translated(window_, "Login"));
        ui.stretch("right");
      });
      ui.stretch("below");
    });
    return;
  }
  if (!user.networkError.get().empty()) {
    ui.make("networkError", [&] { return common::netWorkErrorWidget(window_); });
    return;
  }
  followBooks();
  models::AbModel& ab = abModel(window_);
  models::BaseAb& book = ab.current();
  auto progress = ui.add<QProgressBar>("loading", [](QProgressBar* made) {
    made->setObjectName("abLoading");
    // An equal minimum and maximum make Qt show a moving busy bar instead of a percentage.
    made->setRange(0, 0);
    made->setFixedHeight(2);
    made->setTextVisible(false);
  });
  // Shown only while an empty book loads. Reloading a book that already has peers does not bring
  // the bar up.
  progress->setVisible(book.loadingIndicator.get() && ab.currentAbEmpty());
  const bool listError = !ab.listPullError.get().empty();
  // The banners watch the book's own values: a book replaced under the same name gets new banners.
  const std::string bookKey = ab.currentAbName.get() + "@" + std::to_string(reinterpret_cast<std::uintptr_t>(&book));
  // A failed pull of the book list uses the fixed key "pullBanner-list", which stays the same when
  // the book changes. Otherwise the key follows the book. Switching between the two makes a new
  // banner, and with it a new call of abPullError for the error that now applies.
  ui.make("pullBanner-" + (listError ? std::string("list") : bookKey), [&] {
    return common::buildErrorBanner(window_, [w] { abModel(*w).clearPullErrors(); }, ab.abPullError(), book.loadingIndicator);
  });
  ui.make("pushBanner-" + bookKey, [&] {
    return common::buildErrorBanner(window_, [w] { abModel(*w).currentAbPushError().set(""); }, book.pushErrorText,
                                    book.loadingIndicator);
  });
  _buildAddressBookLandscape(ui);
}

// Lays the tag panel and the peers side by side. When the panel is hidden it is left out of the
// row altogether, and the peers take the full width.
void AddressBook::_buildAddressBookLandscape(engine::ViewBuilder& ui) {
  auto row = ui.row("landscape", [&] {
    if (!address_book::hideAbTagsPanel(window_).get()) {
      auto panel = ui.add<QFrame>("tagPanel", [](QFrame* made) {
        made->setObjectName("tagPanel");
        made->setFixedWidth(kPanelWidth);
        made->setFrameShape(QFrame::StyledPanel);
        auto column = new QVBoxLayout(made);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(4);
      });
      ui.inside(panel, [&] {
        _buildAbDropdown(ui);
        _buildTagHeader(ui);
        _buildTags(ui);
        _buildAbPermission(ui);
      });
    }
    _buildPeersViews(ui);
  });
  row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  // The cast is unchecked and relies on ui.row giving its widget a box layout.
  static_cast<QBoxLayout*>(row->layout())->setSpacing(8);
}

void AddressBook::_buildAbDropdown(engine::ViewBuilder& ui) {
  models::AbModel& ab = abModel(window_);
  const std::vector<std::string> names = ab.addressBookNames();
  const bool known = std::find(names.begin(), names.end(), ab.currentAbName.get()) != names.end();
  // No chooser in legacy mode, nor while the current name is missing from the list, as the chooser
  // would have no matching entry to show.
  if (ab.legacyAbMode.get() || !known) return;
  // The chooser is made once and kept; refresh on each build brings it up to the current names.
  ui.make("chooser", [&] { return new BookChooser(window_); })->refresh();
}

void AddressBook::_buildTagHeader(engine::ViewBuilder& ui) {
  ui.row("tagHeader", [&] {
    ui.add<QLabel>("title")->setText(translated(window_, "Tags"));
    ui.stretch();
    ui.make("more", [&] {
      engine::Engine* w = &window_;
      // A press at (640, 300) is stored as an empty rectangle at that point, and the release opens
      // the menu at its top left corner, again (640, 300).
      return new MoreButton([this](QPoint at) { menuPosition_ = QRect(at, QSize(0, 0)); },
                            [this, w] { address_book::showPaneMenu(*w, menuPosition_.topLeft()); });
    });
  });
}

void AddressBook::_buildTags(engine::ViewBuilder& ui) {
  models::AbModel& ab = abModel(window_);
  auto chips = ui.make("chips", [&] { return new TagChipsView(window_); });
  chips->setTags(chipNames(ab), ab.current().isWritable());
  // Gives the chips the panel's spare height, so the permission line stays at the bottom.
  if (auto column = qobject_cast<QBoxLayout*>(chips->parentWidget()->layout())) column->setStretchFactor(chips, 1);
}

// The leading stretch pushes the icons to the right. A personal book gets one icon, a shared book
// its rule and owner, and legacy mode or another kind of book leaves the row empty.
void AddressBook::_buildAbPermission(engine::ViewBuilder& ui) {
  models::AbModel& ab = abModel(window_);
  ui.row("permission", [&] {
    ui.stretch();
    if (ab.legacyAbMode.get()) return;
    const models::BaseAb& book = ab.current();
    if (book.isPersonal()) return permissionIcon(ui, "permissionPersonal", "cloud_off", translated(window_, "Personal"));
    const auto* shared = dynamic_cast<const models::Ab*>(&book);
    if (!shared) return;
    const int rule = shared->bookProfile.rule;
    const QString ruleText = QString::fromStdString(models::ShareRule::desc(window_, rule));
    // The three rules share one key because at most one of them applies. A rule outside these
    // three shows the owner alone.
    if (rule == models::ShareRule::read) permissionIcon(ui, "permissionRule", "visibility", ruleText);
    if (rule == models::ShareRule::readWrite) permissionIcon(ui, "permissionRule", "edit", ruleText);
    if (rule == models::ShareRule::fullControl) permissionIcon(ui, "permissionRule", "shield", ruleText);
    permissionIcon(ui, "permissionOwner", "person",
                   translated(window_, "Owner") + ": " + QString::fromStdString(shared->bookProfile.owner));
  });
}

void AddressBook::_buildPeersViews(engine::ViewBuilder& ui) {
  auto peers = ui.make("peers", [&] { return new AddressBookPeersView(window_); });
  // The panel has a fixed width, so the stretch hands the rest of the row to the peers.
  if (auto row = qobject_cast<QBoxLayout*>(peers->parentWidget()->layout())) row->setStretchFactor(peers, 1);
}
