// The toolkit's gallery: each page shows one family of shared views in a window engine on the stand-in core.
//   norvane_gallery [--page NAME] [--dark]   shows one page (default "dialog")
//   norvane_gallery --shot DIR               writes every page, light and dark, as DIR/gallery-<page>-<mode>.png
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "common/error_views.h"
#include "models/global_ffi.h"
#include "common/msg_box.h"
#include "common/theme.h"
#include "common/toast.h"
#include "common/widgets/animated_rotation_widget.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/text_controller.h"
#include "desktop/widgets/button.h"
#include "desktop/widgets/close_confirm_dialog.h"
#include "desktop/widgets/dragable_divider.h"
#include "desktop/widgets/kb_layout_type_chooser.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "desktop/widgets/menu_button.h"
#include "desktop/widgets/popup_menu.h"
#include "engine/ui_tasks.h"
#include "engine/view_controller.h"
#include "libkestrio/test_control.h"
#include "main/app_shell.h"
#include "models/platform_model.h"

namespace {

using Page = std::function<void(engine::Engine&, QWidget* home)>;
const QUuid kSession("{0d5c6a52-8f0e-4b8e-9c3a-6f1d2a3b4c5d}");

// Runs the event loop for at least the given time. processEvents returns as soon as nothing is
// pending, so the loop keeps asking until the time is up, and timers and animations that fall due
// meanwhile get their turn.
void pump(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

// The flag is set last, after both steps, because openPage takes it as the sign that the window
// can be used. Both pointers must stay valid until then.
QCoro::Task<> bindCore(engine::Engine* window, bool* done) {
  co_await models::platformFFI(*window).init("main");
  models::initGlobalFFI(*window);
  *done = true;
}

QLabel* heading(const QString& text) {
  auto label = new QLabel(text);
  label->setStyleSheet("font-size: 18px; font-weight: 600;");
  return label;
}

void renameDialog(engine::Engine& w, QWidget*) {
  // Shared, not local: this function returns while the dialog is still up, and the dialog's
  // builder and submit closure hold their own copies of the pointer.
  auto name = std::make_shared<common::TextController>("Office desktop");
  auto shown = common::windowDialogManager(w).show<std::string>([name](const common::DialogScope<std::string>& scope) {
    // The OK button and onSubmit share this closure, as Cancel and onCancel share the next one.
    // Submitting closes with the text held at that moment, cancelling with no value.
    auto submit = [scope, name] { scope.close(name->text()); };
    auto cancel = [scope] { scope.close(); };
    engine::Engine& window = scope.window();
    return common::customAlertDialog(
        scope.ui(), {
                        .title = [&](engine::ViewBuilder& ui) { ui.add<QLabel>()->setText(scope.qtr("Rename")); },
                        .content =
                            [&](engine::ViewBuilder& ui) {
                              ui.make("name", [&] {
                                return new common::DialogTextField(
                                    {.title = scope.translate("Name"), .helperText = "Shown instead of the ID",
                                     .controller = name});
                              });
                            },
                        .actions =
                            [&](engine::ViewBuilder& ui) {
                              common::dialogButton(ui, window, "Cancel", cancel, {.isOutline = true});
                              common::dialogButton(ui, window, "OK", submit);
                            },
                        .onSubmit = submit,
                        .onCancel = cancel,
                    });
  });
  (void)shown;
}

void loading(engine::Engine& w, QWidget*) { common::windowDialogManager(w).showLoading("Connecting..."); }

void infoBox(engine::Engine& w, QWidget*) {
  common::msgBox(w, kSession, "custom-info-hasclose", "Remote desktop", "Read more at https://example.com/help.",
                 "https://example.com/help", common::windowDialogManager(w), {.submitTimeout = 5});
}

void errorBox(engine::Engine& w, QWidget*) {
  // A callback that does nothing: however the box uses it, the page tries no connection.
  auto reconnect = [](common::OverlayDialogManager&, const QUuid&, bool) {};
  common::msgBox(w, kSession, "error", "Connection Error", "Failed to connect: Connection refused", "",
                 common::windowDialogManager(w), {.reconnect = reconnect, .reconnectTimeout = 30});
}

void successBox(engine::Engine& w, QWidget*) {
  common::msgBox(w, kSession, "success", "Successful", "Connected, waiting for image...", "",
                 common::windowDialogManager(w));
}

// The password and email controllers start with text. The code controller starts empty and is
// filled through its widget, which exists only once the content has been built.
void fields(engine::Engine& w, QWidget*) {
  auto password = std::make_shared<common::TextController>("secret");
  auto code = std::make_shared<common::TextController>();
  auto email = std::make_shared<common::TextController>("ab12cd");
  auto shown = common::windowDialogManager(w).show<bool>([=](const common::DialogScope<bool>& scope) {
    engine::Engine& window = scope.window();
    auto cancel = [scope] { scope.close(); };
    return common::customAlertDialog(
        scope.ui(), {
                        .title = [&](engine::ViewBuilder& ui) { ui.add<QLabel>()->setText(scope.qtr("Login")); },
                        .content =
                            [&](engine::ViewBuilder& ui) {
                              ui.make("password", [&] {
                                return new common::PasswordWidget(window, {.controller = password, .autoFocus = false});
                              });
                              auto twoFa = ui.make("2fa", [&] {
                                return new common::Dialog2FaField(window, {.controller = code, .onChanged = [] {}});
                              });
                              ui.make("email", [&] {
                                return new common::DialogEmailCodeField(window, {.controller = email});
                              });
                              // The zero timer puts the text in once control is back in the event
                              // loop, after this builder has returned. With twoFa as its context
                              // the call is dropped if the field is destroyed first. When the
                              // controller already holds text, another run of the builder
                              // schedules nothing.
                              if (code->text().empty()) {
                                QTimer::singleShot(0, twoFa, [twoFa] { twoFa->field()->edit()->setText("1234567"); });
                              }
                            },
                        .actions =
                            [&](engine::ViewBuilder& ui) { common::dialogButton(ui, window, "Cancel", cancel, {.isOutline = true}); },
                        .onCancel = cancel,
                    });
  });
  (void)shown;
}

void menu(engine::Engine& w, QWidget* home) {
  namespace pm = popup_menu;
  // Gives a maker, not a label: the style is known only when the menu asks for the entry, so the
  // label is created then and takes its CSS from the style passed in.
  auto text = [](const QString& t) {
    return [t](const pm::TextStyle& style) {
      auto label = new QLabel(t);
      label->setStyleSheet(style.css());
      return label;
    };
  };
  auto disabled = std::make_shared<pm::MenuEntryButton>(text("Remove (disabled)"), [] {});
  disabled->enabled = std::make_shared<engine::Observable<bool>>(false);
  // One observable stands behind both the quality monitor checkbox and the "Big tiles" radio, so
  // the two share their state. "List" has a false one of its own, which leaves one radio of the
  // pair chosen.
  auto on = std::make_shared<engine::Observable<bool>>(true);
  // The switches' callbacks finish at once and store nothing. The menu is placed at (760, 120) in
  // an area of 900 by 640, the size openPage gives the view, which leaves 140 pixels to the right
  // edge; keep the two sizes the same.
  pm::MenuEntries entries = {
      std::make_shared<pm::MenuEntryButton>(text("Connect"), [] {}),
      std::make_shared<pm::MenuEntryButton>(text("Transfer file"), [] {}),
      std::make_shared<pm::MenuEntryDivider>(),
      std::make_shared<pm::MenuEntrySwitchSync>(pm::SwitchType::scheckbox, "Show quality monitor", on,
                                                [](bool) -> QCoro::Task<> { co_return; }),
      disabled,
      std::make_shared<pm::MenuEntryDivider>(),
      std::make_shared<pm::MenuEntrySwitchSync>(pm::SwitchType::sradio, "Big tiles", on,
                                                [](bool) -> QCoro::Task<> { co_return; }),
      std::make_shared<pm::MenuEntrySwitchSync>(pm::SwitchType::sradio, "List", std::make_shared<engine::Observable<bool>>(false),
                                                [](bool) -> QCoro::Task<> { co_return; }),
  };
  (void)material_mod_popup_menu::showMenu(home, pm::buildItems(entries, home),
                                          material_mod_popup_menu::RelativeRect::fromPoint(QPoint(760, 120), QSize(900, 640)));
  (void)w;
}

// Lays its samples out directly in home, which must not have a layout yet, as a widget takes only
// one. Widgets added to the column become children of home and are deleted with it.
void controls(engine::Engine& w, QWidget* home) {
  auto column = new QVBoxLayout(home);
  column->setContentsMargins(24, 24, 24, 24);
  column->addWidget(heading("Fixed-width button"));
  auto card = new QWidget;
  card->setObjectName("installCard");
  card->setAttribute(Qt::WA_StyledBackground);
  // The object name in the selector keeps the background and radius to the card; a bare QWidget
  // rule would also reach the buttons inside it.
  card->setStyleSheet("QWidget#installCard { background: #2C8CFF; border-radius: 12px; }");
  auto cardRow = new QHBoxLayout(card);
  cardRow->addWidget(new desktop::FixedWidthButton(w, "Install", {}));
  cardRow->addWidget(new desktop::FixedWidthButton(w, "Install for every user here", {}));
  cardRow->addStretch(1);
  column->addWidget(card);
  column->addWidget(heading("Draggable divider and hover buttons"));
  auto columns = new QHBoxLayout;
  columns->addWidget(new QLabel("Name"));
  columns->addWidget(new desktop::DraggableDivider({}));
  columns->addWidget(new QLabel("Modified"));
  columns->addWidget(new desktop::DraggableDivider({}));
  columns->addWidget(new QLabel("Size"));
  columns->addSpacing(40);
  // The same colour twice, at full opacity and at 0xAA (170 of 255, about two thirds). fromRgba is
  // needed for this, since QColor made straight from the number ignores its alpha.
  columns->addWidget(new desktop::MenuButton({}, QColor::fromRgba(0xFF489DFA), QColor::fromRgba(0xAA489DFA), QIcon(), "Jobs"));
  QPixmap arrow(24, 24);
  // A new pixmap's contents are undefined, so it is cleared before anything is drawn on it.
  arrow.fill(Qt::transparent);
  {
    // The painter's own block ends the painting before the pixmap is copied into an icon below.
    QPainter p(&arrow);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(0xFF489DFA), 2.5));
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock: the arc starts
    // at 30 and sweeps 300 to end at 330 degrees, leaving a gap of 60 on the right. The pen
    // reaches 1.25 pixels beyond the rectangle, to 2.75 and 21.25, so it stays inside the 24
    // pixels.
    p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 300 * 16);
  }
  columns->addWidget(new common::AnimatedRotationWidget(QIcon(arrow), "Refresh", {}));
  columns->addStretch(1);
  column->addLayout(columns);
  column->addWidget(heading("Error banner"));
  // Static, because the banner stays on screen after this function returns. The light and dark
  // windows of one run therefore share these values.
  static engine::Observable<std::string> error{"Wrong Password"};
  static engine::Observable<bool> loadingFlag{false};
  column->addWidget(common::buildErrorBanner(w, [] {}, error, loadingFlag));
  column->addWidget(heading("Network error"));
  // The stretch gives this widget the height the rows above leave over.
  column->addWidget(common::netWorkErrorWidget(w), 1);
  common::showToast(w, "Copied to clipboard");
}

