/*
 * Builds the Security tab from a SafetyState shared by all its cards. Safety creates the state and
 * the page, and the page's builder calls SafetyPieces::build, which lays out the lock card and the
 * setting cards from the stored options. Changes that affect other controls go through
 * SafetyState::rebuild, which makes the page build everything again; the whitelist and PIN rows
 * refresh alone through a RebuildingView, and the ID and password cards follow the server model.
 * Widgets hold the state by shared pointer, while the state holds the page weakly, so neither
 * keeps the other alive in a cycle.
 */
#include "desktop/pages/security_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/remote_block.h"
#include "common/security_guards.h"
#include "common/widgets/dialog/change_id_dialog.h"
#include "common/widgets/dialog/unlock_pin_dialogs.h"
#include "common/widgets/dialog/whitelist_dialog.h"
#include "common/widgets/setting_widgets/setting_widgets.h"
#include "desktop/pages/security_password_card.h"
#include "desktop/pages/security_rows.h"
#include "desktop/pages/security_tfa_card.h"
#include "desktop/pages/setting_controls.h"
#include "desktop/pages/settings_tab_page.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/server_model.h"

namespace desktop_setting_page {

namespace {

using models::core;

enum class AccessMode { custom, full, view };

// An unset or unrecognised stored value reads as custom, so the permission boxes are then shown
// with their own options.
AccessMode accessMode(engine::Engine& window) {
  const std::string stored = core(window).mainGetOptionSync("access-mode");
  if (stored == "full") return AccessMode::full;
  if (stored == "view") return AccessMode::view;
  return AccessMode::custom;
}

// A whole number from 0 to 65535 in decimal without leading zeros.
bool isPortNumber(const QString& text) {
  // The pattern limits the text to five digits, which keeps toInt far from overflow, and the
  // comparison does the rest: "0" and "65535" pass, "080" fails the pattern, and "65536" matches
  // it but fails the limit.
  static const QRegularExpression digits("^(0|[1-9][0-9]{0,4})$");
  return digits.match(text).hasMatch() && text.toInt() <= 65535;
}

// The number sub-row: the field filled with the stored value, "Apply" once it was edited.
QWidget* numberSubRow(engine::Engine& window, const std::string& labelKey, const std::string& key, const char* hint,
                      bool switchOn, bool unlocked) {
  const bool enabled = switchOn && unlocked && !common::isOptionFixed(window, key);
  auto holder = new QWidget;
  auto row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  auto field = new QLineEdit(QString::fromStdString(core(window).mainGetOptionSync(key)));
  field->setObjectName(QString::fromStdString("number:" + key));
  field->setFixedWidth(95);
  field->setPlaceholderText(hint);
  field->setEnabled(enabled);
  auto apply = new QPushButton(QString::fromStdString(common::translate(window, "Apply")));
  apply->setObjectName(QString::fromStdString("apply:" + key));
  apply->setEnabled(false);
  row->addWidget(field);
  row->addSpacing(8);
  row->addWidget(apply);
  row->addStretch(1);
  // One unfitting character empties the whole field: typing "a" after "211" leaves nothing. The
  // signal textEdited is sent for user edits only, so clear() does not call this handler again. An
  // empty field is accepted, and Apply becomes available for it too.
  QObject::connect(field, &QLineEdit::textEdited, field, [field, apply, enabled](const QString& text) {
    if (!text.isEmpty() && !isPortNumber(text)) field->clear();
    apply->setEnabled(enabled);
  });
  engine::Engine* w = &window;
  // Apply is switched off first, so the same text cannot be sent twice without another edit. An
  // empty field stores an empty string; the hint is only a placeholder and is never stored.
  QObject::connect(apply, &QPushButton::clicked, apply, [w, key, field, apply] {
    apply->setEnabled(false);
    engine::spawn(core(*w).mainSetOption(key, field->text().toStdString()));
  });
  return SubLabeledWidget(window, labelKey, holder, enabled);
}

class SafetyPieces {
 public:
  explicit SafetyPieces(std::shared_ptr<SafetyState> state) : state_(std::move(state)), window_(*state_->window) {}

