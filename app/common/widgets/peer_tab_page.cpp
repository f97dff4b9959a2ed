/*
 * Runs the tabbed peer panel: a header that rebuilds itself from the models, above a content area
 * holding the view of one tab at a time. A press on a tab goes through tapTab and
 * handleTabSelection into the tab model, whose listener calls showCurrentTab to swap the view. The
 * same model holds the multi-selection, which turns the header into a bar of bulk actions. Tab
 * numbers are indexes into entries_, so its order must match the numbers tested throughout. The
 * bulk actions are coroutines that end selection mode once their change is stored.
 */
#include "common/widgets/peer_tab_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/toast.h"
#include "common/widgets/address_book/address_book_pane.h"
#include "common/widgets/address_book/tags_panel_flag.h"
#include "common/widgets/animated_rotation_widget.h"
#include "common/widgets/delete_confirm_dialog.h"
#include "common/widgets/dialog/add_peers_to_ab_dialog.h"
#include "common/widgets/dialog/edit_ab_tag_dialog.h"
#include "common/widgets/my_group/my_group.h"
#include "common/widgets/peer_icons.h"
#include "common/widgets/peer_tab_switch_bar.h"
#include "common/widgets/peers_view.h"
#include "common/widgets/peers_view_controls.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "models/ab_model.h"
#include "models/group_model.h"
#include "models/model.h"
#include "models/peer_tab_model.h"
#include "models/platform_model.h"
#include "models/user_model.h"

using models::PeerTabIndex;

namespace {

using models::tabModel;
using models::core;
QString translated(engine::Engine& window, const std::string& key) {
  return QString::fromStdString(common::translate(window, key));
}

// The tool button at this place of the header, made once.
QToolButton* action(engine::ViewBuilder& ui, const char* key, QWidget* owner, const QPixmap& icon,
                    const QString& tooltip, std::function<void()> onTap) {
  // The builder lambda does not run again for a button that already exists, so onTap keeps the
  // captures of the first build. Handlers therefore have to read the current tab and selection
  // when pressed, not capture them.
  return ui.make(key, [&] {
    auto* button = peer_tab_page::hoverAction(owner, icon, tooltip, std::move(onTap));
    button->setObjectName(key);
    return button;
  });
}

// The selected peers' tags become exactly these; the dialog may outlive the page, so this needs only the window.
QCoro::Task<> retagSelected(engine::Engine& window, std::vector<std::string> tags) {
  // The ids are gathered before the wait, so a selection that changes while the tags are being
  // stored does not alter which peers are retagged.
  auto alive = engine::guard(window);
  std::vector<std::string> ids;
  for (const models::Peer& peer : tabModel(window).selectedPeers()) ids.push_back(peer.id.toStdString());
  co_await alive(models::globalFFI(window).abModel->changeTagForPeers(std::move(ids), std::move(tags)));
  tabModel(window).setMultiSelectionMode(false);
  common::showToast(window, common::translate(window, "Successful"));
}

}  // namespace