void kbChooser(engine::Engine& w, QWidget*) {
  // Set before the chooser is opened, so the value is in place when it is built.
  kb_layout_type_chooser::KBLayoutType().set("ISO");
  kb_layout_type_chooser::showKBLayoutTypeChooser("Windows", common::windowDialogManager(w));
}

// A Page is a plain function and cannot await, so the dialog is awaited in this coroutine and its
// answer dropped. The page itself need not wait for anyone to answer.
QCoro::Task<> confirmClosing(engine::Engine* w) { co_await tabbar_widget::closeConfirmDialog(*w); }

void warning(engine::Engine& w, QWidget*) { engine::spawn(confirmClosing(&w)); }

// A name serves both as the --page argument and as part of the picture's file name, so it must be
// unique: a second page of the same name could not be opened with --page and would overwrite the
// first one's picture. The order here is the order of the pictures.
const std::vector<std::pair<std::string, Page>>& pages() {
  static const std::vector<std::pair<std::string, Page>> all = {
      {"dialog", renameDialog},  {"loading", loading}, {"msgbox-info", infoBox}, {"msgbox-error", errorBox},
      {"msgbox-success", successBox}, {"fields", fields}, {"menu", menu}, {"controls", controls},
      {"kb-chooser", kbChooser}, {"warning", warning},
  };
  return all;
}

