/*
 * Shows two kinds of session dialog, a message with a configurable row of buttons and the prompt
 * for an incoming print job. Each call starts the dialog through showAndForget and returns at
 * once, so outcomes reach the caller through callbacks or the prompt object, not through a result.
 * The message dialog is described in full by the MessageDialog passed in. The print prompt keeps
 * its choices in a shared PrintJobPrompt: the widgets' handlers write to it, and a rebuild brings
 * the view in line with it.
 */
#include "common/widgets/dialog/session_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>

#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/print_job_prompt.h"
#include "models/printer_model.h"

namespace dialog {

using models::MessageDialog;
using models::MessageDialogButton;
using models::PrintJobPrompt;

namespace {

// Used for the text and border of an outlined button and for the background of a filled one.
constexpr const char* kGreen = "#4CAF50";

// Picks the look from two flags. Without highlightGreen just the outline flag is passed on; with
// it, the green goes into style for an outlined button and into buttonStyle for a filled one.
common::DialogButtonOptions buttonLook(const MessageDialogButton& button) {
  common::DialogButtonOptions options{.isOutline = button.outline};
  if (button.highlightGreen) {
    if (button.outline) {
      options.style = QString(" QPushButton { color: %1; border: 1px solid %1; }").arg(kGreen);
    } else {
      options.buttonStyle = QString(" QPushButton { background: %1; }").arg(kGreen);
    }
  }
  return options;
}

// Runs the show task to its end and drops the answer. An exception derived from std::exception
// ends here, so a dialog that could not be shown does not trouble the caller.
template <typename T>
void showAndForget(QCoro::Task<std::optional<T>> shown) {
  // The task is a parameter, not a capture, so that it lives in the coroutine's frame; the lambda
  // object is gone long before the dialog closes.
  engine::spawn([](QCoro::Task<std::optional<T>> t) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (const std::exception&) {
      // No overlay to show the dialog on.
    }
  }(std::move(shown)));
}

}  // namespace

// No onSubmit is given, so the actions come from the listed buttons and onCancel. The description
// moves into shared ownership because the builder reads it after this function has returned.
void showMessageDialog(common::OverlayDialogManager& manager, MessageDialog dialog) {
  auto shared = std::make_shared<MessageDialog>(std::move(dialog));
  const std::string tag = shared->tag;
  showAndForget(manager.show<bool>(
      [shared](const common::DialogScope<bool>& scope) {
        engine::Engine& window = scope.window();
        return common::customAlertDialog(
            scope.ui(),
            {.content =
                 [&](engine::ViewBuilder& ui) {
                   ui.make("body", [&] {
                     QWidget* body = common::msgboxContent(window, shared->type, shared->title, shared->text);
                     // The content comes ready made with its labels inside, so selection is
                     // switched off by visiting each QLabel below it.
                     if (!shared->selectableText) {
                       for (QLabel* label : body->findChildren<QLabel*>()) {
                         label->setTextInteractionFlags(Qt::NoTextInteraction);
                       }
                     }
                     return body;
                   });
                 },
             .actions =
                 [&](engine::ViewBuilder& ui) {
                   for (size_t i = 0; i < shared->buttons.size(); ++i) {
                     const MessageDialogButton& b = shared->buttons[i];
                     // The position in the list is handed over with the button, which tells two
                     // buttons with equal labels apart.
                     common::DialogButton* button =
                         common::dialogButton(ui, window, b.label, b.onPressed, buttonLook(b), static_cast<int>(i));
                     // Appended to the text the button already shows, so the suffix itself does
                     // not pass through dialogButton as part of the label.
                     if (!b.labelSuffix.empty()) {
                       button->setText(button->text() + QString::fromStdString(b.labelSuffix));
                     }
                   }
                 },
             .maxContentWidth = shared->maxWidth,
             .onCancel = shared->onCancel});
      },
      {.tag = tag}));
}