PeerTabPage::PeerTabPage(engine::Engine& window, QWidget* parent) : QWidget(parent), window_(window) {
  models::FFI& ffi = models::globalFFI(window);
  // The position is the tab number: 0 recent, 1 favourites, 2 discovered, 3 address book, 4 group.
  // The second member loads the tab's data and is null where there is nothing to pull. Its
  // argument counts by presence, not by value: nullopt, from the refresh button, forces the pull,
  // while false, from selecting the tab, asks for an ordinary one. The loaders hold ffi by
  // reference, so it has to outlive the page.
  entries_ = {
      {[this] { return new RecentPeersView(window_); }, nullptr},
      {[this] { return new FavoritePeersView(window_); }, nullptr},
      {[this] { return new DiscoveredPeersView(window_); }, nullptr},
      {[this] { return new AddressBook(window_); },
       [&ffi](std::optional<bool> hint) { return hint ? ffi.abModel->pullAb(std::nullopt) : ffi.abModel->pullAb(models::ForcePullAb::listAndCurrent); }},
      {[this] { return new MyGroup(window_); },
       [&ffi](std::optional<bool> hint) { return ffi.groupModel->pull(!hint.has_value()); }},
  };
  visibilityLocked_ = common::isOptionFixed(window, "peer-tab-visible");
  address_book::hideAbTagsPanel(window).set(core(window).mainGetLocalOption("hideAbTagsPanel") == "Y");
  // An unset or non-numeric option leaves the card type as it was. Any number other than 0 and 1
  // means list, so "2" and "7" give the same result.
  if (const std::string look = core(window).getLocalUiOption("peer-card-ui-type"); !look.empty()) {
    bool number = false;
    const int index = QString::fromStdString(look).toInt(&number);
    if (number) {
      peer_card::peerCardUiType(window).set(index == 0 ? PeerUiType::grid : index == 1 ? PeerUiType::tile : PeerUiType::list);
    }
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header_ = new engine::ReactiveView([this](engine::ViewBuilder& ui) { buildHeader(ui); }, this);
  header_->setObjectName("peerTabHeader");
  header_->setFixedHeight(32);
  layout->addWidget(header_);
  contentArea_ = new QWidget(this);
  auto* contentLayout = new QVBoxLayout(contentArea_);
  contentLayout->setContentsMargins(0, 4, 0, 0);
  layout->addWidget(contentArea_, 1);
  // The listener covers later changes only, so the direct call below fills the page for the first
  // time. Both need contentArea_ and its layout to exist already.
  model_ = tabModel(window).listen([this] { showCurrentTab(); });
  showCurrentTab();
}

PeerTabPage::~PeerTabPage() = default;

// Brings the content area in line with the model. -2 stands for having no tab to show and must not
// reach entries_ as an index.
void PeerTabPage::showCurrentTab() {
  models::PeerTabModel& model = tabModel(window_);
  const std::vector<int> shown = model.visibleEnabledOrderedIndexs();
  int tab = model.currentTab();
  if (shown.empty()) {
    tab = -2;
  } else if (std::find(shown.begin(), shown.end(), tab) == shown.end()) {
    qWarning() << "should not happen! currentTab not in visibleIndexs";
    tab = 0;
    // With tabs 1 and 3 shown and 2 current, view 0 stands in until the posted call makes 1
    // current. The change is posted because this method can itself be running inside a
    // notification from the model.
    engine::post(this, [this, first = shown.front()] { tabModel(window_).setCurrentTab(first); });
  }
  // The listener also fires for changes that leave the tab alone. Without this return, each of
  // them would throw away the view and build a new one. The content_ test lets the first call
  // through.
  if (tab == shownTab_ && content_) return;
  shownTab_ = tab;
  // Deleting a widget also takes it out of its layout. A view is not kept when its tab is left, so
  // coming back builds a fresh one.
  delete content_;
  if (tab == -2) {
    content_ = new QWidget(contentArea_);
    content_->setObjectName("emptyTabs");
    // With no tab shown, the empty area still answers to the visibility menu, so a tab can be
    // turned back on from here.
    listenForVisibilityMenu(content_, [this](QPoint at) { showVisibilityMenu(at); });
  } else {
    content_ = entries_[tab].view();
    content_->setParent(contentArea_);
  }
  contentArea_->layout()->addWidget(content_);
  // setParent hides a widget, so it has to be shown explicitly.
  content_->show();
}

// Runs again whenever state it depends on changes. Code inside a make lambda runs once per widget,
// and code outside it runs on each rebuild, so anything that must stay current belongs outside.
void PeerTabPage::buildHeader(engine::ViewBuilder& ui) {
  models::PeerTabModel& model = tabModel(window_);
  if (model.multiSelection()) return buildSelectionBar(ui);
  ui.row("tabs", [&] {
    const bool indexFixed = common::isOptionFixed(window_, "peer-tab-index");
    auto bar = ui.make("switch", [&] {
      PeerTabSwitchBar::Handlers handlers;
      // When the option is fixed, the bar gets no tap handler and a press cannot change the tab.
      // Reordering and the visibility menu stay available.
      if (!indexFixed) handlers.tap = [this](int tab) { engine::spawn(tapTab(tab)); };
      handlers.reorder = [this](int from, int to) { tabModel(window_).reorder(from, to); };
      handlers.rightClick = [this](QPoint at) { showVisibilityMenu(at); };
      auto* made = new PeerTabSwitchBar(window_, std::move(handlers));
      made->setObjectName("switchBar");
      return made;
    });
    // Outside the make lambda, so the existing bar follows each change of tabs or current tab.
    bar->setTabs(model.visibleEnabledOrderedIndexs(), model.currentTab());
    ui.stretch();
    ui.make("search", [&] { return new PeerSearchBar(window_); });
    const int current = model.currentTab();
    // At most one of the two passes gets beyond the test. Each tab has its own key, so the address
    // book and the group get separate buttons.
    for (int tab : {3, 4}) {
      if (current != tab) continue;
      auto refresh = ui.make(tab == 3 ? "refreshAb" : "refreshGroup", [&] {
        auto* refresh = new common::AnimatedRotationWidget(
            QIcon(peer_icons::icon("refresh", 18, palette().text().color()).transformed(QTransform().rotate(180))),
            translated(window_, "Refresh"), [this] {
              // The tab is read at the time of the press. Both the range and the loader are
              // checked, since the current tab may have no entry and an entry may have no loader.
              const int now = tabModel(window_).currentTab();
              if (now >= 0 && now < static_cast<int>(entries_.size()) && entries_[now].load) {
                engine::spawn(entries_[now].load(std::nullopt));
              }
            });
        refresh->setObjectName("refresh");
        return refresh;
      });
      // Spins while the tab's pull runs; the header rebuilds when the flag changes.
      models::FFI& ffi = models::globalFFI(window_);
      refresh->setSpinning(tab == 3 ? ffi.abModel->currentAbLoading().get() : ffi.groupModel->loading.get());
    }
    if (!model.cachedPeers().empty()) {
      action(ui, "selectButton", this, peer_icons::icon("asset:checkbox-outline.svg", 18, palette().text().color()),
             translated(window_, "Select"), [this] { tabModel(window_).setMultiSelectionMode(true); });
    }
    ui.make("viewDropdown", [&] { return new PeerViewDropdown(window_); });
    if (current != 0) ui.make("sortDropdown", [&] { return new PeerSortDropdown(window_); });
    if (current == 3) {
      const bool hidden = address_book::hideAbTagsPanel(window_).get();
      auto toggle = action(ui, "toggleTags", this, peer_icons::icon("tag", 18, palette().text().color()),
                           translated(window_, "Toggle Tags"), [this] { engine::spawn(toggleTagsPanel()); });
      toggle->setCheckable(true);
      // A checkable button flips itself when pressed, so each rebuild sets it from the flag again.
      // Checked means the tags are visible.
      toggle->setChecked(!hidden);
    }
  });
}

void PeerTabPage::buildSelectionBar(engine::ViewBuilder& ui) {
  models::PeerTabModel& model = tabModel(window_);
  const int current = model.currentTab();
  const size_t selected = model.selectedPeers().size();
  ui.row("selection", [&] {
    // With nothing selected, only the count, Select All and Close can appear.
    if (selected > 0) {
      // deleteSelected has no branch for tab 4, so the button is withheld there.
      if (current != 4) {
        action(ui, "deleteSelected", this, peer_icons::icon("delete", 18, Qt::red), translated(window_, "Delete"), [this] {
          dialog::deleteConfirmDialog(window_, [this] { return deleteSelected(); }, common::translate(window_, "Delete"));
        });
      }
      if (current == 0) {
        action(ui, "addToFavorites", this, peer_icons::icon("star", 18, palette().text().color()),
               translated(window_, "Add to Favorites"), [this] { engine::spawn(addSelectedToFavorites()); });
      }
      models::FFI& ffi = models::globalFFI(window_);
      if (ffi.userModel->isLogin()) {
        std::vector<std::string> books = ffi.abModel->addressBooksCanWrite();
        // Peers already in the open book are not offered that same book. If A and B are writable
        // and A is open, only B remains; if A is the only writable one, the list is empty and the
        // button is left out.
        if (current == 3) std::erase(books, ffi.abModel->currentAbName.get());
        if (!books.empty()) {
          action(ui, "addToAb", this, icon_font::glyph("AddressBook", 0xE602, 18, palette().text().color()),
                 translated(window_, "Add to address book"), [this] {
                   // The dialog gets its own copies because selection mode ends right after it is
                   // started, without waiting for its answer.
                   std::vector<models::Peer> copies;
                   for (const models::Peer& peer : tabModel(window_).selectedPeers()) copies.push_back(models::Peer::copy(peer));
                   engine::spawn(dialog::addPeersToAbDialog(window_, std::move(copies)));
                   tabModel(window_).setMultiSelectionMode(false);
                 });
        }
        if (current == 3 && !ffi.abModel->currentAbTags().empty()) {
          action(ui, "editTags", this, peer_icons::icon("tag", 18, palette().text().color()), translated(window_, "Edit Tag"),
                 [this] {
                   engine::Engine* w = &window_;
                   dialog::editAbTagDialog(window_, {}, [w](std::vector<std::string> tags) { return retagSelected(*w, std::move(tags)); });
                 });
        }
      }
    }
    ui.stretch();
    ui.add<QLabel>("count")->setText(QString::number(selected) + " " + translated(window_, "Selected"));
    // Goes away once everything is selected: shown for 3 of 5 peers, gone for 5 of 5.
    if (selected < model.cachedPeers().size()) {
      action(ui, "selectAll", this, peer_icons::icon("select_all", 18, palette().text().color()),
             translated(window_, "Select All"), [this] { tabModel(window_).selectAll(); });
    }
    action(ui, "closeSelection", this, peer_icons::icon("close", 18, palette().text().color()),
           translated(window_, "Close"), [this] { tabModel(window_).setMultiSelectionMode(false); });
  });
}

QCoro::Task<> PeerTabPage::toggleTagsPanel() {
  // A press while the last one's store runs would store the same choice again and undo its flip.
  if (tagsToggleRunning_) co_return;
  // The page is guarded along with the window because tagsToggleRunning_, a member, is written
  // after the wait.
  auto alive = engine::guard(this, window_);
  engine::Engine& window = window_;
  tagsToggleRunning_ = true;
  const bool hidden = address_book::hideAbTagsPanel(window).get();
  // Stores the opposite of the current state: a hidden panel stores the default "no" value, a
  // visible one stores "Y", the value the constructor tests for. The shared flag flips only after
  // the store finishes, so the panel does not change ahead of it.
  co_await alive(core(window).mainSetLocalOption("hideAbTagsPanel", hidden ? common::defaultOptionNo(window) : "Y"));
  address_book::hideAbTagsPanel(window).set(!hidden);
  tagsToggleRunning_ = false;
}

QCoro::Task<> PeerTabPage::handleTabSelection(int tab) {
  if (tab < 0 || tab >= static_cast<int>(entries_.size())) co_return;
  models::PeerTabModel& model = tabModel(window_);
  // Clears the old tab's peers before switching, so Select and Select All do not work on peers of
  // a tab that is no longer shown. Pressing the current tab again keeps its peers but still starts
  // its load.
  if (tab != model.currentTab()) model.setCurrentTabCachedPeers({});
  model.setCurrentTab(tab);
  // Started without waiting, so tapTab can store the choice while the pull is still running.
  if (entries_[tab].load) engine::spawn(entries_[tab].load(false));
}

// Switches first and stores afterwards, so the page reacts without waiting for the option to be
// written. After the first wait only the local window is used and no member, because the guard
// covers the window and not the page.
QCoro::Task<> PeerTabPage::tapTab(int tab) {
  auto alive = engine::guard(window_);
  engine::Engine& window = window_;
  co_await alive(handleTabSelection(tab));
  co_await alive(core(window).setLocalUiOption("peer-tab-index", std::to_string(tab)));
}

void PeerTabPage::showVisibilityMenu(QPoint globalPosition) {
  models::PeerTabModel& model = tabModel(window_);
  popup_menu::MenuEntries entries;
  for (int tab : model.tabSequence()) {
    // The lists are indexed by tab number, while the loop follows the user's order. A tab that is
    // not enabled gets no entry, since showing it is not the user's choice.
    if (!model.enabledTabs()[tab]) continue;
    // Toggling a tab leaves the menu open.
    auto shown = std::make_shared<engine::Observable<bool>>(model.isVisibleEnabled()[tab]);
    auto entry = std::make_shared<popup_menu::MenuEntrySwitchSync>(
        popup_menu::SwitchType::scheckbox, common::translate(window_, models::peerTabName(tab)), shown,
        [this, tab](bool on) -> QCoro::Task<> {
          tabModel(window_).setTabVisible(tab, on);
          co_return;
        });
    // A fixed option leaves the entries readable but not switchable.
    if (visibilityLocked_) entry->enabled = std::make_shared<engine::Observable<bool>>(false);
    entries.push_back(entry);
  }
  peer_tab_page::openEntriesMenu(window_, entries, globalPosition);
}

// The tab and a copy of the selection are taken before the first wait, so switching tabs or
// selecting other peers meanwhile changes neither what is deleted nor where. As in tapTab, no
// member is used after a wait.
QCoro::Task<> PeerTabPage::deleteSelected() {
  auto alive = engine::guard(window_);
  engine::Engine& window = window_;
  models::PeerTabModel& model = tabModel(window);
  const int current = model.currentTab();
  const std::vector<models::Peer> selected = model.selectedPeers();
  bridge::KestrioImpl& kestrio = core(window);
  if (current == 0) {
    for (const models::Peer& peer : selected) co_await alive(kestrio.mainRemovePeer(peer.id.toStdString()));
    // The removal does not update the shown list by itself here, so a reload is started and left
    // to run. The favourites and discovered branches do the same.
    engine::spawn(kestrio.mainLoadRecentPeers());
  } else if (current == 1) {
    // Favourites are stored as one whole list, so it is read, reduced and written back. With a, b,
    // c stored and b, x selected, a, c is written; x is not found and is skipped.
    std::vector<std::string> favorites = co_await alive(kestrio.mainGetFav());
    for (const models::Peer& peer : selected) {
      auto it = std::find(favorites.begin(), favorites.end(), peer.id.toStdString());
      if (it != favorites.end()) favorites.erase(it);
    }
    co_await alive(kestrio.mainStoreFav(favorites));
    engine::spawn(kestrio.mainLoadFavPeers());
  } else if (current == 2) {
    for (const models::Peer& peer : selected) co_await alive(kestrio.mainRemoveDiscovered(peer.id.toStdString()));
    engine::spawn(kestrio.mainLoadLanPeers());
  } else if (current == 3) {
    std::vector<std::string> ids;
    for (const models::Peer& peer : selected) ids.push_back(peer.id.toStdString());
    co_await alive(models::globalFFI(window).abModel->deletePeers(std::move(ids)));
  }
  tabModel(window).setMultiSelectionMode(false);
  if (current != 3) common::showToast(window, common::translate(window, "Successful"));
}

// Adds to the stored list without creating duplicates: a, b stored and b, c selected gives a, b,
// c, with the old order kept and new ids at the end. The selection is read once the stored list
// has arrived, and selection mode must not end before that.
QCoro::Task<> PeerTabPage::addSelectedToFavorites() {
  auto alive = engine::guard(window_);
  engine::Engine& window = window_;
  bridge::KestrioImpl& kestrio = core(window);
  std::vector<std::string> favorites = co_await alive(kestrio.mainGetFav());
  for (const models::Peer& peer : tabModel(window).selectedPeers()) {
    const std::string id = peer.id.toStdString();
    if (std::find(favorites.begin(), favorites.end(), id) == favorites.end()) favorites.push_back(id);
  }
  co_await alive(kestrio.mainStoreFav(favorites));
  tabModel(window).setMultiSelectionMode(false);
  common::showToast(window, common::translate(window, "Successful"));
}
