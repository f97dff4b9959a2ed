/*
 * Builds the Home tab and keeps it current. The constructor starts a one-second timer that runs
 * refresh(), publishes serviceStopped_ in the window's registry and lays out the left pane, with a
 * ConnectionPage beside it unless the client is incoming-only. refresh() polls the core and calls
 * rebuild() when a polled value has changed. That bumps revision_, which the card area's view
 * reads, so the view gathers cardInputs() again and lets chooseHomeCard pick. A card's button
 * leads to runCardAction(), which may set a recheck flag for later refreshes to settle.
 */
#include "desktop/pages/desktop_home_page.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/launch_url.h"
#include "common/text_contrast.h"
#include "common/theme.h"
#include "common/toast.h"
#include "common/widgets/busy_indicator.h"
#include "common/widgets/link_text.h"
#include "common/widgets/muted_icon_button.h"
#include "common/widgets/muted_label.h"
#include "desktop/pages/connection_page.h"
#include "desktop/pages/desktop_tab_page.h"
#include "desktop/widgets/desktop_tab.h"
#include "desktop/widgets/online_status_widget.h"
#include "desktop/widgets/update_progress.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/server_model.h"
#include "models/state_model.h"
#include "plugin/plugin_ui_manager.h"
#include "utils/window_manager.h"

namespace desktop {
namespace {

constexpr const char* kStopServiceTag = "stop-service";
constexpr const char* kMakerSite = "https://norvane.example";

using models::core;

models::ServerModel& serverModel(engine::Engine& window) { return *models::globalFFI(window).serverModel; }

QLabel* label(const QString& text, const QString& style) {
  auto l = new QLabel(text);
  l->setStyleSheet(style);
  return l;
}

// A board beside a narrow accent bar.
QWidget* board(QWidget* content) {
  auto frame = new QWidget;
  auto row = new QHBoxLayout(frame);
  row->setContentsMargins(0, 0, 12, 0);
  row->setSpacing(10);
  auto bar = new QWidget;
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setFixedWidth(2);
  bar->setStyleSheet("background-color: #0071FF;");
  row->addWidget(bar);
  row->addWidget(content, 1);
  return frame;
}

// A muted icon of size 22 (a peer_icons name) in a box of side box, with its tooltip and name.
QToolButton* mutedIcon(engine::Engine& window, const QString& icon, QTransform turn, const QString& tooltip,
                       const QString& name, int box = 26) {
  auto b = new common::MutedIconButton(window, icon, 22, turn);
  b->setObjectName(name);
  b->setToolTip(tooltip);
  b->setFixedSize(box, box);
  return b;
}

}  // namespace

CopyField::CopyField(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  setFrame(false);
  setStyleSheet("background: transparent;");
}

void CopyField::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base call comes first and keeps the usual selection of the clicked word; the action runs
  // after it.
  QLineEdit::mouseDoubleClickEvent(event);
  if (onDoubleClick) onDoubleClick();
}

// The two mode flags are read once and are const. The layout is built from them here, so another
// mode takes a new page.
DesktopHomePage::DesktopHomePage(engine::Engine& window, QWidget* parent)
    : QWidget(parent),
      window_(window),
      incomingOnly_(core(window).isIncomingOnly()),
      outgoingOnly_(core(window).isOutgoingOnly()) {
  setObjectName("desktopHomePage");
  refreshTimer_ = common::periodic_immediate(this, std::chrono::seconds(1), [this] { return refresh(); });
  // Registered under a tag so that other code of this window can find and observe the same flag.
  // The destructor takes it out again.
  window.registry().put(serviceStopped_, kStopServiceTag);

  auto content = new QWidget;
  auto row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(buildLeftPane());
  if (!incomingOnly_) {
    auto divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setStyleSheet("color: rgba(128, 128, 128, 60);");
    row->addWidget(divider);
    row->addWidget(new ConnectionPage(window), 1);
  }
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(common::buildRemoteBlock(window, remoteBlocked_, content, true, common::canBeBlocked));
  // Deferred to the event loop so that the column is measured after the constructor has finished.
  if (incomingOnly_) engine::post(this, [this] { updateWindowSize(); });
}

