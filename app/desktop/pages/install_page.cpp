/*
 * Draws the installer's window: the target path, three options, the licence link and the buttons.
 * The choices live in observables, and the view's builder reads them, so setting one redraws the
 * parts that depend on it. Installing locks the controls through one flag, shows a busy bar
 * through another and hands the options and the path to the core. The body also listens for the
 * window's close event to shut the session down in order, and it must unregister before it goes.
 */
#include "desktop/pages/install_page.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "common/common.h"
#include "common/desktop_tab_controller.h"
#include "models/global_ffi.h"
#include "common/launch_url.h"
#include "common/theme.h"
#include "desktop/widgets/desktop_tab.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "utils/window_manager.h"

namespace desktop {
namespace {

// The page's buttons: text size 14, weight 400; outlined unless raised.
QString buttonStyle(bool raised, const QColor& accent) {
  QString common = "font-size: 14px; font-weight: 400; padding: 6px 14px; border-radius: 4px;";
  if (raised) return "QPushButton { " + common + " background: " + accent.name() + "; color: white; border: none; }"
                     " QPushButton:disabled { background: #9E9E9E; }";
  return "QPushButton { " + common + " background: transparent; color: " + accent.name() + "; border: 1px solid " +
         accent.name() + "; } QPushButton:disabled { color: #9E9E9E; border-color: #BDBDBD; }";
}

// A missing key or a value that is not a string reads as empty. With onWhenMissing only "0"
// switches the option off, otherwise only "1" switches it on, so "yes" is on in the first case and
// off in the second.
bool optionOn(const nlohmann::json& options, const char* key, bool onWhenMissing) {
  auto it = options.find(key);
  std::string value = it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
  return onWhenMissing ? value != "0" : value == "1";
}

// A row that flips its check box when clicked anywhere.
class OptionRow : public QWidget {
 public:
  OptionRow() {
    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    box = new QCheckBox;
    label = new QLabel;
    layout->addWidget(box);
    layout->addWidget(label);
    layout->addStretch();
    // The box has already toggled itself when clicked arrives. That is undone so that the flag
    // alone holds the state, and the redraw after onFlip sets the box to match. Calling setChecked
    // does not emit clicked, so this does not loop.
    QObject::connect(box, &QCheckBox::clicked, this, [this] {
      box->setChecked(!box->isChecked());  // the flag decides
      if (onFlip) onFlip();
    });
  }
  QCheckBox* box;
  QLabel* label;
  std::function<void()> onFlip;

 protected:
  // Handles clicks beside the box and on the label; an enabled box consumes its own clicks, so the
  // flag is not flipped twice.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && onFlip) onFlip();
  }
};

// The manager is a local of the coroutine, so it stays alive until the close call has been
// answered.
QCoro::Task<> closeWindow(engine::Engine* window) {
  utils::WindowManager windows(*window);
  engine::MethodReply reply = co_await windows.call("close");
}

}  // namespace

// The picker is a replaceable function with the system dialog as default. The dialog reports a
// cancel as an empty string, which becomes none here.
DirectoryPicker::DirectoryPicker()
    : pick([](QWidget* parent, const QString& start) -> std::optional<QString> {
        QString chosen = QFileDialog::getExistingDirectory(parent, QString(), start);
        return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
      }) {}

DirectoryPicker& directoryPicker(engine::Engine& window) { return window.global<DirectoryPicker>(); }

// Each chosen option adds a word with a leading space: all three give " startmenu desktopicon
// printer", none gives an empty string.
std::string InstallPageBody::optionsText(bool startMenu, bool desktopIcon, bool printer) {
  std::string text;
  if (startMenu) text += " startmenu";
  if (desktopIcon) text += " desktopicon";
  if (printer) text += " printer";
  return text;
}

InstallPageBody::InstallPageBody(engine::Engine& window) : window_(window), windowAlive_(&window) {
  auto& core = models::platformFFI(window).ffiBind();
  path.set(QString::fromStdString(core.installInstallPath()));
  // The last argument turns exceptions off, so bad JSON gives a discarded value. That and anything
  // else that is not an object are replaced by an empty object, which leaves both shortcuts on and
  // the printer off.
  auto options = nlohmann::json::parse(core.installInstallOptions(), nullptr, false);
  if (!options.is_object()) options = nlohmann::json::object();
  startMenuShortcuts.set(optionOn(options, "STARTMENUSHORTCUTS", true));
  desktopIcon.set(optionOn(options, "DESKTOPSHORTCUTS", true));
  printer.set(optionOn(options, "PRINTER", false));
  utils::windowManagerEvents(window).addListener(this);
  build();
}

