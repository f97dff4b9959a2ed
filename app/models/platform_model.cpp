/*
 * The bridge is reached through the window's own PlatformFFI, while the locale name is one static
 * shared by the process.
 */
#include "models/platform_model.h"

#include <QLocale>

#include "engine/engine.h"

namespace models {

PlatformFFI& platformFFI(engine::Engine& window) { return window.global<PlatformFFI>(); }

bridge::KestrioImpl& core(engine::Engine& window) { return platformFFI(window).ffiBind(); }

const std::string& localeName() {
  static const std::string name = QLocale::system().name().toStdString();
  return name;
}

}  // namespace models
