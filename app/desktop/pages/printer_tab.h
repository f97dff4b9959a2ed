#pragma once
// The Printer tab: the product's virtual printer for outgoing jobs, and what incoming print jobs do.
#include <QWidget>

namespace engine {
class Engine;
}

namespace desktop_setting_page {

QWidget* printerTab(engine::Engine& window);

}  // namespace desktop_setting_page
