/*
 * Shows the dialog that adds a peer ID, with alias, note, tags and, in a shared book, a password,
 * to the current address book. addIdToCurrentAb creates one AddIdState and hands it to the
 * dialog's builder, so typed values, chosen tags, the error and the busy flag outlive a rebuild.
 * The field helpers write into that state. OK or submitting the dialog spawns submit, which reads
 * the state, asks the model to add the ID, and either closes the dialog or puts the error back
 * into the state for the builder to show.
 */
#include "common/widgets/address_book/add_id_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <algorithm>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "common/formatter/id_formatter.h"
#include "common/formatter/id_text_input.h"
#include "models/global_ffi.h"
#include "common/widgets/address_book/address_book_tag.h"
#include "common/widgets/dialog/session_dialog_parts.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/peer_icons.h"
#include "common/widgets/wrap_layout.h"
#include "engine/lifetime_guard.h"
#include "models/ab_model.h"
#include "models/model.h"

namespace address_book {

namespace {

constexpr int kLabelWidth = 100;
constexpr int kFieldWidth = 200;
constexpr int kNoteLimit = 300;
constexpr int kErrorLines = 5;

using models::abModel;

// Shared by the builder, the field widgets and a running submit, each holding a shared_ptr, so the
// values stay valid while the model's answer is pending. The builder reads error and busy; submit
// writes them.
struct AddIdState {
  std::shared_ptr<common::IDTextEditingController> id = std::make_shared<common::IDTextEditingController>();
  std::shared_ptr<common::TextController> alias = std::make_shared<common::TextController>();
  std::shared_ptr<common::TextController> password = std::make_shared<common::TextController>();
  QString note;
  std::vector<std::string> abTags;
  std::shared_ptr<AddressBookTag::Selection> chosen = std::make_shared<AddressBookTag::Selection>();
  engine::Observable<std::optional<std::string>> error;
  engine::Observable<bool> busy{false};
  bool shared = false;
};

// Takes scope and state by value because the coroutine suspends at the model call, and references
// to the caller's copies could be gone by then. A result without a value from addIdToCurrent means
// success; otherwise it holds the text to show.
QCoro::Task<> submit(engine::Engine& window, common::DialogScope<bool> scope, std::shared_ptr<AddIdState> state) {
  // A second OK or Enter while the first add is still pending ends here, so one dialog does not
  // send the same ID twice.
  if (state->busy.get()) co_return;
  state->busy.set(true);
  state->error.set(std::nullopt);
  const std::string id = id_formatter::trimID(state->id->text());
  // A blank ID closes the dialog with the same result as a success, but adds nothing. Busy stays
  // set, since the dialog is going away.
  if (id.empty()) co_return scope.close(true);
  models::AbModel& ab = abModel(window);
  if (ab.idContainByCurrent(id)) {
    // Busy has to be cleared on each path that leaves the dialog open, or the check at the top
    // would swallow the next attempt.
    state->busy.set(false);
    state->error.set(common::translate(window, "ID already exists"));
    co_return;
  }
  auto alive = engine::guard(window);
  const std::string alias = QString::fromStdString(state->alias->text()).trimmed().toStdString();
  // The password field is built for shared books alone, so a personal book gets an empty password
  // here.
  const std::string password = state->shared ? state->password->text() : std::string();
  std::optional<std::string> failed = co_await alive(
      ab.addIdToCurrent(id, alias, password, state->chosen->items(), state->note.toStdString()));
  if (!failed) co_return scope.close(true);
  state->error.set(*failed);
  state->busy.set(false);
}

// A side label and its field in one row.
template <typename Build>
void labelledRow(engine::ViewBuilder& ui, const engine::Key& key, const QString& label, Build&& field) {
  // field() runs inside the row's callback, which places the widget it makes in this row, after
  // the label. It has to return that widget, as the minimum width is set on it.
  ui.row(key, [&] {
    auto side = ui.add<QLabel>("label");
    side->setMinimumWidth(kLabelWidth);
    side->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    side->setContentsMargins(0, 8, 8, 0);
    side->setText(label);
    QWidget* made = field();
    made->setMinimumWidth(kFieldWidth);
  });
}

// The note: one to three lines high, cut at the limit.
QPlainTextEdit* noteField(engine::ViewBuilder& ui, const std::shared_ptr<AddIdState>& state) {
  return ui.make("note", [&] {
    auto made = new QPlainTextEdit;
    made->setObjectName("noteField");
    made->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    made->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Runs after each edit: cuts the text, stores it in the state and sets the height. With a line
    // spacing of 16, a frame of 1 and a document margin of 4, two lines give 16 * 2 + 10 + 4 = 46
    // pixels. Seven lines count as three, and the rest scrolls.
    auto fit = [made, state] {
      QString text = made->toPlainText();
      if (text.size() > kNoteLimit) {
        // setPlainText would emit textChanged and call fit again from within itself, so signals
        // are held back. It also resets the cursor, hence the move to the end: a paste that makes
        // 305 characters leaves 300 with the cursor after the last.
        QSignalBlocker quiet(made);
        text.truncate(kNoteLimit);
        made->setPlainText(text);
        made->moveCursor(QTextCursor::End);
      }
      state->note = text;
      const int lines = std::clamp(made->document()->lineCount(), 1, 3);
      const int frame = 2 * (made->frameWidth() + int(made->document()->documentMargin()));
      made->setFixedHeight(made->fontMetrics().lineSpacing() * lines + frame + 4);
    };
    QObject::connect(made, &QPlainTextEdit::textChanged, made, fit);
    // Sets the height for the empty note, as no textChanged has come yet.
    fit();
    return made;
  });
}

void buildTags(engine::ViewBuilder& ui, engine::Engine& window, const std::shared_ptr<AddIdState>& state) {
  auto label = ui.add<QLabel>("tagsLabel");
  label->setContentsMargins(0, 8, 0, 4);
  label->setText(QString::fromStdString(common::translate(window, "Tags")));
  auto flow = ui.add<QWidget>("tags", [](QWidget* made) {
    made->setObjectName("addIdTags");
    new common::WrapLayout(made, 4);
  });
  // One chip for each tag, keyed by the tag's name. The chips and their toggles share
  // state->chosen, which submit later reads as the tags to store.
  ui.inside(flow, [&] {
    for (const std::string& name : state->abTags) {
      ui.make(name, [&] {
        auto chosen = state->chosen;
        // Adds the name when it is absent and removes it when present, so a second tap undoes the
        // first and a name is not entered twice.
        auto toggle = [chosen, name] {
          const auto& items = chosen->items();
          auto it = std::find(items.begin(), items.end(), name);
          if (it == items.end()) return chosen->add(name);
          chosen->removeAt(static_cast<size_t>(it - items.begin()));
        };
        // The last argument turns the chip's own menu off: tags can be picked here, but not
        // renamed, recoloured or deleted.
        auto chip = new AddressBookTag(window, name, chosen, toggle, false);
        chip->setObjectName("chip-" + QString::fromStdString(name));
        return chip;
      });
    }
  });
}

}  // namespace

// Does nothing when the current book is full. The tag list and the shared flag are read once, at
// opening, and decide which rows the builder makes.
void addIdToCurrentAb(engine::Engine& window) {
  models::AbModel& ab = abModel(window);
  if (ab.isCurrentAbFull()) return;
  auto state = std::make_shared<AddIdState>();
  state->abTags = ab.currentAbTags();
  state->shared = !ab.current().isPersonal();
  common::OverlayDialogManager::Builder<bool> build = [state](const common::DialogScope<bool>& scope) {
    engine::Engine& w = scope.window();
    auto ok = [scope, state, window = &w] { engine::spawn(submit(*window, scope, state)); };
    auto cancel = [scope] { scope.close(); };
    return common::customAlertDialog(
        scope.ui(),
        {.title = [&](engine::ViewBuilder& ui) { dialog::titleText(ui, scope.qtr("Add ID")); },
         .content =
             [&](engine::ViewBuilder& ui) {
               labelledRow(ui, "idRow", "<span style=\"color: red;\">*</span>" + scope.qtr("ID"), [&] {
                 auto field = ui.make("id", [&] {
                   auto made = new common::DialogTextField({.controller = state->id});
                   made->setObjectName("idField");
                   common::IDTextInputFormatter::install(made->edit());
                   auto error = made->findChild<QLabel*>("fieldError");
                   // Limits a long error text to five lines of height, so it cannot stretch the
                   // dialog without bound.
                   error->setMaximumHeight(error->fontMetrics().lineSpacing() * kErrorLines);
                   return made;
                 });
                 // Stands outside the factory above because the field is kept between builds: each
                 // build has to pass it the latest error, or its absence.
                 field->setErrorText(state->error.get());
                 return field;
               });
               labelledRow(ui, "aliasRow", scope.qtr("Alias"), [&] {
                 return ui.make("alias", [&] {
                   auto made = new common::DialogTextField({.controller = state->alias, .autoFocus = false});
                   made->setObjectName("aliasField");
                   return made;
                 });
               });
               if (state->shared) {
                 labelledRow(ui, "passwordRow", scope.qtr("Password"), [&] {
                   return ui.make("password", [&] {
                     auto made = new common::PasswordWidget(
                         w, {.controller = state->password, .autoFocus = false, .hintKey = "", .titleKey = ""});
                     made->setObjectName("passwordField");
                     return made;
                   });
                 });
               }
               labelledRow(ui, "noteRow", scope.qtr("Note"), [&] { return noteField(ui, state); });
               if (!state->abTags.empty()) buildTags(ui, w, state);
               if (state->shared) {
                 auto warning = ui.row("warning", [&] {
                   auto icon = ui.add<QLabel>("icon");
                   icon->setPixmap(peer_icons::icon("info", 16, QColor::fromRgba(0xFF489DFA)));
                   icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                   icon->setContentsMargins(0, 0, 6, 0);
                   auto text = ui.add<QLabel>("shareWarning");
                   text->setObjectName("shareWarning");
                   text->setWordWrap(true);
                   text->setText(scope.qtr("share_warning_tip"));
                   text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
                 });
                 warning->setContentsMargins(0, 8, 0, 0);
               }
               common::dialogProgressBar(ui, state->busy.get());
             },
         .actions = [&](engine::ViewBuilder& ui) { dialog::cancelAndOk(ui, w, cancel, ok); },
         .onSubmit = ok,
         .onCancel = cancel});
  };
  common::showDetached(models::globalFFI(window).dialogManager(), std::move(build), {.tag = "add-id"});
}

}  // namespace address_book