// The incoming-only window follows the measured content of the left pane.
void DesktopHomePage::updateWindowSize() {
  // Found by object name, so this depends on the name buildLeftPane() gives the column. The width
  // 280 equals the fixed width of the incoming-only pane, and the height is the column's hint plus
  // 60: a hint of 420 gives 280 x 480.
  auto column = findChild<QWidget*>("leftPaneColumn");
  if (!column) return;
  QSize size(280, column->sizeHint().height() + 60);
  // A reference to the size kept for the window, not a copy. Comparing with it skips the resize
  // when nothing changed, and assigning it below updates the kept size before the target is asked
  // for.
  QSize& stored = common::imcomingOnlyHomeSize(window_);
  if (size == stored) return;
  stored = size;
  QSize target = common::getIncomingOnlyHomeSize(window_);
  engine::spawn(utils::WindowManager(window_).setSize(target.width(), target.height()));
}

DesktopHomePage::~DesktopHomePage() {
  // Compared by pointer: if another page has meanwhile put its own flag under the tag, that one
  // must stay registered.
  if (window_.registry().find<engine::Observable<bool>>(kStopServiceTag) == serviceStopped_) {
    window_.registry().remove<engine::Observable<bool>>(kStopServiceTag);
  }
  refreshTimer_->cancel();
}

QCoro::Task<> DesktopHomePage::refresh() {
  // The page or the window can go away while a call is suspended, and members are used after each
  // await, so all awaits here are wrapped in a guard on both.
  auto alive = engine::guard(this, window_);
  co_await alive(serverModel(window_).fetchID());
  std::string error = co_await alive(core(window_).mainGetError());
  // Comparing with the last value keeps the cards from being rebuilt on every pass; only a new,
  // changed or cleared error text triggers it.
  if (error != lastServiceError_) {
    lastServiceError_ = error;
    rebuild();
  }
  bool stopped = co_await alive(common::mainGetBoolOption(window_, kStopServiceTag));
  if (stopped != serviceStopped_->get()) {
    serviceStopped_->set(stopped);
    rebuild();
  }
  // Settles a permission that a card's button asked for: once it is granted, the flag drops and
  // the cards are chosen again. Until then the flag stays set and the next pass asks again, one
  // second later.
  auto recheck = [this](bool& flag, bool granted) {
    if (flag && granted) {
      flag = false;
      rebuild();
    }
  };
  // The outer test is not redundant with the one in the lambda: arguments are evaluated before the
  // call, so without it the permission would be queried on every pass even when nobody waits for
  // it.
  if (recheckScreenRecording_) recheck(recheckScreenRecording_, core(window_).mainIsCanScreenRecording(false));
  if (recheckAccessibility_) recheck(recheckAccessibility_, core(window_).mainIsProcessTrusted(false));
  if (recheckInputMonitoring_) recheck(recheckInputMonitoring_, core(window_).mainIsCanInputMonitoring(false));
}

