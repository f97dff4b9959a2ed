#include "desktop/pages/desktop_tab_page.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/shared_state.h"
#include "desktop/pages/desktop_home_page.h"
#include "engine/engine.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "main/window_manager.h"
#include "models/platform_model.h"

namespace desktop {
namespace {

constexpr const char* kHomeKey = "Home";
constexpr const char* kSettingsKey = "Settings";

struct IncomingOnlySize {
  QSize size{280, 300};
};

// Until the settings page lands, its tab shows its name.
QWidget* settingsPlaceholder(engine::Engine& window) {
  auto page = new QLabel(QString::fromStdString(common::translate(window, "Settings")));
  page->setObjectName("settingsPlaceholder");
  page->setAlignment(Qt::AlignCenter);
  return page;
}

void sizeWindow(engine::Engine& window, QSize size, bool resizable) {
  engine::spawn([](engine::Engine* w, QSize size, bool resizable) -> QCoro::Task<> {
    main::WindowManager manager(*w);
    co_await manager.setSize(size.width(), size.height());
    co_await manager.setResizable(resizable);
  }(&window, size, resizable));
}

}  // namespace

DesktopTabPage::DesktopTabPage(engine::Engine& window, QWidget* parent) : QWidget(parent), window_(window) {
  setObjectName("desktopTabPage");
  controller_ = makeWindowTabController(window, DesktopTabType::main);
  shared_state::RemoteCountState::init(window);
  controller_->add(TabInfo{.key = kHomeKey, .label = "Home", .closable = false, .page = new DesktopHomePage(window)});
  auto& core = models::platformFFI(window).ffiBind();
  const bool incomingOnly = core.isIncomingOnly();
  const bool showSettings = !incomingOnly && !core.isDisableSettings();
  if (incomingOnly) {
    controller_->onSelected = [w = &window](const std::string& key) {
      if (key == kHomeKey) {
        sizeWindow(*w, common::getIncomingOnlyHomeSize(*w), false);
      } else {
        sizeWindow(*w, common::getIncomingOnlySettingsSize(), true);
      }
    };
  }
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto pages = new QWidget;
  auto stack = new QStackedLayout(pages);
  // The strip: one chip per tab, then the Settings action.
  auto strip = new engine::ReactiveView([this, stack, showSettings](engine::ViewBuilder& ui) {
    const DesktopTabState& state = controller_->state.get();
    ui.row("tabs", [&] {
      for (size_t i = 0; i < state.tabs.size(); ++i) {
        const TabInfo& tab = state.tabs[i];
        auto chip = ui.add<QToolButton>(tab.key, [this, key = tab.key](QToolButton* b) {
          b->setObjectName(QString::fromStdString("tab:" + key));
          b->setCheckable(true);
          QObject::connect(b, &QToolButton::clicked, b, [this, key] { controller_->jumpToByKey(key); });
        });
        chip->setText(QString::fromStdString(common::translate(window_, tab.label)));
        chip->setChecked(static_cast<int64_t>(i) == state.selected);
        if (stack->indexOf(tab.page) < 0) stack->addWidget(tab.page);
      }
      if (state.selected >= 0 && state.selected < static_cast<int64_t>(state.tabs.size())) {
        stack->setCurrentWidget(state.tabs[static_cast<size_t>(state.selected)].page);
      }
      ui.stretch("end");
      if (showSettings) {
        auto settings = ui.add<QToolButton>("settingsAction", [this](QToolButton* b) {
          b->setObjectName("settingsAction");
          b->setFixedSize(27, 27);
          b->setText(QString::fromUtf8("\u2699"));
          b->setStyleSheet("font-size: 12px; border: none;");
          QObject::connect(b, &QToolButton::clicked, b, [this] { onAddSetting(window_); });
        });
        settings->setToolTip(QString::fromStdString(common::translate(window_, "Settings")));
      }
    });
  });
  strip->setFixedHeight(36);
  column->addWidget(strip);
  column->addWidget(pages, 1);
}

// The pages live in this view: they go with it, and so do the tabs and the registration.
DesktopTabPage::~DesktopTabPage() {
  controller_->clear();
  if (windowTabController(window_) == controller_) window_.registry().remove<DesktopTabController>();
}

void DesktopTabPage::onAddSetting(engine::Engine& window, SettingsTabKey) {
  try {
    auto controller = windowTabController(window);
    if (!controller) throw std::runtime_error("no tab controller");
    if (controller->widget(kSettingsKey)) {
      controller->jumpToByKey(kSettingsKey);
      return;
    }
    controller->add(TabInfo{.key = kSettingsKey, .label = "Settings", .page = settingsPlaceholder(window)});
  } catch (const std::exception& error) {
    qWarning().noquote() << "onAddSetting failed:" << error.what();
  }
}

}  // namespace desktop

namespace common {

bool isInHomePage(engine::Engine& window) {
  auto controller = desktop::windowTabController(window);
  return controller && controller->state.get().selected == 0;
}

QSize& imcomingOnlyHomeSize(engine::Engine& window) { return window.global<desktop::IncomingOnlySize>().size; }

QSize getIncomingOnlyHomeSize(engine::Engine& window) { return imcomingOnlyHomeSize(window) + QSize(2, 38); }

QSize getIncomingOnlySettingsSize() { return {768, 600}; }

}  // namespace common