  void build(QVBoxLayout* column) {
    // A null result means that no lock card is needed. On unlocking, the flag must be cleared
    // before the rebuild, because the pieces read it while they are built and would otherwise come
    // out disabled again.
    if (QWidget* lockCard = lock(window_, state_->locked, "Unlock Security Settings", [state = state_] {
          state->locked = false;
          state->rebuild();
        })) {
      column->addWidget(lockCard);
    }
    auto cards = new QWidget;
    cards->setObjectName("securityCards");
    auto list = new QVBoxLayout(cards);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(10);
    list->addWidget(permissions());
    list->addWidget(passwordCard(state_));
    list->addWidget(tfaCard(state_));
    if (!common::isChangeIdDisabled(window_)) list->addWidget(changeId());
    list->addWidget(more());
    // The block lies over the container as a whole, in addition to the disabled state of the
    // single controls. Its observable stays true: unlocking does not lift it but builds a new
    // container without one.
    if (state_->locked) {
      common::preventMouseKeyBuilder(std::make_shared<engine::Observable<bool>>(true), cards);
    }
    column->addWidget(cards);
  }

 private:
  bool unlocked() const { return state_->enabled(); }

  QWidget* permissions() {
    const AccessMode mode = accessMode(window_);
    const std::string custom = common::defaultOptionAccessMode(window_);
    std::vector<std::string> values;
    for (const char* label : {"Custom", "Full Access", "Screen Share"}) values.push_back(common::translate(window_, label));
    const std::string initial = mode == AccessMode::full ? "full" : mode == AccessMode::view ? "view" : "";
    engine::Engine* w = &window_;
    auto combo = new setting_widgets::ComboBox(
        window_, {custom, "full", "view"}, values, initial,
        [w, state = state_](const std::string& key) {
          // The lambda has no captures and takes all it needs as parameters. Parameters are copied
          // into the coroutine's frame, whereas captures would belong to the temporary lambda,
          // which is gone once the coroutine first suspends. The rebuild waits for the option to
          // be stored, because accessMode reads it back.
          engine::spawn([](engine::Engine* window, std::string value, std::shared_ptr<SafetyState> state) -> QCoro::Task<> {
            const std::string option = "access-mode";
            auto alive = engine::guard(*window);
            co_await alive(core(*window).mainSetOption(option, value));
            state->rebuild();
          }(w, key, state));
        },
        unlocked() && !common::isOptionFixed(window_, "access-mode"));
    combo->setObjectName("accessMode");
    auto card = new Card(window_, "Permissions", {combo});
    card->setObjectName("permissionsCard");
    // Full access gives each box below a fakeValue of true and screen share one of false, so they
    // display the mode rather than their stored options. In custom mode the optional stays empty.
    std::optional<bool> fake;
    if (mode == AccessMode::full) fake = true;
    if (mode == AccessMode::view) fake = false;
    std::vector<std::pair<const char*, const char*>> boxes{
        {"Enable keyboard/mouse", "enable-keyboard"},
        {"Enable clipboard", "enable-clipboard"},
        {"Enable file transfer", "enable-file-transfer"},
        {"Enable audio", "enable-audio"},
        {"Enable camera", "enable-camera"},
        {"Enable terminal", "enable-terminal"},
        {"Enable TCP tunneling", "enable-tunnel"},
        {"Enable remote restart", "enable-remote-restart"},
        {"Enable recording session", "enable-record-session"}};
    // The core reports the implementations as text, where "[]" is an empty list. The entry is
    // added here, before the last one, to keep its place in the order.
    if (core(window_).mainSupportedPrivacyModeImpls() != "[]") boxes.emplace_back("Enable privacy mode", "enable-privacy-mode");
    boxes.emplace_back("Enable remote configuration modification", "allow-remote-config-modification");
    for (const auto& [label, key] : boxes) {
      card->addChild(new OptionCheckBox(window_, label, key, {.enabled = unlocked(), .fakeValue = fake}));
    }
    return card;
  }

