/*
 * Offers the buttons for one client of the connection manager: answering a request, ending a
 * connection, voice calls, switching sides and elevation. A reactive view picks the buttons from
 * the client's state at each build, and buildButton stores their actions in two maps under the
 * button's key. A click or press looks its action up there and runs it through the click guard.
 * Most actions go to CmClientActions, which spawns core calls without waiting for them; the audio
 * menu is opened by the panel itself.
 */
#include "desktop/pages/cm_control_panel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "common/common.h"
#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/msg_box.h"
#include "common/overlay_host.h"
#include "common/text_contrast.h"
#include "common/theme.h"
#include "common/widgets/setting_widgets/audio_input.h"
#include "desktop/pages/server_page.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "generated_bridge/kestrio_impl.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/server_model.h"
#include "utils/window_manager.h"

namespace desktop {
namespace {

constexpr int kButtonHeight = 28;
constexpr int kDeviceRowHeight = 18;
constexpr int kDeviceNameWidth = 220;

using models::core;

// A fill under a white text, or (no fill) a grey text and border on the page.
struct ButtonLook {
  std::optional<QColor> fill;
};

const ButtonLook kBlue{QColor(0xFF0071FF)};
const ButtonLook kGreen{QColor(0xFF2E9E48)};
const ButtonLook kRed{QColor(0xFFE5484D)};
const ButtonLook kPurple{QColor(0xFF8E4FE0)};
const ButtonLook kOutlined{};

// The button's style sheet in the window's look: a fill deepened until its white text reads, a grey shaded until
// it reads on the page.
QString buttonSheet(engine::Engine& window, const ButtonLook& look) {
  const QString sheet = "QPushButton { background: %1; color: %2; border: %3; border-radius: 6px; padding: 0 10px; }";
  // The one-pass arg() matters little here, but the order does: background, text colour, border.
  if (look.fill) return sheet.arg(common::darkenedUnder(*look.fill, Qt::white).name(), "white", "none");
  const common::ThemeData& theme = common::MyTheme::themeOf(common::MyTheme::shell(window).mode.get());
  const QString grey = common::shadedToRead(QColor(0xFF888888), theme.pageBackground).name();
  return sheet.arg("transparent", grey, "1px solid " + grey);
}

// A panel button that also reports where it was pressed.
class PanelButton : public QPushButton {
 public:
  std::function<void(QPoint)> onPress;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // The base class comes first, so the button still goes down and emits clicked on release.
    QPushButton::mousePressEvent(event);
    if (onPress) onPress(event->globalPosition().toPoint());
  }
};

// A rounded 28-high button with the translated text (and an icon glyph before it); a click runs the click
// action the last build gave for its key, a press its press action, both through the click guard.
QPushButton* buildButton(engine::ViewBuilder& ui, engine::Engine& window, int connId, CmControlPanel::Actions& actions,
                         CmControlPanel::TapActions& tapDowns, const std::string& key, const ButtonLook& look,
                         std::function<void()> onClick, const QString& icon = {}, const std::string& tooltip = {},
                         std::function<void(QPoint)> onTapDown = {}) {
  engine::Engine* w = &window;
  // The handlers are tied to the key, not to an action, and read the map when they fire. A later
  // build can so replace an action without connecting again. The maps are held by reference and
  // must outlive the button.
  auto button = ui.add<PanelButton>(key, [w, connId, &actions, &tapDowns, key](PanelButton* b) {
    QObject::connect(b, &QPushButton::clicked, [w, connId, &actions, key] {
      auto it = actions.find(key);
      if (it != actions.end() && it->second) server_page::checkClickTime(*w, connId, it->second);
    });
    b->onPress = [w, connId, &tapDowns, key](QPoint at) {
      auto it = tapDowns.find(key);
      if (it == tapDowns.end() || !it->second) return;
      // The action is copied into the closure together with the position, so it does not depend on
      // the map's entry staying as it was.
      server_page::checkClickTime(*w, connId, [action = it->second, at] { action(at); });
    };
  });
  // Overwrites the entry of the build before. Two buttons with one key in the same build would
  // share the last action; "Accept" appears twice below, but in branches that exclude each other.
  // An empty function is allowed and makes the click do nothing.
  actions[key] = std::move(onClick);
  tapDowns[key] = std::move(onTapDown);
  const QString text = QString::fromStdString(common::translate(window, key));
  button->setObjectName(QString::fromStdString(key));
  button->setText(icon.isEmpty() ? text : icon + "  " + text);
  button->setFixedHeight(kButtonHeight);
  if (!tooltip.empty()) button->setToolTip(QString::fromStdString(common::translate(window, tooltip)));
  button->setStyleSheet(buttonSheet(window, look));
  return button;
}

void minimizeWindow(engine::Engine& window) { engine::spawn(utils::WindowManager(window).minimize()); }

}  // namespace

