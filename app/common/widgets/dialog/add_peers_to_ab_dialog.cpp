/*
 * Adds peers to an address book. The entry point turns the peers into JSON, then either adds them
 * at once or works out the writable books and shows a dialog with an editable list of them. The
 * dialog's callbacks write into a shared Choice, which submit checks before it calls addTo; addTo
 * does the adding and reports the outcome in a toast. A shared running flag spans the request: it
 * drives the progress bar and keeps OK from starting a second one.
 */
#include "common/widgets/dialog/add_peers_to_ab_dialog.h"

#include <QComboBox>
#include <QCompleter>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/toast.h"
#include "common/widgets/dialog/session_dialog_parts.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/peer_icons.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/ab_model.h"
#include "models/model.h"
#include "models/peer_tab_model.h"

namespace dialog {

namespace {

using models::AbJson;
using Scope = common::DialogScope<bool>;

const QColor kAccent = QColor::fromRgba(0xFF489DFA);

// Adds the peers to the book and tells the user how it went; answers whether it succeeded.
QCoro::Task<bool> addTo(engine::Engine& window, std::vector<AbJson> peers, std::string book) {
  auto alive = engine::guard(window);
  const std::optional<std::string> error = co_await alive(models::globalFFI(window).abModel->addPeersTo(peers, book));
  if (error) {
    common::showErrorToast(window, *error);
    co_return false;
  }
  common::showToast(window, common::translate(window, "Successful"));
  co_return true;
}

// The target as two views that must agree: book is the stored name of the entry last picked,
// fieldText is what the editable field shows, in translated form.
struct Choice {
  std::string book;
  QString fieldText;
};

QCoro::Task<> submit(Scope scope, std::shared_ptr<Choice> choice, std::shared_ptr<engine::Observable<bool>> running,
                     std::vector<AbJson> peers) {
  engine::Engine& window = scope.window();
  auto alive = engine::guard(window);
  const std::string expected = models::globalFFI(window).abModel->translatedName(choice->book);
  // Typing changes fieldText but not book. With "Team" picked and "Tea" left in the field, the two
  // differ, so nothing is sent and the dialog stays open for a correction.
  if (choice->fieldText.toStdString() != expected) {
    common::showErrorToast(window, "illegal address book name: " + choice->fieldText.toStdString());
    co_return;
  }
  running->set(true);
  const bool added = co_await alive(addTo(window, std::move(peers), choice->book));
  if (added) scope.close(true);
  // Reset after a failure too, so that OK works again for another try.
  running->set(false);
}

}  // namespace

QCoro::Task<> addPeersToAbDialog(engine::Engine& window, std::vector<models::Peer> peers) {
  auto alive = engine::guard(window);
  models::FFI& ffi = models::globalFFI(window);
  models::AbModel& ab = *ffi.abModel;
  std::vector<AbJson> objects;
  for (const models::Peer& peer : peers) {
    AbJson object = peer.toJson();
    object.erase("password");
    object.erase("hash");
    objects.push_back(std::move(object));
  }
  // With the personal book alone there is nothing to choose, so no dialog opens.
  if (ab.abByName.size() == 1 && ab.current().isPersonal()) {
    co_await alive(addTo(window, std::move(objects), ab.currentAbName.get()));
    co_return;
  }
  std::vector<std::string> candidates = ab.addressBooksCanWrite();
  auto choice = std::make_shared<Choice>(Choice{ab.currentAbName.get(), {}});
  // On the address book tab the current book is where the user already is, so it is no target.
  // With books A and B and A current, only B stays.
  if (ffi.peerTabModel->currentTab() == static_cast<int>(models::PeerTabIndex::ab)) std::erase(candidates, choice->book);
  // Must come before front() below, which needs at least one candidate.
  if (candidates.empty()) {
    qDebug() << "no address book to add peers to, should not happen";
    co_return;
  }
  if (std::find(candidates.begin(), candidates.end(), choice->book) == candidates.end()) choice->book = candidates.front();
  choice->fieldText = QString::fromStdString(ab.translatedName(choice->book));
  auto running = std::make_shared<engine::Observable<bool>>(false);
  common::OverlayDialogManager::Builder<bool> builder = [candidates, choice, running, objects](const Scope& scope) {
    engine::Engine& w = scope.window();
    models::AbModel& model = *models::globalFFI(w).abModel;
    auto cancel = [scope] { scope.close(); };
    auto ok = [scope, choice, running, objects] {
      // submit gets its own copy of the objects and moves from that, so a second try still has the
      // full list.
      if (!running->get()) engine::spawn(submit(scope, choice, running, objects));
    };
    return common::customAlertDialog(
        scope.ui(),
        {.title =
             [&](engine::ViewBuilder& ui) {
               ui.row("title", [&] {
                 ui.stretch();
                 ui.add<QLabel>("glyph")->setPixmap(icon_font::glyph("AddressBook", 0xE602, 22, kAccent));
                 titleText(ui, scope.qtr("Add to address book"));
                 ui.stretch();
               });
             },
         .content =
             [&](engine::ViewBuilder& ui) {
               ui.make("book", [&] {
                 auto field = new QComboBox;
                 field->setEditable(true);
                 // Typed text serves as a search and must not become an entry, since it would
                 // carry no book name as data.
                 field->setInsertPolicy(QComboBox::NoInsert);
                 for (const std::string& name : candidates) {
                   // The label is translated, the item data keeps the stored name; findData and
                   // itemData below work on the latter.
                   field->addItem(QString::fromStdString(model.translatedName(name)), QString::fromStdString(name));
                 }
                 field->completer()->setFilterMode(Qt::MatchContains);
                 field->completer()->setCaseSensitivity(Qt::CaseInsensitive);
                 field->completer()->setCompletionMode(QCompleter::PopupCompletion);
                 field->setCurrentIndex(field->findData(QString::fromStdString(choice->book)));
                 // Qt emits activated for a user's choice, not for setCurrentIndex, so book is set
                 // beforehand by the code above.
                 QObject::connect(field, &QComboBox::activated, field, [field, choice](int index) {
                   choice->book = field->itemData(index).toString().toStdString();
                 });
                 // Fires for typing and also when a pick replaces the text, so after a pick both
                 // parts of Choice match again.
                 QObject::connect(field, &QComboBox::editTextChanged, field,
                                  [choice](const QString& text) { choice->fieldText = text; });
                 return field;
               });
               common::dialogProgressBar(ui, running->get());
             },
         .actions = [&](engine::ViewBuilder& ui) { cancelAndOk(ui, w, cancel, ok, {.withIcons = true}); },
         .onSubmit = ok,
         .onCancel = cancel});
  };
  common::showDetached(ffi.dialogManager(), std::move(builder), {.tag = "add-peers-to-ab"});
}

}  // namespace dialog