QWidget* DesktopHomePage::buildLeftPane() {
  auto pane = new QWidget;
  pane->setObjectName("leftPane");
  // Keep 280 equal to the width that updateWindowSize() gives the window.
  pane->setFixedWidth(incomingOnly_ ? 280 : 200);
  auto outer = new QVBoxLayout(pane);
  outer->setContentsMargins(0, 0, 0, 0);
  auto scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet("QScrollArea, #leftPaneColumn { background: transparent; }");
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto columnWidget = new QWidget;
  // updateWindowSize() looks this name up and the style sheet above selects by it, so a rename has
  // to cover all three places.
  columnWidget->setObjectName("leftPaneColumn");
  auto column = new QVBoxLayout(columnWidget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!outgoingOnly_) column->addWidget(buildPresetPasswordWarning());
  if (common::isCustomClient(window_)) column->addWidget(loadPowered());
  QPixmap logo(QCoreApplication::applicationDirPath() + "/assets/logo.png");
  auto logoView = new QLabel;
  logoView->setObjectName("logo");
  logoView->setAccessibleName("Norvane");
  logoView->setFixedSize(180, 64);
  logoView->setAlignment(Qt::AlignCenter);
  // A missing or unreadable image file gives a null pixmap; the name is then drawn as text, in a
  // colour adapted to the page background.
  if (logo.isNull()) {
    logoView->setText("Norvane");
    common::styleByLook(window_, logoView, [](const common::ThemeData& look) {
      return QString("font-size: 30px; font-weight: bold; color: %1;")
          .arg(common::shadedToRead(QColor(0xFF0071FF), look.pageBackground).name());
    });
  } else {
    // Scaled to cover the box, not to fit into it: a 400 x 100 image grows by the larger ratio,
    // 0.64, to 256 x 64, and the centred label cuts 38 pixels off each side.
    logoView->setPixmap(logo.scaled(180, 64, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
  }
  column->addSpacing(12);
  column->addWidget(logoView, 0, Qt::AlignHCenter);
  column->addSpacing(12);
  column->addWidget(buildTip());
  if (!outgoingOnly_) {
    column->addWidget(buildIDBoard());
    column->addWidget(buildPasswordBoard());
  }
  column->addWidget(buildHelpCardArea());
  column->addWidget(buildPluginEntry(columnWidget));
  column->addStretch();
  scroll->setWidget(columnWidget);
  outer->addWidget(scroll, 1);
  // The line and the status row sit below the scroll area, outside the column that
  // updateWindowSize() measures.
  if (incomingOnly_) {
    auto line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    outer->addWidget(line);
    auto status = new OnlineStatusWidget(window_, [this] {
      // Measures 300 ms after the status widget's callback, and only if the home page is showing
      // by then, so that another page's window size is left alone.
      engine::singleShot(this, std::chrono::milliseconds(300), [this] {
        if (common::isInHomePage(window_)) updateWindowSize();
      });
    });
    outer->addWidget(status);
  }
  if (outgoingOnly_) {
    auto settings = mutedIcon(window_, "asset:settings.svg", {}, common::qtr(window_, "Settings"), "leftPaneSettings", 22);
    QObject::connect(settings, &QToolButton::clicked, settings, [this] { DesktopTabPage::onAddSetting(window_); });
    outer->addWidget(settings, 0, Qt::AlignLeft);
    outer->setContentsMargins(12, 0, 0, 6);
  }
  return pane;
}

// The entries plug-ins registered, in registration order; hidden while there are none.
QWidget* DesktopHomePage::buildPluginEntry(QWidget* parent) {
  auto holder = new QWidget(parent);
  holder->setObjectName("pluginEntries");
  auto layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  // The view inside the holder shows and hides the holder itself, so it keeps a pointer that turns
  // null when the holder is destroyed.
  QPointer<QWidget> self(holder);
  const plugin::PluginUiManager& manager = plugin::PluginUiManager::instance(window_);
  layout->addWidget(new engine::ReactiveView([self, &manager](engine::ViewBuilder& ui) {
    const auto& entries = manager.entries();
    for (const plugin::PluginUiManager::Entry& entry : entries) {
      // The revision is part of the key: revision 3 of "Tools" has the key "3/Tools", and a later
      // revision gets another key and thus a view of its own.
      ui.make(engine::Key(std::to_string(entry.revision) + "/" + entry.title), [&] { return entry.makeView(); });
    }
    if (self) self->setVisible(!entries.empty());
  }));
  return holder;
}

// Returns at once with a spinner in the holder. The answer arrives later and replaces the spinner
// with the warning, with an error text or with nothing.
QWidget* DesktopHomePage::buildPresetPasswordWarning() {
  auto holder = new QWidget;
  holder->setObjectName("presetPasswordWarning");
  auto layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  auto spinner = new common::BusyIndicator;
  spinner->setFixedSize(16, 16);
  layout->addWidget(spinner, 0, Qt::AlignCenter);
  QPointer<QWidget> target(holder);
  // The callbacks capture the engine's address instead of this, and use it only after they have
  // found the holder alive.
  engine::Engine* w = &window_;
  core(window_).isPresetPassword().then(
      [target, spinner, w](bool preset) {
        // Must come before the delete: the spinner is a child of the holder, so if the holder is
        // gone the spinner has been deleted with it.
        if (!target) return;
        delete spinner;
        // The warning needs both a preset password and the option set to exactly "N"; any other
        // value leaves the holder empty.
        if (!preset || core(*w).mainGetBuildinOption("remove-preset-password-warning") != "N") return;
        auto box = new QWidget;
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet("background-color: #FFEB3B;");
        auto col = new QVBoxLayout(box);
        auto title = label(common::qtr(*w, "Security Alert"), "color: red; font-size: 18px; font-weight: bold;");
        title->setAlignment(Qt::AlignCenter);
        col->addWidget(title);
        col->addSpacing(8);
        auto text = label(common::qtr(*w, "preset_password_warning"), "color: red;");
        text->setWordWrap(true);
        col->addWidget(text);
        target->layout()->addWidget(box);
      },
      [target, spinner](const std::exception& error) {
        if (!target) return;
        delete spinner;
        target->layout()->addWidget(new QLabel(QString("Error: ") + error.what()));
      });
  return holder;
}

QWidget* DesktopHomePage::loadPowered() {
  // An empty widget instead of null, because the caller adds the result to its layout unchecked.
  if (core(window_).mainGetBuildinOption("hide-powered-by-me") == "Y") return new QWidget;
  auto link = new common::LinkText;
  link->setObjectName("poweredBy");
  link->setText("Alimentato da Brastel");
  link->setStyleSheet("font-size: 9px; color: rgba(128, 128, 128, 128); margin-top: 6px;");
  link->setOnPressed([this] { common::launchWebLink(window_, kMakerSite); });
  return link;
}

QWidget* DesktopHomePage::buildTip() {
  auto tip = new QWidget;
  auto col = new QVBoxLayout(tip);
  col->setContentsMargins(12, 0, 12, 0);
  if (!outgoingOnly_) {
    col->addWidget(label(common::qtr(window_, "Your Desktop"), "font-size: 19px; font-weight: 500;"));
    col->addSpacing(10);
  }
  auto text = new common::MutedLabel(window_, common::qtr(window_, outgoingOnly_ ? "outgoing_only_desk_tip" : "desk_tip"), 12);
  text->setObjectName("deskTip");
  text->setWordWrap(true);
  col->addWidget(text);
  col->addSpacing(10);
  return tip;
}

QWidget* DesktopHomePage::buildIDBoard() {
  auto content = new QWidget;
  auto col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto header = new QHBoxLayout;
  auto title = new common::MutedLabel(window_, common::qtr(window_, "ID"), 14);
  title->setObjectName("idBoardTitle");
  header->addWidget(title);
  header->addStretch();
  auto more = new QToolButton;
  more->setObjectName("idBoardSettings");
  more->setText(QString::fromUtf8("\u22EE"));
  more->setToolTip(common::qtr(window_, "Settings"));
  more->setAutoRaise(true);
  more->setFixedSize(26, 26);
  more->setStyleSheet("QToolButton { font-size: 18px; border-radius: 15px; border: none; }"
                      "QToolButton:hover { background: palette(window); }");
  QObject::connect(more, &QToolButton::clicked, more, [this] { DesktopTabPage::onAddSetting(window_); });
  header->addWidget(more);
  col->addLayout(header);
  auto field = new CopyField;
  field->setObjectName("ownIdField");
  QFont font = field->font();
  font.setPixelSize(22);
  field->setFont(font);
  serverModel(window_).serverId->bind(field);
  // The raw field pointer is fine to capture because the handler is stored in that same field and
  // dies with it. It copies the whole text, not just the word that the double click selected.
  field->onDoubleClick = [this, field] {
    QApplication::clipboard()->setText(field->text());
    common::showToast(window_, common::translate(window_, "Copied"));
  };
  col->addWidget(field);
  auto frame = board(content);
  frame->setObjectName("idBoard");
  return frame;
}

QWidget* DesktopHomePage::buildPasswordBoard() {
  // Read once outside the builder, so the "change" button's presence is fixed for the life of this
  // board, while showOneTime is worked out on each run.
  const bool settingsDisabled = core(window_).isDisableSettings();
  auto view = new engine::ReactiveView([this, settingsDisabled](engine::ViewBuilder& ui) {
    const models::ServerModel& model = serverModel(window_).watched();
    // False as soon as either rule excludes a one-time password: approval by click alone is
    // enough, whatever the verification method. It decides both the refresh button and whether a
    // double click copies.
    const bool showOneTime = model.approveMode != "click" && model.verificationMethod() != "use-permanent-password";
    auto title = ui.make("title", [this] { return new common::MutedLabel(window_, common::qtr(window_, "One-time Password"), 14); });
    title->setObjectName("passwordBoardTitle");
    ui.row("row", [&] {
      auto field = ui.add<CopyField>("password", [this](CopyField* f) {
        f->setObjectName("passwordField");
        QFont font = f->font();
        font.setPixelSize(15);
        f->setFont(font);
        serverModel(window_).passwordField->bind(f);
      });
      // Assigned on each run of the builder and not in the field's setup callback above, because
      // it captures showOneTime by value and would otherwise keep the first one.
      field->onDoubleClick = [this, field, showOneTime] {
        if (!showOneTime) return;
        QApplication::clipboard()->setText(field->text());
        common::showToast(window_, common::translate(window_, "Copied"));
      };
      if (showOneTime) {
        ui.make("refresh", [this] {
          // The refresh symbol turned upside down.
          auto b = mutedIcon(window_, "refresh", QTransform().rotate(180), common::qtr(window_, "Refresh Password"),
                             "refreshPassword");
          QObject::connect(b, &QToolButton::clicked, b, [this] {
            engine::spawn(core(window_).mainUpdateTemporaryPassword());
          });
          return b;
        });
      }
      if (!settingsDisabled) {
        ui.make("change", [this] {
          auto b = mutedIcon(window_, "edit", {}, common::qtr(window_, "Change Password"), "changePassword");
          QObject::connect(b, &QToolButton::clicked, b, [this] { DesktopTabPage::onAddSetting(window_, SettingsTabKey::safety); });
          return b;
        });
      }
    });
  });
  auto frame = board(view);
  frame->setObjectName("passwordBoard");
  return frame;
}

// A snapshot for chooseHomeCard. Most values are asked for on the spot, but the service error and
// the stopped flag are those of the last refresh(). The permission and daemon checks pass false,
// where runCardAction() passes true.
HomeCardInputs DesktopHomePage::cardInputs() const {
  auto& c = core(window_);
  HomeCardInputs in;
  in.customClient = common::isCustomClient(window_);
  in.incomingOnly = incomingOnly_;
  in.outgoingOnly = outgoingOnly_;
  in.updateUrl = state_model::stateGlobal(window_).updateUrl.get();
  in.updateCardClosed = updateCardClosed_;
  in.uriPrefix = c.mainUriPrefixSync();
  in.appName = c.mainGetAppNameSync();
  in.newVersion = c.mainGetNewVersion();
  in.installed = c.mainIsInstalled();
  in.lastServiceError = lastServiceError_;
  in.canScreenRecording = c.mainIsCanScreenRecording(false);
  in.processTrusted = c.mainIsProcessTrusted(false);
  in.canInputMonitoring = c.mainIsCanInputMonitoring(false);
  in.serviceStopped = serviceStopped_->get();
  in.installedDaemon = c.mainIsInstalledDaemon(false);
  return in;
}

QWidget* DesktopHomePage::buildHelpCardArea() {
  return new engine::ReactiveView([this](engine::ViewBuilder& ui) {
    // The value is dropped on purpose: reading it inside the builder ties the view to revision_.
    // Without this line rebuild() would no longer reach the cards.
    revision_.get();
    HomeCardChoice choice = chooseHomeCard(cardInputs());
    if (choice.card) {
      const HomeCard card = *choice.card;
      // Kind and text together identify the card: kind 2 with the text "Abc" gives "2:Abc". Two
      // service errors with different texts therefore count as different cards.
      const std::string key = std::to_string(static_cast<int>(card.kind)) + ":" + card.text;
      ui.make(key, [this, card] { return buildInstallCard(card); });
    } else if (choice.quitButton) {
      ui.row("quit", [&] {
        ui.stretch("left");
        ui.make("quitButton", [this] {
          auto quit = new QPushButton(common::qtr(window_, "Quit"));
          quit->setObjectName("quitButton");
          QObject::connect(quit, &QPushButton::clicked, quit, [] { QCoreApplication::quit(); });
          return quit;
        });
      });
    }
  });
}

QWidget* DesktopHomePage::buildInstallCard(const HomeCard& card) {
  auto outer = new QWidget;
  outer->setObjectName("helpCard");
  auto outerLayout = new QVBoxLayout(outer);
  outerLayout->setContentsMargins(0, 0, 0, 0);
  // A card that is not to be drawn still yields a widget, since the view's factory has to return
  // one; it is empty, without margins, and goes by another name.
  if (!homeCardDrawn(card, core(window_).mainGetBuildinOption("hide-help-cards") == "Y")) {
    outer->setObjectName("hiddenHelpCard");
    return outer;
  }
  outerLayout->setContentsMargins(0, 20, 0, incomingOnly_ ? 20 : 0);
  auto box = new QFrame;
  box->setObjectName("helpCardBox");
  box->setStyleSheet("#helpCardBox { border-radius: 8px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                     " stop:0 #E0459E, stop:1 #8A46D9); } QLabel { color: white; }");
  auto col = new QVBoxLayout(box);
  col->setContentsMargins(16, 16, 16, 16);
  if (!card.title.empty()) {
    auto title = label(common::qtr(window_, card.title), "font-size: 15px; font-weight: bold;");
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
  }
  if (!card.text.empty()) {
    // Only the text is a translation key; the suffix is appended as it is.
    auto text = label(common::qtr(window_, card.text) + QString::fromStdString(card.textSuffix), "font-size: 13px;");
    text->setObjectName("helpCardText");
    text->setWordWrap(true);
    col->addWidget(text);
  }
  if (!card.button.empty()) {
    auto button = new QPushButton(common::qtr(window_, card.button));
    button->setObjectName("helpCardButton");
    button->setFixedWidth(150);
    // The card is captured by value because the parameter is a reference and the click comes long
    // after this method has returned.
    QObject::connect(button, &QPushButton::clicked, button, [this, card] { runCardAction(card); });
    col->addWidget(button, 0, Qt::AlignHCenter);
  }
  if (card.help) {
    auto help = new common::LinkText;
    help->setText(common::qtr(window_, *card.help));
    help->setAlignment(Qt::AlignCenter);
    help->setStyleSheet("font-size: 12px; color: white;");
    std::string link = card.link.value_or("");
    // The link passes through translate as well, so a language can supply a page of its own.
    help->setOnPressed([this, link] { common::launchWebLink(window_, common::translate(window_, link)); });
    col->addWidget(help);
  }
  if (card.closeButton) {
    // Parented to the box but kept out of its layout, so it lies over the content in the top left
    // corner and is deleted with the box.
    auto close = new QToolButton(box);
    close->setObjectName("helpCardClose");
    close->setText(QString::fromUtf8("\u2715"));
    close->setStyleSheet("color: white; border: none; font-size: 16px;");
    close->setFixedSize(20, 20);
    close->move(0, 0);
    QObject::connect(close, &QToolButton::clicked, close, [this] {
      // A plain bool that the view cannot observe, hence the explicit rebuild(). It lives in this
      // page only, so a new page starts with the card allowed again.
      updateCardClosed_ = true;
      rebuild();
    });
  }
  outerLayout->addWidget(box);
  return outer;
}

void DesktopHomePage::runCardAction(const HomeCard& card) {
  auto& c = core(window_);
  switch (card.kind) {
    case HomeCardKind::update:
      // An installed copy updates itself from the announced URL; one that is run without
      // installation is sent to the download page.
      if (c.mainIsInstalled()) {
        update_progress::handleUpdate(window_, state_model::stateGlobal(window_).updateUrl.get());
      } else {
        common::launchWebLink(window_, kDownloadPage);
      }
      break;
    case HomeCardKind::screenRecording:
      c.mainIsCanScreenRecording(true);
      // The user grants the permission outside this window and nothing reports it back here, so
      // the flag makes refresh() poll until it is granted. The two cases below work the same way.
      recheckScreenRecording_ = true;
      break;
    case HomeCardKind::accessibility:
      c.mainIsProcessTrusted(true);
      recheckAccessibility_ = true;
      break;
    case HomeCardKind::inputMonitoring:
      c.mainIsCanInputMonitoring(true);
      recheckInputMonitoring_ = true;
      break;
    // Sets no recheck flag: the card goes by what cardInputs() reads the next time the view runs.
    case HomeCardKind::installDaemon: c.mainIsInstalledDaemon(true); break;
    case HomeCardKind::serviceError: break;
  }
}

}  // namespace desktop