CmControlPanel::CmControlPanel(engine::Engine& window, models::ServerModel& model, std::shared_ptr<models::Client> client)
    : window_(window), model_(model), client_(std::move(client)), act_{&window_, &model_, client_} {
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(10, 0, 10, 10);
  engine::Engine* w = &window_;
  // The button actions capture a copy of act_ rather than the panel, so they do not need it to
  // exist when they run. The one that does need it, the audio menu, is guarded.
  auto view = new engine::ReactiveView([this, w, act = act_](engine::ViewBuilder& ui) {
    model_.watched();
    const models::Client& c = *client_;
    const int id = c.id;
    ui.stretch("top");
    // Authorization is tested first: "disconnected" decides the buttons only for a client that was
    // let in.
    if (!c.authorized) {
      if (elevationOffered() && clickApprovalAllowed()) {
        ui.row("elevateRow", [&] {
          // Both requests are started in this order and the window is then minimized; none of the
          // steps waits for the one before to finish.
          buildButton(ui, *w, id, actions_, tapDowns_, "Accept and Elevate", kGreen, [act, w] {
            act.accept();
            act.elevate();
            minimizeWindow(*w);
          }, QString::fromUtf8("\u26E8"), "accept_and_elevate_btn_tooltip");
        });
      }
      ui.row("answerRow", [&] {
        ui.stretch("left");
        if (clickApprovalAllowed()) {
          buildButton(ui, *w, id, actions_, tapDowns_, "Accept", kBlue, [act, w] {
            act.accept();
            minimizeWindow(*w);
          });
        }
        // Offered in every approve mode. Refusing a request and ending a running connection are
        // the same core call.
        buildButton(ui, *w, id, actions_, tapDowns_, "Cancel", kOutlined, [act] { act.disconnect(); });
        ui.stretch("right");
      });
    } else if (c.disconnected) {
      buildButton(ui, *w, id, actions_, tapDowns_, "Close", kBlue, [act] { act.close(); });
    } else {
      if (c.inVoiceCall) {
        ui.row("voiceRow", [&] {
          // There is no click action: the menu opens on the press, because it needs the screen
          // position, which clicked does not carry.
          buildButton(ui, *w, id, actions_, tapDowns_, "Audio input", kBlue, nullptr, QString::fromUtf8("\u260E"), {},
                      [this, alive = engine::guard(this)](QPoint at) {
                        if (alive) showAudioInputMenu(at);
                      });
          buildButton(ui, *w, id, actions_, tapDowns_, "Stop voice call", kRed, [act] { act.closeVoiceCall(); }, QString::fromUtf8("\u2715"));
        });
      }
      if (c.incomingVoiceCall) {
        ui.row("incomingRow", [&] {
          buildButton(ui, *w, id, actions_, tapDowns_, "Accept", kBlue, [act] { act.voiceCall(true); }, QString::fromUtf8("\u260E"));
          buildButton(ui, *w, id, actions_, tapDowns_, "Dismiss", kRed, [act] { act.voiceCall(false); }, QString::fromUtf8("\u2298"));
        });
      }
      if (c.fromSwitch) {
        buildButton(ui, *w, id, actions_, tapDowns_, "Switch Sides", kPurple, [act] { act.switchBack(); }, QString::fromUtf8("\u21A9"));
      }
      // Unlike the offer before authorization, this one does not depend on the approve mode, as
      // there is nothing left to approve.
      if (elevationOffered()) {
        buildButton(ui, *w, id, actions_, tapDowns_, "Elevate", kBlue, [act, w] {
          act.elevate();
          minimizeWindow(*w);
        }, QString::fromUtf8("\u26E8"));
      }
      buildButton(ui, *w, id, actions_, tapDowns_, "Disconnect", kRed, [act] { act.disconnect(); }, QString::fromUtf8("\u2716"));
    }
  });
  column->addWidget(view);
}