// The prompt is the single source of what is shown: the two radio buttons and the list change it
// and ask for a rebuild, and the builder then sets the checks and the highlight from it. The
// handlers share ownership, so the prompt lives as long as the dialog needs it.
void showPrintPrompt(common::OverlayDialogManager& manager, std::shared_ptr<PrintJobPrompt> prompt) {
  showAndForget(manager.show<bool>(
      [prompt](const common::DialogScope<bool>& scope) {
        engine::Engine& window = scope.window();
        // Changes are shown by a rebuild after the signal that made them.
        auto changed = [scope] { engine::post(&scope.window(), [scope] { scope.rebuild(); }); };
        auto ok = [scope, prompt] {
          try {
            prompt->ok();
          } catch (const std::exception&) {
            return;  // a malformed job: nothing stored, the prompt stays
          }
          // Reached when prompt->ok() has returned normally; after an exception the dialog stays
          // open and can still be cancelled.
          scope.close(true);
        };
        auto cancel = [scope, prompt] {
          // The prompt learns of the cancel before the dialog closes; Escape takes the same path
          // through onCancel.
          prompt->cancel();
          scope.close(false);
        };
        // True when the named printer is chosen over the default one. It decides which radio
        // button is checked and how strong the list's highlight is.
        const bool named = prompt->choice == models::kValuePrinterIncomingJobSelected;
        return common::customAlertDialog(
            scope.ui(),
            {.title =
                 [&](engine::ViewBuilder& ui) {
                   auto title = ui.add<QLabel>("title");
                   title->setStyleSheet("font-size: 20px;");
                   title->setText(scope.qtr("Incoming Print Job"));
                 },
             .content =
                 [&](engine::ViewBuilder& ui) {
                   ui.column("body", [&] {
                     auto tip = ui.add<QLabel>("tip");
                     tip->setWordWrap(true);
                     tip->setText(scope.qtr("print-incoming-job-confirm-tip"));
                     auto useDefault = ui.add<QRadioButton>("default", [prompt, changed](QRadioButton* r) {
                       r->setObjectName("default");
                       // Listens to clicked, which Qt sends for user action but not for
                       // setChecked. The setChecked calls of a rebuild therefore do not come back
                       // here and start another rebuild.
                       QObject::connect(r, &QRadioButton::clicked, [prompt, changed] {
                         prompt->choose("");
                         changed();
                       });
                     });
                     useDefault->setText(scope.qtr("use-the-default-printer-tip"));
                     useDefault->setChecked(!named);
                     auto useNamed = ui.add<QRadioButton>("selected", [prompt, changed](QRadioButton* r) {
                       r->setObjectName("selected");
                       QObject::connect(r, &QRadioButton::clicked, [prompt, changed] {
                         prompt->choose("selected");
                         changed();
                       });
                     });
                     useNamed->setText(scope.qtr("use-the-selected-printer-tip"));
                     useNamed->setChecked(named);
                     auto list = ui.add<QListWidget>("printers", [prompt, changed](QListWidget* l) {
                       l->setObjectName("printers");
                       QObject::connect(l, &QListWidget::itemClicked, [prompt, changed](QListWidgetItem* item) {
                         // The name is copied out of the item at once; the item belongs to the
                         // list and is deleted by clear() in the next build.
                         prompt->selectPrinter(item->text().toStdString());
                         changed();
                       });
                     });
                     // The width is fixed, and the height is worked out by the prompt.
                     list->setFixedSize(PrintJobPrompt::kListWidth, prompt->listHeight());
                     list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                     list->setFrameShape(QFrame::NoFrame);
                     // Empties the list before filling it, so a rebuild does not add the names a
                     // second time.
                     list->clear();
                     for (const std::string& name : prompt->printerNames) {
                       // Giving the list as parent both appends the item and makes the list its
                       // owner.
                       auto item = new QListWidgetItem(QString::fromStdString(name), list);
                       // The width of 0 leaves just the row height to count.
                       item->setSizeHint(QSize(0, PrintJobPrompt::kRowHeight));
                       QFont font = item->font();
                       font.setPixelSize(14);
                       item->setFont(font);
                       if (name == prompt->selectedPrinter) {
                         QColor blue(Qt::blue);
                         // The selected printer stays marked while the default one is chosen, but
                         // at half strength, to show that the selection is not in use.
                         blue.setAlphaF(named ? 1.0 : 0.5);
                         item->setBackground(blue);
                       }
                     }
                     auto save = ui.add<QCheckBox>("save", [prompt](QCheckBox* c) {
                       c->setObjectName("save");
                       // Needs no rebuild: the box already shows its new state, and nothing else
                       // in the view depends on it. The same holds for the box below.
                       QObject::connect(c, &QCheckBox::clicked, [prompt](bool on) { prompt->setSaveChoice(on); });
                     });
                     save->setText(scope.qtr("save-settings-tip"));
                     save->setChecked(prompt->saveChoice);
                     auto dontAsk = ui.add<QCheckBox>("dont-ask", [prompt](QCheckBox* c) {
                       c->setObjectName("dont-ask");
                       QObject::connect(c, &QCheckBox::clicked, [prompt](bool on) { prompt->setDontAskAgain(on); });
                     });
                     dontAsk->setText(scope.qtr("dont-show-again-tip"));
                     dontAsk->setChecked(prompt->dontAskAgain);
                   });
                 },
             .actions =
                 [&](engine::ViewBuilder& ui) {
                   // The button and onSubmit run the same handler, so both keep the prompt open
                   // for a malformed job.
                   common::dialogButton(ui, window, "OK", ok);
                   common::dialogButton(ui, window, "Cancel", cancel, {.isOutline = true});
                 },
             .onSubmit = ok,
             .onCancel = cancel});
      },
      {}));
}

}  // namespace dialog
