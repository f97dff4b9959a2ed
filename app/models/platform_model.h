#pragma once
// The window's PlatformFFI, made at first use and kept by the window's engine.
#include <string>

#include "models/native_model.h"

namespace engine {
class Engine;
}

namespace models {

PlatformFFI& platformFFI(engine::Engine& window);
// The window's bridge to the core.
bridge::KestrioImpl& core(engine::Engine& window);

// The system's locale name, read once; the locale of translate.
const std::string& localeName();

}  // namespace models
