/*
 * Asks for a note when a connection ends, and sends it to the API server.
 * showConnEndAuditDialogCloseCanceled checks whether asking is allowed, shows the dialog and tells
 * the caller whether closing was called off. OK and the reconnect buttons pass through savingStep,
 * which sends the note within a time limit and stores the "remember" choice before the dialog
 * closes. NoteTextField is the length-limited editor, and NoteDialogState carries one showing's
 * data between the builder, the callbacks and the saving coroutine.
 */
#include "common/widgets/dialog/conn_end_audit_dialog.h"

#include <QCheckBox>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/desktop_tab_controller.h"
#include "common/dialog_manager.h"
#include "common/http_service.h"
#include "common/msg_box.h"
#include "common/session_tab_page.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace dialog {

namespace {

using namespace std::chrono_literals;
// Together with the 50 ms poll this allows 120 waits before the dialog stops waiting for the
// request.
constexpr auto kNoteRequestLimit = 6s;
constexpr auto kNoteRequestPoll = 50ms;
constexpr auto kNoteFocusDelay = 50ms;  // once the dialog is shown
constexpr int kDialogWidth = 350;
constexpr int kNoteHeight = 120;

// Where each whole character (a grapheme cluster: an emoji stays one) of the text ends, in order.
std::vector<int> characterEnds(const QString& text) {
  // Ends are UTF-16 positions, as QString counts them. For "a", an emoji of two units and "b" the
  // result is 1, 3, 4: three characters in four units. Empty text gives an empty list, because
  // toNextBoundary then returns -1 at once.
  std::vector<int> ends;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  while (finder.toNextBoundary() > 0) ends.push_back(static_cast<int>(finder.position()));
  return ends;
}

QCoro::Task<> updateAuditNoteByGuid(engine::Engine& window, std::string guid, std::string note) {
  auto alive = engine::guard(window);
  qInfo().noquote() << QString::fromStdString("Updating audit note for GUID: " + guid + ", note: " + note);
  // Failures are logged and go no further, so a note that can't be delivered does not keep the
  // user from closing the session.
  try {
    const std::string api = co_await alive(models::platformFFI(window).ffiBind().mainGetApiServer());
    if (api.empty()) {
      qInfo().noquote() << "API server is empty, cannot update audit note";
      co_return;
    }
    http_service::Headers headers = common::getHttpHeaders(window);
    headers["Content-Type"] = "application/json";
    // The JSON library escapes quotes and line breaks in the note, so free text can't break the
    // body.
    const std::string body = nlohmann::json{{"guid", guid}, {"note", note}}.dump();
    const QUrl url(QString::fromStdString(api + "/api/audit"));
    http_service::Response response = co_await alive(http_service::put(window, url, std::move(headers), body));
    if (response.statusCode == 200) {
      qInfo().noquote() << QString::fromStdString("Successfully updated audit note for GUID: " + guid);
    } else {
      qInfo().noquote() << QString::fromStdString("Failed to update audit note. Status: " +
                                                  std::to_string(response.statusCode) + ", Body: " + response.body);
    }
  } catch (const std::exception& error) {
    qInfo().noquote() << "Error updating audit note: " + QString::fromUtf8(error.what());
  }
}

// Runs the request, waiting for it at most six seconds; with the window gone it ends without a word.
QCoro::Task<> sendNoteBounded(engine::Engine& window, std::string guid, std::string note) {
  auto alive = engine::guard(window);
  // Shared with the spawned request, which may still set it after this coroutine has timed out and
  // returned.
  auto done = std::make_shared<bool>(false);
  // The lambda takes parameters and captures nothing: the lambda object is gone after this
  // statement, while the coroutine keeps its parameters in its own frame.
  engine::spawn([](engine::Engine& w, std::string g, std::string n, std::shared_ptr<bool> flag) -> QCoro::Task<> {
    co_await updateAuditNoteByGuid(w, std::move(g), std::move(n));
    *flag = true;
  }(window, std::move(guid), std::move(note), done));
  // Checks the flag every 50 ms. At 6000 ms it stops waiting, but the request itself is not
  // cancelled.
  for (auto waited = 0ms; !*done; waited += kNoteRequestPoll) {
    if (waited >= kNoteRequestLimit) {
      qInfo().noquote() << "updateAuditNoteByGuid timeout after 6s";
      co_return;
    }
    co_await alive(engine::delay(kNoteRequestPoll));
  }
}

// What one showing holds.
struct NoteDialogState {
  // Keeps the session object alive for as long as the dialog or its saving step needs it.
  std::shared_ptr<models::FFI> ffi;
  std::optional<std::string> type;
  bool remember = false;
  // The option can't be changed by the user; the checkbox is then left out and nothing is stored.
  bool fixed = false;
  // A plain bool, so the view shows a change only after a rebuild. It also blocks a second save.
  bool submitting = false;
  bool closed = false;  // the dialog went (answered or dismissed): nothing of it is touched any more
  QString note;
};

// Runs between the click and the closing of the dialog. It doesn't close anything itself; the save
// callback does that afterwards.
QCoro::Task<> savingStep(std::shared_ptr<NoteDialogState> state, std::function<void()> rebuild) {
  engine::Engine& window = state->ffi->window();
  auto alive = engine::guard(window);
  state->submitting = true;
  // Shows the progress bar and takes the callbacks from the OK and Cancel buttons before the wait
  // starts.
  rebuild();
  const std::string note = state->note.toStdString();
  // An empty note sends no request, but the "remember" choice below is stored all the same.
  if (!note.empty()) {
    const std::string guid = models::platformFFI(window).ffiBind().sessionGetAuditGuid(state->ffi->sessionId);
    co_await alive(sendNoteBounded(window, guid, note));
  }
  if (!state->fixed) co_await alive(common::mainSetLocalBoolOption(window, kAllowAskForNote, state->remember));
}

}  // namespace