bool CmControlPanel::elevationOffered() const {
  // All three must hold: the core can elevate, the model still shows the offer, and the client is
  // of the remote type. elevate() clears the model's flag, which withdraws the offer.
  return core(window_).cmCanElevate() && model_.showElevation &&
         client_->type() == models::ClientType::remote;
}

bool CmControlPanel::clickApprovalAllowed() const {
  // In "password" mode the accepting buttons are left out and a waiting client can only be
  // cancelled here.
  return model_.approveMode != "password";
}

void CmClientActions::accept() const { engine::spawn(model->sendLoginResponse(client, true)); }

void CmClientActions::elevate() const {
  // Cleared before the request is started, so the next build no longer offers elevation, whatever
  // the request's outcome.
  model->setShowElevation(false);
  engine::spawn(core(*window).cmElevatePortable(client->id));
}

void CmClientActions::disconnect() const { engine::spawn(core(*window).cmCloseConnection(client->id)); }

void CmClientActions::switchBack() const { engine::spawn(core(*window).cmSwitchBack(client->id)); }

void CmClientActions::voiceCall(bool accept) const {
  engine::spawn(core(*window).cmHandleIncomingVoiceCall(client->id, accept));
}

void CmClientActions::closeVoiceCall() const { engine::spawn(core(*window).cmCloseVoiceCall(client->id)); }

void CmClientActions::close() const {
  // The lambda captures nothing and takes window and id as parameters, which live in the
  // coroutine's frame after this function has returned.
  auto close = [](engine::Engine* w, int id) -> QCoro::Task<> {
    auto alive = engine::guard(*w);
    co_await alive(core(*w).cmRemoveDisconnectedConnection(id));
    // Counted after the removal: closing the last client gives 0 and closes the window, while with
    // two clients 1 is left and the window stays.
    size_t left = co_await alive(core(*w).cmGetClientsLength());
    if (left == 0) co_await alive(server_page::closeWindow(*w));
  };
  engine::spawn(close(window, client->id));
}

void CmControlPanel::showAudioInputMenu(QPoint at) {
  auto open = [](engine::Engine* w, QWidget* panel, QPoint at) -> QCoro::Task<> {
    // Guards the window and the panel, since both are used again after the device list arrives.
    auto alive = engine::guard(*w, panel);
    setting_widgets::AudioDevicesInfo info = co_await alive(setting_widgets::AudioInput::getDevicesInfo(*w, true, true));
    // Without devices a message takes the place of an empty menu.
    if (info.devices.empty()) {
      models::FFI& ffi = models::globalFFI(*w);
      common::msgBox(*w, ffi.sessionId, "custom-nocancel-info", "Prompt", "no_audio_input_device_tip", "",
                     ffi.dialogManager());
      co_return;
    }
    std::vector<QWidget*> items;
    for (const std::string& device : info.devices) {
      auto radio = new QRadioButton;
      radio->setObjectName("audioDevice");
      radio->setAttribute(Qt::WA_TransparentForMouseEvents);  // the item takes the click
      // Devices are matched by name; if none equals the current one, no radio button is checked.
      radio->setChecked(device == info.current);
      // Long names are cut at the right to 220 pixels; the tooltip keeps the full name.
      radio->setText(QFontMetrics(radio->font()).elidedText(QString::fromStdString(device), Qt::ElideRight, kDeviceNameWidth));
      radio->setToolTip(QString::fromStdString(device));
      radio->setFixedHeight(kDeviceRowHeight);
      // The name is copied, because the loop's reference into the device list ends before the
      // coroutine does, and the menu item may outlast it.
      items.push_back(new material_mod_popup_menu::PopupMenuItem(radio, [w, device] {
        engine::spawn(setting_widgets::AudioInput::setDevice(*w, device, true, true));
      }));
    }
    common::OverlayHost* overlay = common::windowOverlay(*w);
    // The anchor is measured in the widget the overlay covers; without an overlay the panel stands
    // in.
    QWidget* covered = overlay ? overlay->covered() : panel;
    // The press came in screen coordinates, so it is mapped into the same widget whose size is
    // passed along.
    const auto anchor = material_mod_popup_menu::RelativeRect::fromPoint(covered->mapFromGlobal(at), covered->size());
    QCoro::Task<> menu = material_mod_popup_menu::showMenu(panel, std::move(items), anchor, std::nullopt);
    co_await alive(std::move(menu));
  };
  engine::spawn(open(&window_, this, at));
}

}  // namespace desktop
