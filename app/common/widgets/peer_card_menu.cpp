/*
 * Builds the context menu of a peer card and carries out what its entries do. buildMenuItems first
 * lets addHead add the session entries, then appends what fits the card's tab, asking the core and
 * the address book as it goes. The small entry makers wrap an action in a closure over copies,
 * since it runs after the building has ended. Most actions are coroutines that change the core or
 * the address book, then show a toast or reload a list where the tab calls for it. The order of
 * the appended entries is the order of the menu.
 */
#include "common/widgets/peer_card_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

#include "common/common.h"
#include "common/connect.h"
#include "common/formatter/id_formatter.h"
#include "models/global_ffi.h"
#include "common/toast.h"
#include "common/widgets/delete_confirm_dialog.h"
#include "common/widgets/dialog/ab_peer_dialogs.h"
#include "common/widgets/dialog/add_peers_to_ab_dialog.h"
#include "common/widgets/dialog/edit_ab_tag_dialog.h"
#include "common/widgets/dialog/exist_in_dialog.h"
#include "common/widgets/dialog/rename_dialog.h"
#include "common/widgets/peer_card.h"
#include "common/widgets/peer_icons.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/ab_model.h"
#include "models/model.h"
#include "models/peer_tab_model.h"
#include "models/platform_model.h"
#include "models/user_model.h"

using models::Peer;
using models::PeerTabIndex;
using popup_menu::MenuEntries;