// The controller is owned; home is a plain pointer, filled in by the root builder that openPage
// hands to runApp, and is not deleted through this struct.
struct GalleryWindow {
  std::unique_ptr<engine::ViewController> controller;
  QWidget* home = nullptr;
};

// Opens a window and puts one page in it. The order matters: the core is bound before the app
// runs, and the view is shown and given time before the page adds its dialogs or widgets. The
// window lives as long as the returned object.
std::unique_ptr<GalleryWindow> openPage(const Page& page, common::ThemeMode mode) {
  auto g = std::make_unique<GalleryWindow>();
  g->controller = std::make_unique<engine::ViewController>(QStringList{}, nullptr);
  engine::Engine& window = g->controller->engine();
  // A QCoro task starts when it is called, so bindCore runs up to its first suspension and the
  // loop below drives the rest. The flag is on this stack frame, which that loop keeps alive until
  // it is set.
  bool bound = false;
  (void)bindCore(&window, &bound);
  while (!bound) QApplication::processEvents(QEventLoop::AllEvents, 10);
  // The builder keeps this address. Returning g moves only the owning pointer, not the struct, so
  // the address stays valid for the caller's lifetime of the window.
  GalleryWindow* raw = g.get();
  main::runApp(window, "Norvane gallery", [raw] { return raw->home = new QWidget; }, mode);
  g->controller->view()->resize(900, 640);
  g->controller->view()->show();
  pump(100);
  // Must follow runApp, whose builder sets home: pages such as menu and controls use the pointer
  // unchecked.
  page(window, g->home);
  // Gives zero timers, such as the one in fields, and opening animations time to run before a
  // caller takes the picture.
  pump(400);
  return g;
}

}  // namespace