NoteTextField::NoteTextField(std::function<void()> onCancel, const QString& hint, int maxLength)
    : onCancel_(std::move(onCancel)), maxLength_(maxLength), counter_(new QLabel(this)) {
  setObjectName("noteField");
  setPlaceholderText(hint);
  counter_->setObjectName("noteCounter");
  counter_->setStyleSheet("color: grey; font-size: 12px; background: transparent;");
  // Lets clicks on the counter reach the editor beneath it.
  counter_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setViewportMargins(0, 0, 0, counter_->sizeHint().height());
  counter_->setText(counterText());
  engine::singleShot(this, kNoteFocusDelay, [this] { setFocus(Qt::OtherFocusReason); });
  // Enforces the limit after each change, since QPlainTextEdit has no maximum length. With a limit
  // of 5, pasting "XY" into "abcde" after "ab" gives 7 characters and the cursor at 4. The excess
  // is 2, so characters 2 and 3 are cut, "abcde" is back and the cursor stands at 2.
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = toPlainText();
    const std::vector<int> ends = characterEnds(text);
    const int excess = static_cast<int>(ends.size()) - maxLength_;
    if (excess > 0) {
      // What went over is the end of what was just typed or pasted: the characters before the cursor.
      const int cursorAt = textCursor().position();
      // Counts the characters that end at or before the cursor; upper_bound turns the UTF-16
      // position into a character index.
      const int before = static_cast<int>(std::upper_bound(ends.begin(), ends.end(), cursorAt) - ends.begin());
      // With fewer characters before the cursor than must go, the cut starts at the beginning of
      // the text and reaches past the cursor.
      const int first = std::max(0, before - excess);
      const int last = first + excess;
      const int from = first == 0 ? 0 : ends[static_cast<size_t>(first - 1)];
      const int to = ends[static_cast<size_t>(last - 1)];
      // Emits textChanged again from inside this handler. The nested call finds no excess and
      // updates the counter, so the recursion ends there.
      setPlainText(text.left(from) + text.mid(to));
      QTextCursor cursor = textCursor();
      // setPlainText moves the cursor to the start; this puts it back where the cut was made.
      cursor.setPosition(from);
      setTextCursor(cursor);
      return;  // the shortened text comes back here
    }
    counter_->setText(counterText());
    placeCounter();
  });
}