namespace peer_card_menu {

namespace {

const QMargins kMenuPadding(12, 0, 3, 0);

using models::core;
using models::abModel;
std::string tr(engine::Engine& window, const std::string& key) { return common::translate(window, key); }
bool loggedIn(engine::Engine& window) { return models::globalFFI(window).userModel->isLogin(); }

// A button entry: the text in the menu's style (or in colour), with an icon after it; choosing it closes
// the menu, then runs the action.
std::shared_ptr<popup_menu::MenuEntryBase> button(const std::string& text, std::function<void()> action,
                                                  const QString& icon = {}, std::optional<QColor> colour = {}) {
  auto entry = std::make_shared<popup_menu::MenuEntryButton>(
      [text = QString::fromStdString(text), icon, colour](const popup_menu::TextStyle& style) {
        auto row = new QWidget;
        auto layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto label = new QLabel(text);
        // With Qt's default a text that looks like markup would be rendered as rich text; here it
        // shows as written.
        label->setTextFormat(Qt::PlainText);
        // The style is copied so that a colour of its own, such as the red of Delete, touches this
        // entry alone; the icon below takes the same colour.
        popup_menu::TextStyle shown = style;
        if (colour) shown.color = *colour;
        label->setStyleSheet(shown.css());
        layout->addWidget(label);
        if (!icon.isEmpty()) {
          auto mark = new QLabel;
          mark->setPixmap(peer_icons::icon(icon, 16, shown.color));
          layout->addWidget(mark);
        }
        return row;
      },
      std::move(action), kMenuPadding);
  entry->dismissOnClicked = true;
  return entry;
}

std::shared_ptr<popup_menu::MenuEntryBase> divider() { return std::make_shared<popup_menu::MenuEntryDivider>(); }

// One way to start a session: the label is a translation key, the kind is passed on to
// connectInPeerTab, and runAsAdmin adds a step before that.
struct SessionEntry {
  const char* label;
  peer_card::SessionKind kind;
  bool runAsAdmin = false;
};

std::shared_ptr<popup_menu::MenuEntryBase> sessionEntry(engine::Engine& window, QPointer<QWidget> card, const Peer& peer,
                                                        PeerTabIndex tab, const SessionEntry& session) {
  std::string label = tr(window, session.label);
  if (session.kind.isTerminal) label += " (beta)";
  // The key is compared, not the translated text, so this holds in every language. A card with an
  // alias shows that as its title, so the entry adds the ID: alias "office" and ID "123" give
  // "Connect 123".
  if (std::string(session.label) == "Connect" && !peer.alias.isEmpty()) label += " " + peer.id.toStdString();
  engine::Engine* w = &window;
  // The card may be deleted while the menu is open; the QPointer then yields null instead of a
  // dangling pointer. The peer is a copy, so the session uses the data the menu was built with.
  return button(label, [w, card, peer, tab, session] {
    // This has to come before the session is spawned, so that the setting is in place when the
    // terminal starts.
    if (session.runAsAdmin) common::setEnvTerminalAdmin(*w);
    engine::spawn(peer_card::connectInPeerTab(*w, card.data(), peer, tab, session.kind));
  });
}

std::shared_ptr<popup_menu::MenuEntryBase> forceAlwaysRelayEntry(engine::Engine& window, const std::string& id) {
  engine::Engine* w = &window;
  const std::string key = "force-always-relay";
  // The switch holds no state of its own here: the getter reads the peer's option from the core
  // and the setter writes it back. Both convert through the same key, so the stored text and the
  // bool stay in step.
  auto getter = [w, id, key]() -> QCoro::Task<bool> {
    const std::string value = co_await core(*w).mainGetPeerOption(id, key);
    co_return common::option2bool(*w, key, value);
  };
  auto setter = [w, id, key](bool on) -> QCoro::Task<> {
    auto alive = engine::guard(*w);
    co_await alive(core(*w).mainSetPeerOption(id, key, common::bool2option(*w, key, on)));
    common::showToast(*w, tr(*w, "Successful"));
  };
  auto entry = popup_menu::MenuEntrySwitch::make(popup_menu::SwitchType::scheckbox, tr(window, "Always connect via relay"),
                                                 getter, setter, kMenuPadding);
  entry->dismissOnClicked = true;
  return entry;
}

// The name the rename dialog starts from: the book's alias on an address-book card, else the core's.
QCoro::Task<std::string> currentAlias(engine::Engine& window, std::string id, PeerTabIndex tab) {
  if (tab == PeerTabIndex::ab) {
    const Peer* found = abModel(window).find(id);
    // A peer that is no longer in the book yields an empty name. The alias is copied out at once,
    // so the pointer into the book is not kept.
    co_return found ? found->alias.toStdString() : std::string();
  }
  co_return co_await core(window).mainGetPeerOption(id, "alias");
}

QCoro::Task<> storeAlias(engine::Engine& window, std::string id, std::string alias, PeerTabIndex tab) {
  auto alive = engine::guard(window);
  // On an address-book card the book is changed first and the core's alias follows, and the toast
  // and reloads below are skipped.
  if (tab == PeerTabIndex::ab) {
    co_await alive(abModel(window).changeAlias(id, alias));
    co_await alive(core(window).mainSetPeerAlias(id, alias));
    co_return;
  }
  co_await alive(core(window).mainSetPeerAlias(id, alias));
  common::showToast(window, tr(window, "Successful"));
  // The stored list does not refresh itself on these two tabs, so it is loaded again without
  // waiting for it. Rename is otherwise offered only on address-book cards, which returned above.
  if (tab == PeerTabIndex::recent) engine::spawn(core(window).mainLoadRecentPeers());
  if (tab == PeerTabIndex::fav) engine::spawn(core(window).mainLoadFavPeers());
}

QCoro::Task<> rename(engine::Engine& window, std::string id, PeerTabIndex tab) {
  auto alive = engine::guard(window);
  // The old name is fetched before the dialog opens, as it is both the starting text and the
  // measure of a change: confirming it untouched stores nothing.
  const std::string old = co_await alive(currentAlias(window, id, tab));
  engine::Engine* w = &window;
  dialog::renameDialog(window, old, [w, id, old, tab](const std::string& name) {
    if (name != old) engine::spawn(storeAlias(*w, id, name, tab));
  });
}

std::shared_ptr<popup_menu::MenuEntryBase> renameEntry(engine::Engine& window, const std::string& id, PeerTabIndex tab) {
  engine::Engine* w = &window;
  return button(tr(window, "Rename"), [w, id, tab] { engine::spawn(rename(*w, id, tab)); });
}

// Clears the password in two places: the hash in the personal address book and the one the core
// keeps. The core's is dropped whatever the book answered. The message follows the book alone:
// success when it was cleared, failure only on an address-book card, and nothing on a recent or
// favourite card whose peer had no entry to clear.
QCoro::Task<> forgetPassword(engine::Engine& window, std::string id, PeerTabIndex tab) {
  auto alive = engine::guard(window);
  const bool cleared = co_await alive(abModel(window).changePersonalHashPassword(id, ""));
  co_await alive(core(window).mainForgetPassword(id));
  if (cleared) {
    common::showToast(window, tr(window, "Successful"));
  } else if (tab == PeerTabIndex::ab) {
    common::showErrorToast(window, tr(window, "Failed"));
  }
}

QCoro::Task<> addFavorite(engine::Engine& window, std::string id) {
  auto alive = engine::guard(window);
  std::vector<std::string> favorites = co_await alive(core(window).mainGetFav());
  // The core stores the favourites as one whole list, so it is read, extended and written back. An
  // ID already in it is not added twice, and the toast appears either way.
  if (std::find(favorites.begin(), favorites.end(), id) == favorites.end()) {
    favorites.push_back(id);
    co_await alive(core(window).mainStoreFav(favorites));
  }
  common::showToast(window, tr(window, "Successful"));
}

QCoro::Task<> removeFavorite(engine::Engine& window, std::string id, bool reloadFavorites) {
  auto alive = engine::guard(window);
  std::vector<std::string> favorites = co_await alive(core(window).mainGetFav());
  // std::remove moves the other IDs to the front and returns the new end; if that equals the old
  // end nothing matched, and the list is neither stored nor reloaded. From "a, b, c" without "b",
  // "a, c" is stored.
  auto kept = std::remove(favorites.begin(), favorites.end(), id);
  if (kept != favorites.end()) {
    favorites.erase(kept, favorites.end());
    co_await alive(core(window).mainStoreFav(favorites));
    if (reloadFavorites) co_await alive(core(window).mainLoadFavPeers());
  }
  common::showToast(window, tr(window, "Successful"));
}

// The filled star goes with removing and the outlined one with adding. reloadFavorites matters
// only for removal, where the card may belong to the list that has just shrunk.
std::shared_ptr<popup_menu::MenuEntryBase> favoriteEntry(engine::Engine& window, const std::string& id, bool isFavorite,
                                                         bool reloadFavorites) {
  engine::Engine* w = &window;
  if (isFavorite) {
    return button(tr(window, "Remove from Favorites"),
                  [w, id, reloadFavorites] { engine::spawn(removeFavorite(*w, id, reloadFavorites)); }, "star");
  }
  return button(tr(window, "Add to Favorites"), [w, id] { engine::spawn(addFavorite(*w, id)); }, "star_border");
}

// What deletion means depends on the tab: the core's record of a recent peer, the mark alone of a
// favourite, the discovery entry, or the entry in the current address book. The core's changes are
// awaited before the list is loaded again, so the reload sees them; the reload itself is not
// waited for.
QCoro::Task<> removePeer(engine::Engine& window, std::string id, PeerTabIndex tab) {
  auto alive = engine::guard(window);
  bridge::KestrioImpl& kestrio = core(window);
  switch (tab) {
    case PeerTabIndex::recent:
      co_await alive(kestrio.mainRemovePeer(id));
      engine::spawn(kestrio.mainLoadRecentPeers());
      break;
    case PeerTabIndex::fav: {
      std::vector<std::string> favorites = co_await alive(kestrio.mainGetFav());
      auto kept = std::remove(favorites.begin(), favorites.end(), id);
      if (kept != favorites.end()) {
        favorites.erase(kept, favorites.end());
        co_await alive(kestrio.mainStoreFav(favorites));
        engine::spawn(kestrio.mainLoadFavPeers());
      }
      break;
    }
    case PeerTabIndex::lan:
      co_await alive(kestrio.mainRemoveDiscovered(id));
      engine::spawn(kestrio.mainLoadLanPeers());
      break;
    case PeerTabIndex::ab:
      co_await alive(abModel(window).deletePeers({id}));
      break;
    // Nothing is removed for a group peer, and buildMenuItems offers no Delete entry there.
    case PeerTabIndex::group:
      break;
  }
  if (tab != PeerTabIndex::ab) common::showToast(window, tr(window, "Successful"));
}

std::shared_ptr<popup_menu::MenuEntryBase> deleteEntry(engine::Engine& window, const Peer& peer, PeerTabIndex tab) {
  engine::Engine* w = &window;
  // Named as on the card's title, so an alias "office" asks: Delete "office"?
  const QString shown = peer.alias.isEmpty() ? id_formatter::formatID(peer.id) : peer.alias;
  const std::string title = tr(window, "Delete") + " \"" + shown.toStdString() + "\"?";
  const std::string id = peer.id.toStdString();
  return button(
      tr(window, "Delete"),
      [w, title, id, tab] { dialog::deleteConfirmDialog(*w, [w, id, tab] { return removePeer(*w, id, tab); }, title); },
      "delete", QColor(Qt::red));
}

std::shared_ptr<popup_menu::MenuEntryBase> addToAbEntry(engine::Engine& window, const Peer& peer) {
  engine::Engine* w = &window;
  return button(tr(window, "Add to address book"),
                [w, peer] { engine::spawn(dialog::addPeersToAbDialog(*w, {Peer::copy(peer)})); });
}

// The session entries every kind starts with; the recent and discovered cards read the favourites
// between the Windows terminal and TCP tunneling, and get them back.
QCoro::Task<std::vector<std::string>> addHead(MenuEntries& entries, engine::Engine& window, QPointer<QWidget> card,
                                              const Peer& peer, PeerTabIndex tab) {
  // The entries and the peer are references used again after the wait below, so the caller must
  // keep both alive until this finishes. buildMenuItems does so by awaiting it with its own
  // objects.
  auto alive = engine::guard(window);
  for (const SessionEntry& session : {SessionEntry{"Connect", {}}, SessionEntry{"Transfer file", {.isFileTransfer = true}},
                                      SessionEntry{"View camera", {.isViewCamera = true}},
                                      SessionEntry{"Terminal", {.isTerminal = true}}}) {
    entries.push_back(sessionEntry(window, card, peer, tab, session));
  }
  if (peer.platform == "Windows") {
    // The same terminal kind as above; only the last value, runAsAdmin, sets it apart.
    entries.push_back(sessionEntry(window, card, peer, tab, {"Terminal (Run as administrator)", {.isTerminal = true}, true}));
  }
  std::vector<std::string> favorites;
  // On the other tabs the returned list is empty, which means "not read" and not "no favourites".
  if (tab == PeerTabIndex::recent || tab == PeerTabIndex::lan) favorites = co_await alive(core(window).mainGetFav());
  if (peer.platform != "Android") {
    entries.push_back(sessionEntry(window, card, peer, tab, {"TCP tunneling", {.isTcpTunneling = true}}));
  }
  entries.push_back(forceAlwaysRelayEntry(window, peer.id.toStdString()));
  co_return favorites;
}

}  // namespace

QCoro::Task<MenuEntries> buildMenuItems(engine::Engine& window, QPointer<QWidget> card, Peer peer, PeerTabIndex tab) {
  auto alive = engine::guard(window);
  MenuEntries entries;
  const std::vector<std::string> favorites = co_await alive(addHead(entries, window, card, peer, tab));
  const std::string id = peer.id.toStdString();
  // Only meaningful on recent and discovered cards. On the favourites tab the list was not read,
  // so this is false there and the tab itself has to answer.
  const bool isFavorite = std::find(favorites.begin(), favorites.end(), id) != favorites.end();
  // The actions run when an entry is chosen, after this coroutine has ended, so they capture
  // copies: the window's pointer, the ID and the tab.
  engine::Engine* w = &window;
  models::AbModel& ab = abModel(window);
  switch (tab) {
    case PeerTabIndex::recent:
    case PeerTabIndex::fav: {
      entries.push_back(divider());
      entries.push_back(renameEntry(window, id, tab));
      // The entry is offered only when the core holds a password for this peer, which has to be
      // asked for while the menu is built.
      const bool hasPassword = co_await alive(core(window).mainPeerHasPassword(id));
      if (hasPassword) {
        entries.push_back(button(tr(window, "Forget Password"), [w, id, tab] { engine::spawn(forgetPassword(*w, id, tab)); }));
      }
      // A card of the favourites tab is a favourite by definition, and only there does removing it
      // call for a reload of the list.
      entries.push_back(favoriteEntry(window, id, tab == PeerTabIndex::fav || isFavorite, tab == PeerTabIndex::fav));
      if (loggedIn(window)) entries.push_back(addToAbEntry(window, peer));
      entries.push_back(divider());
      entries.push_back(deleteEntry(window, peer, tab));
      break;
    }
    case PeerTabIndex::lan:
      entries.push_back(button(tr(window, "WOL"), [w, id] { engine::spawn(core(*w).mainWol(id)); }));
      entries.push_back(favoriteEntry(window, id, isFavorite, false));
      if (loggedIn(window)) entries.push_back(addToAbEntry(window, peer));
      entries.push_back(divider());
      entries.push_back(deleteEntry(window, peer, tab));
      break;
    case PeerTabIndex::ab: {
      const bool personal = ab.current().isPersonal();
      // A book the user cannot write to gets none of the editing entries, and no Delete at the
      // end; the entries between them do not depend on this book being writable.
      if (ab.current().isWritable()) {
        entries.push_back(divider());
        entries.push_back(renameEntry(window, id, tab));
        // Personal and shared books differ here: a personal one keeps a hash that can be
        // forgotten, while a shared one has a password that can be set or changed.
        if (personal && !peer.hash.isEmpty()) {
          entries.push_back(button(tr(window, "Forget Password"), [w, id, tab] { engine::spawn(forgetPassword(*w, id, tab)); }));
        }
        if (!personal) {
          // The name is fixed now, so the dialog changes the book the menu was opened on even if
          // another book becomes current in the meantime.
          const std::string book = ab.currentAbName.get();
          entries.push_back(button(tr(window, peer.password.isEmpty() ? "Set shared password" : "Change Password"),
                                   [w, book, peer] { dialog::setSharedAbPasswordDialog(*w, book, peer); }));
        }
        if (!ab.currentAbTags().empty()) {
          entries.push_back(button(tr(window, "Edit Tag"), [w, id] {
            // The tags are read when the entry is chosen, so the dialog starts from the peer's
            // present tags and not from those at building time.
            std::vector<std::string> tags;
            for (const QString& tag : abModel(*w).getPeerTags(id)) tags.push_back(tag.toStdString());
            auto retag = [w, id](std::vector<std::string> chosen) -> QCoro::Task<> {
              co_await abModel(*w).changeTagForPeers({id}, std::move(chosen));
            };
            dialog::editAbTagDialog(*w, std::move(tags), retag);
          }));
        }
        entries.push_back(button(tr(window, "Edit note"), [w, id] { dialog::editAbPeerNoteDialog(*w, id); }));
      }
      std::vector<std::string> others = ab.addressBooksCanWrite();
      // Adding the peer to the book it is shown from would be pointless, so that book is taken
      // out. With "Mine" and "Team" writable and "Team" current, "Mine" remains and the entry
      // appears; with "Team" alone the list is empty and it does not.
      if (models::globalFFI(window).peerTabModel->currentTab() == static_cast<int>(PeerTabIndex::ab)) {
        std::erase(others, ab.currentAbName.get());
      }
      if (!others.empty()) entries.push_back(addToAbEntry(window, peer));
      std::string books;
      // The separator goes before each name but the first, so two books give "Mine, Team" and none
      // gives an empty string.
      for (const std::string& name : ab.idExistIn(id)) books += (books.empty() ? "" : ", ") + name;
      entries.push_back(button(tr(window, "Exist in"), [w, books] { dialog::existInDialog(*w, books); }));
      if (ab.current().isWritable()) {
        entries.push_back(divider());
        entries.push_back(deleteEntry(window, peer, tab));
      }
      break;
    }
    // A group card has the session entries and, for a logged-in user, the address-book entry; it
    // offers no renaming, favourites or deletion.
    case PeerTabIndex::group:
      if (loggedIn(window)) entries.push_back(addToAbEntry(window, peer));
      break;
  }
  co_return entries;
}

}  // namespace peer_card_menu