// The engine may be gone before this widget, in which case there is no listener list left to
// touch.
InstallPageBody::~InstallPageBody() {
  if (windowAlive_) utils::windowManagerEvents(window_).removeListener(this);
}

// The theme, the application name and the core's answers are read once here; the lambda below
// reads the observables. Signals are connected in the setup callbacks, while values that change
// are applied to the widget that ui.add returns.
void InstallPageBody::build() {
  engine::Engine* w = &window_;
  auto tr = [w](const char* key) { return QString::fromStdString(common::translate(*w, key)); };
  common::ThemeMode mode = common::MyTheme::currentThemeMode(window_);
  QColor accent = common::MyTheme::themeOf(mode).accent;
  bool dark = mode == common::ThemeMode::dark;
  bool showRunWithoutInstall = !models::platformFFI(window_).ffiBind().installShowRunWithoutInstall();
  std::string appName = common::appName(window_);

  auto scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto view = new engine::ReactiveView([=, this](engine::ViewBuilder& ui) {
    if (!windowAlive_) return;
    bool enabled = buttonsEnabled.get();
    ui.add<QLabel>("title", [&](QLabel* title) {
      title->setText(tr("Installation"));
      title->setStyleSheet("font-size: 32px; font-weight: 400; margin-bottom: 12px;");
    });
    ui.row("path", [&] {
      ui.add<QLabel>({}, [&](QLabel* l) {
        l->setText(tr("Installation Path") + ":");
        l->setStyleSheet("font-size: 14px;");
      });
      auto field = ui.add<QLineEdit>({}, [](QLineEdit* e) {
        e->setReadOnly(true);
        e->setObjectName("installPath");
      });
      engine::syncText(field, path.get());
      auto change = ui.add<QPushButton>({}, [&](QPushButton* b) {
        b->setText(tr("Change Path"));
        b->setIcon(b->style()->standardIcon(QStyle::SP_DirIcon));
        b->setObjectName("changePath");
        b->setStyleSheet(buttonStyle(false, accent));
        QObject::connect(b, &QPushButton::clicked, this, [this] { engine::spawn(selectInstallPath()); });
      });
      change->setEnabled(enabled);
    });
    struct Option {
      const char* key;
      QString label;
      engine::Observable<bool>* flag;
    };
    // The first field serves as both the widget's key and its object name. The printer's label
    // embeds the application name in braces, so for "Foo" the translation key is "Install {Foo}
    // Printer".
    const Option rows[] = {{"startmenu", tr("Create start menu shortcuts"), &startMenuShortcuts},
                           {"desktopicon", tr("Create desktop icon"), &desktopIcon},
                           {"printer", tr(("Install {" + appName + "} Printer").c_str()), &printer}};
    for (const auto& option : rows) {
      auto row = ui.add<OptionRow>(option.key, [&](OptionRow* r) {
        r->setObjectName(option.key);
        r->label->setText(option.label);
        r->onFlip = [this, flag = option.flag] {
          // Only the box is disabled during an installation, while the row still receives clicks,
          // so the flag is tested here as well.
          if (buttonsEnabled.get()) flag->set(!flag->get());
        };
      });
      row->box->setChecked(option.flag->get());
      row->box->setEnabled(enabled);
    }
    auto agreement = ui.column("agreement", [&] {
      ui.row("tip", [&] {
        ui.add<QLabel>({}, [](QLabel* icon) {
          icon->setPixmap(icon->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
        });
        ui.add<QLabel>({}, [&](QLabel* tip) {
          tip->setText(tr("agreement_tip"));
          tip->setWordWrap(true);
          tip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        });
      });
      ui.add<QLabel>({}, [&](QLabel* link) {
        link->setObjectName("agreementLink");
        link->setText("<a href=\"" + QString(kPrivacyPolicyUrl) + "\">" + tr("End-user license agreement") + " \u2197</a>");
        link->setToolTip(kPrivacyPolicyUrl);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        QObject::connect(link, &QLabel::linkActivated, link,
                         [w](const QString& url) { common::launchWebLink(*w, url.toStdString()); });
      });
    });
    agreement->setObjectName("agreementBox");
    // A plain QWidget paints a style sheet background only with this attribute. The sheet selects
    // by object name so that the border does not spread to the labels inside.
    agreement->setAttribute(Qt::WA_StyledBackground);
    agreement->setContentsMargins(12, 10, 12, 10);
    agreement->setStyleSheet(QString("QWidget#agreementBox { border: 1px solid #BDBDBD; border-radius: 6px; background: %1; }")
                                 .arg(dark ? "#2B2B2B" : "#F2F2F2"));
    ui.row("buttons", [&] {
      if (inProgress.get()) {
        ui.add<QProgressBar>("progress", [](QProgressBar* bar) {
          // An equal minimum and maximum of 0 makes the bar a busy indicator, as no amount of
          // progress is known here.
          bar->setRange(0, 0);
          bar->setTextVisible(false);
          bar->setFixedHeight(4);
        });
      } else {
        // Without the bar, a stretch takes its place and keeps the buttons at the far end of the
        // row.
        ui.stretch();
      }
      auto button = [&](const char* name, QString text, QStyle::StandardPixmap icon, bool raised,
                        std::function<void()> action) {
        auto b = ui.add<QPushButton>(name, [&](QPushButton* made) {
          made->setObjectName(name);
          made->setText(text);
          made->setIcon(made->style()->standardIcon(icon));
          made->setStyleSheet(buttonStyle(raised, accent));
          QObject::connect(made, &QPushButton::clicked, made, action);
        });
        b->setEnabled(enabled);
      };
      button("cancel", tr("Cancel"), QStyle::SP_DialogCloseButton, false, [w] { engine::spawn(closeWindow(w)); });
      button("install", tr("Accept and Install"), QStyle::SP_DialogApplyButton, true, [this] { install(); });
      if (showRunWithoutInstall) {
        button("runWithoutInstall", tr("Run without install"), QStyle::SP_ComputerIcon, false,
               [w] { engine::spawn(models::platformFFI(*w).ffiBind().installRunWithoutInstall()); });
      }
    });
    ui.stretch();
  });
  view->setContentsMargins(30, 20, 30, 20);
  scroll->setWidget(view);
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
}

// Tests the flag again because it runs as a task of its own. A cancelled dialog leaves the path as
// it was.
QCoro::Task<> InstallPageBody::selectInstallPath() {
  if (!buttonsEnabled.get()) co_return;
  auto chosen = directoryPicker(window_).pick(this, path.get());
  if (!chosen) co_return;
  // Both this body and the window can disappear while the name is awaited, so the guard covers
  // both.
  auto alive = engine::guard(this, window_);
  std::string appName = co_await alive(models::platformFFI(window_).ffiBind().mainGetAppName());
  // The chosen folder is the parent: picking C:/Apps for an application named Foo sets
  // C:/Apps/Foo.
  path.set(QDir(*chosen).filePath(QString::fromStdString(appName)));
}

// The flag is cleared before anything is started, so a second click returns at the first line. The
// options and path are read at this moment, and the locked controls keep them from changing
// afterwards.
void InstallPageBody::install() {
  if (!buttonsEnabled.get()) return;
  buttonsEnabled.set(false);
  inProgress.set(true);
  std::string options = optionsText(startMenuShortcuts.get(), desktopIcon.get(), printer.get());
  engine::spawn(models::platformFFI(window_).ffiBind().installInstallMe(options, path.get().toStdString()));
}

// The session is closed first, then the hold on closing is lifted, and only then is the window
// asked to close. The lambda captures nothing and takes the engine as a parameter, since it is
// gone when this method returns but the coroutine is not.
void InstallPageBody::onWindowClose() {
  auto close = [](engine::Engine* w) -> QCoro::Task<> {
    auto alive = engine::guard(*w);
    co_await alive(models::globalFFI(*w).close());
    utils::WindowManager windows(*w);
    co_await alive(windows.setPreventClose(false));
    co_await alive(closeWindow(w));
  };
  engine::spawn(close(&window_));
}

// Wraps the body in a window with a single tab that cannot be closed, so it gets the same frame as
// other tabbed windows.
InstallPage::InstallPage(engine::Engine& window)
    : window_(window), windowAlive_(&window), controller_(makeWindowTabController(window, DesktopTabType::install)) {
  body_ = new InstallPageBody(window);
  TabInfo tab;
  tab.key = "install";
  tab.label = "install";
  tab.closable = false;
  tab.page = body_;
  controller_->add(tab);
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new DesktopTab(window, controller_));
}

// Takes the tab controller out of the window's registry along with the page, unless the window has
// gone first.
InstallPage::~InstallPage() {
  if (windowAlive_) window_.registry().remove<DesktopTabController>();
}

}  // namespace desktop