// Counts whole characters just as the limit does, so an emoji adds one.
QString NoteTextField::counterText() const {
  return QString("%1/%2").arg(characterEnds(toPlainText()).size()).arg(maxLength_);
}

void NoteTextField::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  placeCounter();
}

void NoteTextField::placeCounter() {
  // The label's width changes with its text, for example from "9/" to "10/", so it is resized
  // before it is aligned to the right edge.
  counter_->adjustSize();
  const QRect inside = contentsRect();
  counter_->move(inside.right() - counter_->width() - 4, inside.bottom() - counter_->height());
}

void NoteTextField::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    QTextCursor cursor = textCursor();
    cursor.setPosition(cursor.selectionStart());
    cursor.insertText("\n");
    setTextCursor(cursor);
    // An accepted key event is not passed on to the parent widgets, so Return stays a line break
    // within the note.
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    // Accepted before the callback, which may close the dialog that holds this field; nothing here
    // touches the field afterwards.
    event->accept();
    if (onCancel_) onCancel_();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

// True only if the option is on and the session has an audit server, a GUID to attach the note to
// and no note yet. For a closing window the core must also confirm that closing it ends the
// session.
bool allowAskForNoteAtEndOfConnection(const std::shared_ptr<models::FFI>& ffi, bool closingWindow) {
  if (!ffi) return false;
  engine::Engine& window = ffi->window();
  if (!common::mainGetLocalBoolOptionSync(window, kAllowAskForNote)) return false;
  auto& bind = models::platformFFI(window).ffiBind();
  if (bind.sessionGetAuditServerSync(ffi->sessionId, "conn").empty()) return false;
  if (bind.sessionGetAuditGuid(ffi->sessionId).empty()) return false;
  if (!bind.sessionGetLastAuditNote(ffi->sessionId).empty()) return false;
  return closingWindow ? bind.willSessionCloseCloseSession(ffi->sessionId) : true;
}