  QWidget* changeId() {
    engine::Engine* w = &window_;
    auto state = state_;
    // The listener rebuilds the card when the model notifies, which keeps the button in step with
    // the connection status. It needs both the unlock and a status above 0, so 0 and negative
    // values disable it.
    return serverModelListener(window_, [w, state] {
      const int status = models::globalFFI(*w).serverModel->connectStatusNum;
      auto button = Button(*w, "Change ID", [w] { dialog::changeIdDialog(*w); }, {.enabled = state->enabled() && status > 0});
      button->setObjectName("changeId");
      auto card = new Card(*w, "ID", {indentedBy(0, button, false)});
      card->setObjectName("idCard");
      return static_cast<QWidget*>(card);
    });
  }

  QWidget* more() {
    auto card = new Card(window_, "Security", {});
    card->setObjectName("securityCard");
    // Sharing RDP sessions is a Windows matter; the target here is macOS.
    card->addChild(new OptionCheckBox(window_, "Deny LAN discovery", "enable-lan-discovery",
                                      {.enabled = unlocked(), .reverse = true}));
    directIp(card);
    card->addChild(whitelist());
    autoDisconnect(card);
    card->addChild(new OptionCheckBox(window_, "keep-awake-during-incoming-sessions-label",
                                      "keep-awake-during-incoming-sessions", {.enabled = unlocked()}));
    // These two settings are offered only for an installed program; otherwise the card ends with
    // the keep-awake option.
    if (core(window_).mainIsInstalled()) {
      card->addChild(
          new OptionCheckBox(window_, "allow-only-conn-window-open-tip", "allow-only-conn-window-open", {.enabled = unlocked()}));
      if (!common::isUnlockPinDisabled(window_)) card->addChild(unlockPin());
    }
    return card;
  }

  // A switch whose change rebuilds the tab, and its number sub-row while it is on.
  void switchWithNumber(Card* card, const char* labelKey, const char* key, const char* subLabel, const char* subKey,
                        const char* hint) {
    // The sub-row's presence depends on the stored option, so a change has to rebuild the tab for
    // it to appear or vanish. A plain repaint of the box would leave the old layout.
    card->addChild(new OptionCheckBox(window_, labelKey, key,
                                      {.enabled = unlocked(), .update = [state = state_](bool) { state->rebuild(); }}));
    if (common::mainGetBoolOptionSync(window_, key)) {
      // The row is only made while the switch is on, hence the constant true for switchOn.
      card->addChild(numberSubRow(window_, subLabel, subKey, hint, true, unlocked()));
    }
  }

  void directIp(Card* card) {
    switchWithNumber(card, "Enable direct IP access", "direct-server", "Port", "direct-access-port", "21118");
  }

  void autoDisconnect(Card* card) {
    switchWithNumber(card, "auto_disconnect_option_tip", "allow-auto-disconnect", "Timeout in minutes",
                     "auto-disconnect-timeout", "10");
  }

  QWidget* whitelist() {
    engine::Engine* w = &window_;
    auto state = state_;
    // RebuildingView runs its builder inside its own constructor, before the row variable has a
    // value, so the builder gets a shared holder that is filled right afterwards. The QPointer
    // inside turns null when the view is destroyed, so a dialog that reports back after a tab
    // rebuild finds nothing to refresh.
    auto view = std::make_shared<QPointer<RebuildingView>>();
    auto row = new RebuildingView([w, state, view] {
      const bool set = common::whitelistNotEmpty(*w);
      auto warning = new QLabel(QString::fromUtf8("\u26A0"));
      warning->setStyleSheet("color: #FFCC00; font-size: 16px;");
      warning->setVisible(set);
      std::function<void()> open;
      if (state->enabled()) {
        open = [w, view] {
          engine::spawn(dialog::changeWhiteList(*w, [view] {
            if (*view) (*view)->rebuild();
          }));
        };
      }
      auto tile = new SwitchRow(*w, "Use IP Whitelisting",
                                {.checked = set,
                                 .boxEnabled = !common::isOptionFixed(*w, "whitelist"),
                                 .labelEnabled = state->enabled(),
                                 .mark = warning,
                                 .onTap = open});
      tile->setToolTip(QString::fromStdString(common::translate(*w, "whitelist_tip")));
      return static_cast<QWidget*>(tile);
    });
    *view = row;
    return row;
  }

