/*
 * Builds the Network tab as a card of tappable rows and switches, rebuilt from scratch when
 * something it shows changes. networkTab makes one NetworkState that outlives the rebuilds; the
 * builder draws the lock card and then the network card from it. Unlocking, flipping a switch,
 * closing the server dialog and the answer to the public-server question change stored values and
 * then call rebuild, so widgets are redrawn from the stored values and not patched in place. The
 * question is asked in the background, so the tab first appears without the rows that depend on
 * it.
 */
#include "desktop/pages/network_tab.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <memory>

#include "common/common.h"
#include "common/dialog_manager.h"
#include "common/widgets/dialog/server_settings_dialog.h"
#include "desktop/pages/setting_controls.h"
#include "desktop/pages/settings_tab_page.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace desktop_setting_page {
namespace {

using models::core;

QString trKey(engine::Engine& window, const std::string& key) { return QString::fromStdString(common::translate(window, key)); }

// Shared by the builder, the unlock callback and askPublicServer through one shared_ptr, so an
// unlock or an answer survives the widgets that a rebuild replaces. A newly made tab starts with a
// fresh state.
struct NetworkState {
  // Starts true on an installed program and turns false on unlocking; while true, the tiles and
  // their switches are disabled.
  bool locked = false;
  // Known once main_is_using_public_server has answered.
  std::optional<bool> usingPublicServer;
};

// A row: the accent icon, the title with its help tooltip, an optional trailing control, a tap handler.
class ListTile : public QFrame {
 public:
  // titleKey is translated here, but help must arrive already translated. An empty help gives no
  // info icon and no tooltip; a null trailing adds no control.
  ListTile(engine::Engine& window, const char* icon, const std::string& titleKey, const std::string& help,
           QWidget* trailing, bool enabled, std::function<void()> onTap)
      : onTap_(std::move(onTap)) {
    // Named by the untranslated key, so the name is the same in every language.
    setObjectName(QString::fromStdString("tile:" + titleKey));
    auto row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    auto glyph = new QLabel(QString::fromUtf8(icon));
    glyph->setStyleSheet("color: #489DFA; font-size: 18px;");
    row->addWidget(glyph);
    title_ = new QLabel(trKey(window, titleKey));
    title_->setStyleSheet("font-size: 15px;");
    row->addWidget(title_);
    if (!help.empty()) {
      auto helpIcon = new QLabel(QString::fromUtf8("\u2139"));
      helpIcon->setStyleSheet("font-size: 14px; color: rgba(128,128,128,0.7);");
      row->addWidget(helpIcon);
      title_->setToolTip(QString::fromStdString(help));
      helpIcon->setToolTip(QString::fromStdString(help));
    }
    row->addStretch(1);
    if (trailing) row->addWidget(trailing);
    setStyleSheet("QFrame { border-radius: 10px; }");
    // Disabling the tile disables its child widgets too, the trailing switch included, and Qt
    // delivers no mouse events to it, so a locked tile cannot run onTap_.
    setEnabled(enabled);
  }
  QLabel* title() const { return title_; }

 protected:
  // A tap counts on release of the left button inside the tile, so pressing and then dragging out
  // cancels it. Switch tiles pass a null onTap_, which makes a tap on the row itself do nothing.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
  }

 private:
  std::function<void()> onTap_;
  QLabel* title_;
};

QFrame* divider() {
  auto line = new QFrame;
  line->setObjectName("networkDivider");
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  line->setStyleSheet("background: rgba(128,128,128,0.25); border: none;");
  return line;
}

// A switch on a main option; off, on and the store follow store().
QCheckBox* optionSwitch(bool on, bool enabled, std::function<QCoro::Task<>(bool)> store,
                        QPointer<SettingsTabPage> page) {
  auto box = new QCheckBox;
  box->setObjectName("switch");
  box->setChecked(on);
  box->setEnabled(enabled);
  // clicked fires for the user's action and not for setChecked, so the initial value set above is
  // not written back to the store.
  QObject::connect(box, &QCheckBox::clicked, box, [store, page](bool checked) {
    // The coroutine takes its values as parameters because these are copied into its frame;
    // captures would be lost with the temporary lambda at the first suspension. The page is
    // guarded as it may close while the store is being written, and the rebuild then reads the
    // value that was really stored.
    engine::spawn([](std::function<QCoro::Task<>(bool)> store, bool checked, SettingsTabPage* page) -> QCoro::Task<> {
      auto alive = engine::guard(page);
      co_await alive(store(checked));
      page->rebuild();
    }(store, checked, page));
  });
  return box;
}