QCoro::Task<bool> showConnEndAuditDialogCloseCanceled(std::shared_ptr<models::FFI> ffi,
                                                      std::optional<std::string> type,
                                                      std::optional<std::string> title,
                                                      std::optional<std::string> text) {
  // A missing type means the user is closing the window; otherwise the dialog wraps a message box
  // of that type, with its title and text.
  const bool closing = !type;
  // False means "go on closing", both when nothing was asked and when the user pressed OK.
  if (!allowAskForNoteAtEndOfConnection(ffi, closing)) co_return false;
  // Comes after the check, so other dialogs stay open when no note is asked for.
  ffi->dialogManager().dismissAll();
  engine::Engine* window = &ffi->window();
  auto state = std::make_shared<NoteDialogState>();
  state->ffi = ffi;
  state->type = type;
  state->remember = common::mainGetLocalBoolOptionSync(*window, kAllowAskForNote);
  state->fixed = common::isOptionFixed(*window, kAllowAskForNote);
  const std::string boxType = closing ? "info" : *type;
  const std::string boxTitle = closing ? "Close" : title.value_or("");
  const std::string boxText = closing ? "Are you sure to close the connection?" : text.value_or("");
  common::OverlayDialogManager::Builder<bool> builder = [=](const common::DialogScope<bool>& scope) {
    auto rebuild = [scope] { scope.rebuild(); };
    auto save = [state, rebuild](std::function<void()> then) {
      // Shuts out repeated clicks, and also onSubmit, which stays connected while the buttons have
      // lost their callbacks.
      if (state->submitting) return;
      // The values are passed as parameters for the same reason as in sendNoteBounded: the
      // temporary lambda's captures would not outlive this statement.
      engine::spawn([](std::shared_ptr<NoteDialogState> s, std::function<void()> r,
                       std::function<void()> next) -> QCoro::Task<> {
        co_await savingStep(s, r);
        // Cancel still works through onCancel during the saving. The dialog is then gone, so the
        // follow-up step must not run.
        if (!s->closed) next();
      }(state, rebuild, std::move(then)));
    };
    auto ok = [scope, save] { save([scope] { scope.close(false); }); };
    auto cancel = [scope] { scope.close(true); };
    auto reconnect = [scope, save, state](bool forceRelay) {
      save([scope, state, forceRelay] {
        // Reports the closing as called off, because the session is to go on; the caller then
        // leaves it open while reconnect runs.
        scope.close(true);
        state->ffi->ffiModel->reconnect(state->ffi->sessionId, forceRelay);
      });
    };
    // Both relay hints offer "Retry"; only "relay-hint2" adds "Connect via relay", which forces
    // the relay.
    const bool relayHint = boxType == "relay-hint" || boxType == "relay-hint2";
    return common::customAlertDialog(
        scope.ui(),
        {.content =
             [&](engine::ViewBuilder& ui) {
               ui.make("body", [&] { return common::msgboxContent(*window, boxType, boxTitle, boxText); });
               ui.add<QWidget>("gap")->setFixedHeight(16);
               auto field = ui.make("note", [&] {
                 auto made = new NoteTextField(cancel, scope.qtr("input note here"));
                 QObject::connect(made, &QPlainTextEdit::textChanged, made, [state, made] { state->note = made->toPlainText(); });
                 return made;
               });
               field->setFixedSize(kDialogWidth, kNoteHeight);
               if (!state->fixed) {
                 ui.add<QWidget>("gap2")->setFixedHeight(8);
                 auto box = ui.add<QCheckBox>("remember", [state](QCheckBox* b) {
                   QObject::connect(b, &QCheckBox::toggled, [state](bool on) { state->remember = on; });
                 });
                 box->setChecked(state->remember);
                 box->setText(scope.qtr("note-at-conn-end-tip"));
                 QFont font = box->font();
                 font.setPixelSize(13);
                 box->setFont(font);
               }
               common::dialogProgressBar(ui, state->submitting);
             },
         .actions =
             [&](engine::ViewBuilder& ui) {
               common::dialogButton(ui, *window, "OK", state->submitting ? std::function<void()>() : ok);
               if (relayHint) common::dialogButton(ui, *window, "Retry", [reconnect] { reconnect(false); });
               if (boxType == "relay-hint2") {
                 common::dialogButton(ui, *window, "Connect via relay", [reconnect] { reconnect(true); });
               }
               if (closing) {
                 common::dialogButton(ui, *window, "Cancel", state->submitting ? std::function<void()>() : cancel,
                                      {.isOutline = true});
               }
             },
         .maxContentWidth = kDialogWidth,
         .onSubmit = ok,
         .onCancel = cancel});
  };
  std::optional<bool> answer = co_await ffi->dialogManager().show<bool>(std::move(builder));
  // Set as soon as the dialog has ended, whatever ended it, so a save still under way skips its
  // follow-up.
  state->closed = true;
  // A dialog dismissed without a value counts as not cancelled.
  co_return answer.value_or(false);
}

QCoro::Task<bool> desktopTryShowTabAuditDialogCloseCancelled(std::string peerId,
                                                             std::shared_ptr<common::DesktopTabController> controller) {
  // A missing tab, a tab of another kind or one without a session is raised as an exception and
  // ends in the log. The answer is then false, so the lack of a note does not hold up closing the
  // tab.
  try {
    auto* page = dynamic_cast<common::SessionTabPage*>(controller->widget(peerId));
    if (!page) throw std::runtime_error("no session tab for " + peerId);
    // This shared pointer keeps the session object alive during the dialog, even if its tab goes
    // away meanwhile.
    std::shared_ptr<models::FFI> ffi = page->ffi();
    if (!ffi) throw std::runtime_error("the tab of " + peerId + " has no session");
    const bool cancelled = co_await showConnEndAuditDialogCloseCanceled(ffi, std::nullopt, std::nullopt, std::nullopt);
    co_return cancelled;
  } catch (const std::exception& error) {
    qInfo().noquote() << "Failed to show audit dialog: " + QString::fromUtf8(error.what());
  }
  co_return false;
}

}  // namespace dialog