namespace gallery {

// Exits with 2 for a missing folder argument or an unknown page and with 1 when the folder or a
// picture cannot be written. --shot wins over --page and --dark, which it does not read.
int run(int argc, char** argv) {
  QApplication app(argc, argv);
  // The stand-in core answers the bridge from this process; starting clean also keeps it linked in.
  kestrio::standin::control::reset();
  QApplication::setQuitOnLastWindowClosed(true);
  QStringList args = app.arguments();
  int shot = args.indexOf("--shot");
  if (shot >= 0) {
    if (shot + 1 >= args.size()) {
      std::fprintf(stderr, "usage: norvane_gallery --shot DIR\n");
      return 2;
    }
    QDir dir(args[shot + 1]);
    // Makes the folder with any missing parents, and also succeeds when it is already there.
    if (!dir.mkpath(".")) return 1;
    for (auto mode : {common::ThemeMode::light, common::ThemeMode::dark}) {
      for (const auto& [name, page] : pages()) {
        // Each picture gets a fresh window, destroyed at the end of the turn, so no dialog is
        // carried over to the next page. Ten pages in two modes give twenty pictures, the first
        // being gallery-dialog-light.png.
        auto window = openPage(page, mode);
        QString file = dir.filePath(QString("gallery-%1-%2.png")
                                        .arg(QString::fromStdString(name), mode == common::ThemeMode::dark ? "dark" : "light"));
        // grab draws the view and its child widgets only, so a page that opened a separate
        // top-level window would be missing from its picture. The first failure ends the run;
        // pictures already written stay.
        if (!window->controller->view()->grab().save(file, "PNG")) {
          std::fprintf(stderr, "norvane_gallery: could not write %s\n", qPrintable(file));
          return 1;
        }
        std::printf("gallery: %s\n", qPrintable(file));
      }
    }
    return 0;
  }
  int at = args.indexOf("--page");
  // A --page with nothing after it falls back to the default page, as leaving it out does.
  std::string wanted = at >= 0 && at + 1 < args.size() ? args[at + 1].toStdString() : "dialog";
  auto mode = args.contains("--dark") ? common::ThemeMode::dark : common::ThemeMode::light;
  for (const auto& [name, page] : pages()) {
    if (name != wanted) continue;
    // Held here so that the window lives until the event loop ends.
    auto window = openPage(page, mode);
    return app.exec();
  }
  std::fprintf(stderr, "norvane_gallery: no page %s\n", wanted.c_str());
  return 2;
}

}  // namespace gallery