void buildNetworkCard(engine::Engine& window, NetworkState& state, QVBoxLayout* column, QPointer<SettingsTabPage> page) {
  auto& c = core(window);
  const bool hideServer = c.mainGetBuildinOption("hide-server-settings") == "Y";
  const bool hideProxy = c.mainGetBuildinOption("hide-proxy-settings") == "Y";
  const bool hideWebsocket = c.mainGetBuildinOption("hide-websocket-settings") == "Y";
  // With all three rows hidden there is no card at all, so the TLS and UDP rows do not appear
  // either. Past this point the card has at least one row, which lets the later rows put a divider
  // before themselves unconditionally.
  if (hideServer && hideProxy && hideWebsocket) return;
  const bool enabled = !state.locked;
  auto card = new Card(window, "Network", {});
  card->setObjectName("networkCard");
  engine::Engine* w = &window;
  if (!hideServer) {
    // The dialog can outlast the tab, so its callback checks the page before rebuilding.
    card->addChild(new ListTile(window, "\u25A6", "ID/Relay Server", "", nullptr, enabled, [w, page] {
      engine::spawn(dialog::showServerSettings(common::windowDialogManager(*w), [page] {
        if (page) page->rebuild();
      }));
    }));
  }
  if (!hideServer && !hideProxy) card->addChild(divider());
  if (!hideProxy) {
    // No rebuild follows the proxy dialog, since the card shows no proxy value.
    card->addChild(new ListTile(window, "\u2295", "Socks5/Http(s) Proxy", "", nullptr, enabled,
                                [w] { engine::spawn(changeSocks5Proxy(*w)); }));
  }
  const std::string ossTip = common::translate(window, "server-oss-not-support-tip");
  if (!hideWebsocket) {
    // A divider is needed only if a row stands above: with server and proxy both hidden the
    // WebSocket row comes first and gets none; with just one of them hidden it gets this one.
    if (!hideServer || !hideProxy) card->addChild(divider());
    const std::string key = "allow-websocket";
    // A fixed option stays visible but cannot be switched, even when the tab is unlocked.
    auto toggle = optionSwitch(common::mainGetBoolOptionSync(window, key), enabled && !common::isOptionFixed(window, key),
                               [w, key](bool on) { return common::mainSetBoolOption(*w, key, on); }, page);
    card->addChild(new ListTile(window, "\u25CE", "Use WebSocket",
                                common::translate(window, "websocket_tip") + "\n\n" + ossTip, toggle, enabled, nullptr));
  }
  // An unanswered question counts as a public server, so the TLS and UDP rows stay out until the
  // answer is known to be false and the rebuild adds them.
  if (state.usingPublicServer.value_or(true)) {
    column->addWidget(card);
    return;
  }
  card->addChild(divider());
  const std::string tls = "allow-insecure-tls-fallback";
  auto tlsToggle = optionSwitch(common::mainGetBoolOptionSync(window, tls), enabled && !common::isOptionFixed(window, tls),
                                [w, tls](bool on) { return common::mainSetBoolOption(*w, tls, on); }, page);
  card->addChild(new ListTile(window, "\u2616", "Allow insecure TLS fallback",
                              common::translate(window, "allow-insecure-tls-fallback-tip"), tlsToggle, enabled, nullptr));
  if (!c.isOutgoingOnly()) {
    card->addChild(divider());
    const std::string udp = "disable-udp";
    // Handled as a plain "Y" or "N" option, unlike the two switches above: any value but "Y", an
    // unset one included, shows as off.
    auto udpToggle = optionSwitch(c.mainGetOptionSync(udp) == "Y", enabled && !common::isOptionFixed(window, udp),
                                  [w, udp](bool on) { return core(*w).mainSetOption(udp, on ? "Y" : "N"); }, page);
    card->addChild(new ListTile(window, "\u2295", "Disable UDP",
                                common::translate(window, "disable-udp-tip") + "\n\n" + ossTip, udpToggle, enabled, nullptr));
  }
  column->addWidget(card);
}

// state is taken by value so that it lives through the wait; the window and the page are guarded
// because either may go before the answer comes.
QCoro::Task<> askPublicServer(engine::Engine& window, std::shared_ptr<NetworkState> state, SettingsTabPage* page) {
  auto alive = engine::guard(window, page);
  bool answer = co_await alive(core(window).mainIsUsingPublicServer());
  state->usingPublicServer = answer;
  page->rebuild();
}

}  // namespace

QWidget* networkTab(engine::Engine& window) {
  auto state = std::make_shared<NetworkState>();
  state->locked = core(window).mainIsInstalled();
  // The builder has to be made before the tab it refers to, so it captures this shared box, which
  // is filled once the tab exists. The QPointer inside turns null when the tab is deleted.
  auto page = std::make_shared<QPointer<SettingsTabPage>>();
  engine::Engine* w = &window;
  auto tab = new SettingsTabPage([w, state, page](QVBoxLayout* column) {
    // lock may give null, and then nothing is put above the network card.
    if (QWidget* lockCard = lock(*w, state->locked, "Unlock Network Settings", [state, page] {
          state->locked = false;
          if (*page) (*page)->rebuild();
        })) {
      column->addWidget(lockCard);
    }
    buildNetworkCard(*w, *state, column, *page);
  });
  tab->setObjectName("networkTab");
  *page = tab;
  // Asked after the box is filled: the answer rebuilds the tab, and the builder hands the boxed
  // pointer on to the switches and the server dialog.
  engine::spawn(askPublicServer(window, state, tab));
  return tab;
}

}  // namespace desktop_setting_page
