#include "main/startup_failure.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "utils/launch_state.h"
#include "utils/window_manager.h"

namespace main {
namespace {

// Built without the core: neither the translated texts nor the theme can be asked for.
QWidget* failurePage(const std::string& error) {
  auto page = new QWidget;
  page->setObjectName("startupFailure");
  page->setAutoFillBackground(true);  // the window itself may be transparent
  auto layout = new QVBoxLayout(page);
  auto name = new QLabel(QCoreApplication::applicationName());
  name->setStyleSheet("font-size: 28px; font-weight: bold;");
  auto text = new QLabel(QString::fromStdString(error));
  text->setObjectName("startupError");
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addStretch();
  for (auto label : {name, text}) {
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
  }
  layout->addStretch();
  return page;
}

}  // namespace

QCoro::Task<> showStartupFailure(engine::Engine& window, std::string error) {
  auto alive = engine::guard(window);
  window.setRootWidget(failurePage(error));
  std::optional<int64_t> id = utils::launchState(window).currentWindowId;
  utils::WindowManager manager = id ? utils::WindowManager(window, *id) : utils::WindowManager(window);
  // A main-process window stays hidden until it is ready to show.
  if (!id) {
    bool isMain = utils::launchState(window).currentDesktopType == consts::DesktopType::main;
    utils::WindowOptions options = utils::getHiddenTitleBarWindowOptions(std::nullopt, std::nullopt, false, std::nullopt, isMain);
    co_await alive(manager.waitUntilReadyToShow(options));
  }
  co_await alive(manager.setOpacity(1));
  co_await alive(manager.show());
  co_await alive(manager.focus());
}

}  // namespace main
