#pragma once
// A session window whose last tab went closes: the multi-window plug-in is asked up to 20 times, 100 ms
// apart, until the window is hidden or has a tab again (its App hides it and keeps it for reuse).
#include <cstdint>
#include <memory>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}
namespace common {
class DesktopTabController;
}

namespace desktop {

QCoro::Task<> closeEmptyWindow(engine::Engine& window, int64_t windowId,
                               std::shared_ptr<common::DesktopTabController> controller);

}  // namespace desktop
