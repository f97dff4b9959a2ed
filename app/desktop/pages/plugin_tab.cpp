/*
 * Shows the plug-ins known to the window's manager as cards and turns a card's buttons into calls
 * on the core. Building the tab starts a reload of the list without waiting for it, and a reactive
 * view makes one card per info object it finds. A card has a reactive view of its own, which draws
 * from the watched info and from the enabled flag it asks of the core. Installing, updating and
 * uninstalling are spawned and not awaited, while enabling is a direct call followed by a raised
 * counter that makes the card build again.
 */
#include "desktop/pages/plugin_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/common.h"
#include "desktop/pages/setting_controls.h"
#include "desktop/pages/settings_tab_page.h"
#include "engine/engine.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "plugin/desc_ui.h"
#include "plugin/plugin_manager.h"

namespace desktop_setting_page {
namespace {

using models::core;

// An expandable section: a title that folds its body away and back.
class OptionsSection : public QWidget {
 public:
  OptionsSection() {
    auto column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    toggle_ = new QToolButton;
    toggle_->setObjectName("pluginOptionsToggle");
    toggle_->setText("Options");
    toggle_->setCheckable(true);
    toggle_->setChecked(true);
    // The toggled signal is connected further down, so checking the button above does not reach
    // the handler and the opening arrow is set by hand to match it.
    toggle_->setArrowType(Qt::DownArrow);
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setAutoRaise(true);
    body_ = new QWidget;
    body_->setObjectName("pluginOptions");
    // The body starts with an empty layout; the card fills it later through body().
    new QVBoxLayout(body_);
    body_->layout()->setContentsMargins(18, 0, 0, 0);
    column->addWidget(toggle_, 0, Qt::AlignLeft);
    column->addWidget(body_);
    QObject::connect(toggle_, &QToolButton::toggled, this, [this](bool open) {
      toggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
      body_->setVisible(open);
    });
  }
  QWidget* body() const { return body_; }

 private:
  QToolButton* toggle_;
  QWidget* body_;
};

}  // namespace

QWidget* pluginTab(engine::Engine& window) {
  engine::Engine* w = &window;
  auto tab = new SettingsTabPage([w](QVBoxLayout* column) {
    // Not awaited: until the reload has come through, the view below works with the list the
    // manager already holds.
    engine::spawn(core(*w).pluginListReload());
    const plugin::PluginManager& manager = plugin::PluginManager::instance(*w);
    column->addWidget(new engine::ReactiveView([w, &manager](engine::ViewBuilder& ui) {
      for (const std::shared_ptr<plugin::PluginInfo>& info : manager.plugins()) {
        // A new list brings new cards; an install outcome only moves the card.
        const engine::Key key(std::to_string(reinterpret_cast<uintptr_t>(info.get())));
        // The key is the address of the info object, so a card lasts as long as the list keeps the
        // same object. The card shares ownership of the info, so that address cannot pass to
        // another object while the card exists.
        ui.make(key, [&] { return new DesktopSettingsCard(*w, info); });
      }
    }));
  });
  tab->setObjectName("pluginTab");
  return tab;
}

DesktopSettingsCard::DesktopSettingsCard(engine::Engine& window, std::shared_ptr<plugin::PluginInfo> info, QWidget* parent)
    : QFrame(parent), window_(window), info_(std::move(info)) {
  setObjectName(QString::fromStdString("pluginCard:" + info_->meta.id));
  setFixedWidth(kCardWidth);
  setFrameShape(QFrame::StyledPanel);
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(15, 10, 15, 10);
  column->addWidget(new engine::ReactiveView([this](engine::ViewBuilder& ui) { build(ui); }));
}

void DesktopSettingsCard::build(engine::ViewBuilder& ui) {
  const plugin::PluginInfo& info = info_->watched();
  (void)revision_.get();
  // Nothing here watches the core's flag itself. Reading the counter above ties this build to it,
  // and toggleEnabled raises it to have the flag read again.
  enabled_ = core(window_).pluginIsEnabled(info.meta.id);
  auto tr = [this](const char* key) { return QString::fromStdString(common::translate(window_, key)); };
  // The click is connected in the callback handed to add, while the text is set on each run,
  // because a label can differ from one run to the next.
  auto button = [&](const char* key, const char* label, void (DesktopSettingsCard::*action)()) {
    auto made = ui.add<QPushButton>(key, [this, action](QPushButton* b) {
      QObject::connect(b, &QPushButton::clicked, b, [this, action] { (this->*action)(); });
    });
    made->setObjectName(QString("plugin") + key);
    made->setText(tr(label));
  };
  ui.row("header", [&] {
    auto name = ui.add<QLabel>("name");
    name->setObjectName("pluginName");
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet("font-size: 20px;");
    name->setText(QString::fromStdString(info.meta.name));
    auto version = ui.add<QLabel>("version");
    version->setObjectName("pluginVersion");
    version->setStyleSheet("font-size: 12px;");
    version->setText(QString::fromStdString(info.meta.version));
    ui.stretch("space");
    if (!info.installed()) {
      button("Install", "Install", &DesktopSettingsCard::installOrUninstall);
      // Leaves only the header's lambda; the author and the description below are still drawn for
      // a plug-in that is not installed.
      return;
    }
    if (info.needUpdate()) button("Update", "Update", &DesktopSettingsCard::update);
    button("Uninstall", "Uninstall", &DesktopSettingsCard::installOrUninstall);
    // One button for both states, so the pressed button stays while the card rebuilds.
    button("Enable", enabled_ ? "Disable" : "Enable", &DesktopSettingsCard::toggleEnabled);
  });
  auto author = ui.add<QLabel>("author");
  author->setObjectName("pluginAuthor");
  author->setText(QString::fromStdString(info.meta.author));
  auto description = ui.add<QLabel>("description");
  description->setObjectName("pluginDescription");
  description->setWordWrap(true);
  description->setText(QString::fromStdString(info.meta.description));
  if (!info.installed() || !enabled_) return;
  auto section = ui.add<OptionsSection>("options");
  ui.inside(section->body(), [&] {
    std::shared_ptr<plugin::PluginModel> controls = plugin::model::getPluginModel(window_, info.meta.id);
    // Without a model the section stays, with an empty body.
    if (!controls) return;
    ui.make(engine::Key(std::to_string(reinterpret_cast<uintptr_t>(controls.get()))), [&] {
      return new plugin::PluginItem(window_, info.meta.id, "", nullptr, plugin::kSettingsLocation, controls, std::nullopt);
    });
  });
}

// One handler for both buttons: the flag is worked out at the click, true to install what is
// missing and false to uninstall what is there.
void DesktopSettingsCard::installOrUninstall() {
  engine::spawn(core(window_).pluginInstall(info_->meta.id, !info_->installed()));
}

// Installs the listed version over the installed one.
void DesktopSettingsCard::update() { engine::spawn(core(window_).pluginInstall(info_->meta.id, true)); }

// enabled_ still holds what the last build read, and both steps depend on it: an enabled plug-in
// has its model cleared before the core is told to disable it. The counter is raised last, so the
// build it causes reads the new state.
void DesktopSettingsCard::toggleEnabled() {
  if (enabled_) plugin::model::clearPlugin(window_, info_->meta.id);
  core(window_).pluginEnable(info_->meta.id, !enabled_);
  revision_.set(revision_.get() + 1);
}

}  // namespace desktop_setting_page
