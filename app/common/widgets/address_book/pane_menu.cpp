/*
 * Assembles the address-book pane's menu from the state of the current book and opens it.
 * paneMenuEntries reads whether the book is writable and whether the legacy mode is on, and picks
 * plain and check-box entries accordingly. The check boxes share switchEntry: a getter reads the
 * option through the model, and a setter stores it. Since the choice of entries is made while
 * building, showPaneMenu builds them anew for each opening.
 */
#include "common/widgets/address_book/pane_menu.h"

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/launch_url.h"
#include "common/widgets/address_book/add_id_dialog.h"
#include "common/widgets/address_book/add_tag_dialog.h"
#include "common/widgets/address_book/menu_entry.h"
#include "common/widgets/peers_view_controls.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/ab_model.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace address_book {

namespace {

using models::abModel;
using models::core;

// Wraps a value that is already known in a task, the form in which a switch entry's getter has to
// answer.
QCoro::Task<bool> answer(bool value) { co_return value; }

// Stores the option without waiting for it, then sets the model's flag.
QCoro::Task<> storeSwitch(engine::Engine* window, std::string key, bool on, engine::Observable<bool>* flag) {
  // Off is stored as whatever defaultOptionNo gives for this window, not as a literal of its own.
  engine::spawn(core(*window).mainSetLocalOption(key, on ? "Y" : common::defaultOptionNo(*window)));
  flag->set(on);
  co_return;
}

std::shared_ptr<popup_menu::MenuEntryBase> switchEntry(engine::Engine& window, const std::string& textKey,
                                                       const std::string& optionKey,
                                                       popup_menu::MenuEntrySwitch::Getter getter,
                                                       popup_menu::MenuEntrySwitch::Setter setter) {
  auto entry = popup_menu::MenuEntrySwitch::make(popup_menu::SwitchType::scheckbox, common::translate(window, textKey),
                                                 std::move(getter), std::move(setter));
  entry->dismissOnClicked = true;
  // Set only for a fixed option; otherwise the entry keeps the enabled state it was made with.
  if (common::isOptionFixed(window, optionKey)) entry->enabled = std::make_shared<engine::Observable<bool>>(false);
  return entry;
}

QCoro::Task<> openWebConsole(engine::Engine& window) {
  // The guard is made before the wait and wraps it, because window is used again once the server
  // address has arrived.
  auto alive = engine::guard(window);
  const std::string server = co_await alive(core(window).mainGetApiServer());
  common::launchWebLink(window, server);
}

}  // namespace

std::shared_ptr<popup_menu::MenuEntryBase> filterMenuItem(engine::Engine& window) {
  engine::Engine* w = &window;
  return switchEntry(
      window, "Filter by intersection", "filter-ab-by-intersection",
      [w] { return answer(models::ab_model::filterAbTagByIntersection(*w)); },
      [w](bool on) { return storeSwitch(w, "filter-ab-by-intersection", on, &abModel(*w).filterByIntersectionFlag); });
}

std::shared_ptr<popup_menu::MenuEntryBase> syncMenuItem(engine::Engine& window) {
  engine::Engine* w = &window;
  // Unlike the other two switches, this one leaves both the storing and the flag to the model's
  // setShouldAsync.
  return switchEntry(
      window, "Sync with recent sessions", "sync-ab-with-recent-sessions",
      [w] { return answer(models::ab_model::shouldSyncAb(*w)); }, [w](bool on) { return abModel(*w).setShouldAsync(on); });
}

std::shared_ptr<popup_menu::MenuEntryBase> sortMenuItem(engine::Engine& window) {
  engine::Engine* w = &window;
  return switchEntry(
      window, "Sort tags", "sync-ab-tags", [w] { return answer(models::ab_model::shouldSortTags(*w)); },
      [w](bool on) { return storeSwitch(w, "sync-ab-tags", on, &abModel(*w).sortTagsFlag); });
}

// A writable book outside legacy mode gets Add ID, Add Tag, Unselect all tags, sync, filter, a
// divider and the web console. A read-only book in legacy mode gets just Unselect all tags, sort
// and filter.
popup_menu::MenuEntries paneMenuEntries(engine::Engine& window) {
  models::AbModel& ab = abModel(window);
  const bool writable = ab.current().isWritable();
  const bool legacy = ab.legacyAbMode.get();
  // The actions run after this function has returned, so they capture this pointer by value. The
  // text helper captures by reference and must not be stored in an entry.
  engine::Engine* w = &window;
  auto text = [&](const char* key) { return common::translate(window, key); };
  popup_menu::MenuEntries entries;
  if (writable) {
    entries.push_back(getEntry(text("Add ID"), [w] { addIdToCurrentAb(*w); }));
    entries.push_back(getEntry(text("Add Tag"), [w] { abAddTag(*w); }));
  }
  entries.push_back(getEntry(text("Unselect all tags"), [w] { abModel(*w).unsetSelectedTags(); }));
  if (legacy) entries.push_back(sortMenuItem(window));
  if (writable) entries.push_back(syncMenuItem(window));
  entries.push_back(filterMenuItem(window));
  if (!legacy && writable) {
    entries.push_back(std::make_shared<popup_menu::MenuEntryDivider>());
    entries.push_back(getEntry(text("ab_web_console_tip"), [w] { engine::spawn(openWebConsole(*w)); }));
  }
  return entries;
}

void showPaneMenu(engine::Engine& window, QPoint globalPosition) {
  peer_tab_page::openEntriesMenu(window, paneMenuEntries(window), globalPosition);
}

}  // namespace address_book