  QWidget* unlockPin() {
    engine::Engine* w = &window_;
    auto state = state_;
    auto view = std::make_shared<QPointer<RebuildingView>>();
    // The PIN is read once per build and handed to the dialog as the current one. The rebuild
    // after a change is therefore needed for the next dialog too, not just for the check mark.
    auto row = new RebuildingView([w, state, view] {
      const std::string pin = core(*w).mainGetUnlockPin();
      std::function<void()> open;
      if (state->enabled()) {
        open = [w, pin, view] {
          dialog::changeUnlockPinDialog(*w, pin, [view] {
            if (*view) (*view)->rebuild();
          });
        };
      }
      // The box also follows a fixed whitelist, as the PIN has no option of its own.
      return static_cast<QWidget*>(new SwitchRow(*w, "Unlock with PIN",
                                                 {.checked = !pin.empty(),
                                                  .boxEnabled = !common::isOptionFixed(*w, "whitelist"),
                                                  .labelEnabled = state->enabled(),
                                                  .onTap = open}));
    });
    *view = row;
    return row;
  }

  // Must stay declared before window_, which is initialised from it; members are initialised in
  // the order of declaration.
  std::shared_ptr<SafetyState> state_;
  engine::Engine& window_;
};

}  // namespace

// Does nothing while page is null, which is the case before Safety has assigned it and after the
// page was destroyed.
void SafetyState::rebuild() const {
  if (page) page->rebuild();
}

// The first build happens here, so the layout has to exist by then, and the builder must not rely
// on the caller already having the finished view.
RebuildingView::RebuildingView(std::function<QWidget*()> build, QWidget* parent) : QWidget(parent), build_(std::move(build)) {
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

// The old child is hidden at once but deleted later, because a rebuild may be started by a signal
// from a widget inside that child, and deleting it on the spot would destroy the sender during its
// own signal. The builder must return a widget, as the result is used without a null check.
void RebuildingView::rebuild() {
  if (child_) {
    child_->hide();
    child_->deleteLater();
  }
  child_ = build_();
  layout()->addWidget(child_);
  // At once rather than on the next loop turn, so the view never shows a gap.
  if (isVisible()) child_->show();
}

QWidget* serverModelListener(engine::Engine& window, std::function<QWidget*()> build) {
  auto view = new RebuildingView(std::move(build));
  // The subscription is held by the handler of the destroyed signal and cancelled there, so the
  // model stops calling once the view is gone. The QPointer covers a notification that still
  // arrives in between.
  auto subscription = std::make_shared<engine::Subscription>(
      models::globalFFI(window).serverModel->listen([target = QPointer<RebuildingView>(view)] {
        if (target) target->rebuild();
      }));
  QObject::connect(view, &QObject::destroyed, [subscription] { subscription->cancel(); });
  return view;
}

// An installed program starts locked, any other unlocked. The page is stored in the state only
// after it has been constructed, so the pieces must not expect state->page to be set during its
// constructor.
QWidget* Safety(engine::Engine& window) {
  auto state = std::make_shared<SafetyState>();
  state->window = &window;
  state->locked = core(window).mainIsInstalled();
  auto safety = std::make_shared<SafetyPieces>(state);
  auto page = new SettingsTabPage([safety](QVBoxLayout* column) { safety->build(column); });
  page->setObjectName("securityTab");
  state->page = page;
  return page;
}

}  // namespace desktop_setting_page
