#pragma once
// The General tab: service, theme, language, hardware codec, audio input, recording, Wayland and other switches.
#include <QWidget>

namespace engine {
class Engine;
}

namespace desktop_setting_page {

QWidget* generalTab(engine::Engine& window);

}  // namespace desktop_setting_page
