#pragma once
// The connect box's title row: "Control Remote Desktop" and a help icon whose tooltip explains the ID field.
#include <QWidget>

namespace engine {
class Engine;
}

namespace connection_page_title {

QWidget* getConnectionPageTitle(engine::Engine& window);

}  // namespace connection_page_title
